#pragma once

// What a window started by the start-up bench reports back on its standard output, one line:
// "startup frame_ms=<time from the bench starting the process to the first frame swapped>
// load_ms=<to the main QML file loaded> cpu_ms=<processor time of all threads to the first frame>
// rss_kb=<resident memory once the window has idled>
// anon_kb=<the anonymous part of it>".
// The bench passes the moment it started the process (CLOCK_MONOTONIC, nanoseconds) after
// kStartFlag; the window ends itself once it has reported.

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

namespace StartupReport {

inline constexpr const char* kStartFlag = "--bench-start-ns";
// How long a window idles after its first frame before its memory is read.
inline constexpr int kIdleMs = 2000;

inline int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Processor time of all the process's threads so far.
inline double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A field of /proc/self/status in kB ("VmRSS", "RssAnon"); -1 when it cannot be read.
inline long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Measures the window's first frame against startNs, reports after idling and calls quit. Called
// once the main QML file has loaded.
inline void watch(QQuickWindow* window, int64_t startNs, const std::function<void()>& quit) {
    const double loadMs = double(nowNs() - startNs) / 1e6;
    auto swapped = std::make_shared<std::atomic<bool>>(false);
    // frameSwapped comes from the render thread where there is one: the time is taken there.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, startNs, loadMs, swapped, quit] {
            if (swapped->exchange(true))
                return;
            const double frameMs = double(nowNs() - startNs) / 1e6;
            const double frameCpuMs = cpuMs();
            QMetaObject::invokeMethod(window, [frameMs, loadMs, frameCpuMs, quit] {
                QTimer::singleShot(kIdleMs, [frameMs, loadMs, frameCpuMs, quit] {
                    std::printf("startup frame_ms=%.1f load_ms=%.1f cpu_ms=%.1f rss_kb=%ld anon_kb=%ld\n",
                                frameMs, loadMs, frameCpuMs, statusKb("VmRSS"), statusKb("RssAnon"));
                    std::fflush(stdout);
                    quit();
                });
            });
        },
        Qt::DirectConnection);
}

// The start moment given on the command line; 0 when there is none.
inline int64_t startFromArguments(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == kStartFlag)
            return QByteArray(argv[i + 1]).toLongLong();
    }
    return 0;
}

} // namespace StartupReport
