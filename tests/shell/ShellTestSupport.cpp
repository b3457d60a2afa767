#include "ShellTestSupport.h"

#include "shell/SharedPreferences.h"
#include "shell/SingleInstance.h"
#include "shell/UrlRecievingApplication.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace ShellTest {

// The shell's classes expect the program's own application object; the hand-over and
// preferences tests run this program again as their second process.
const TestSupport::QtTestSetup kSetup(
    [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<UrlRecievingApplication>(argc, argv);
    },
    childMain);

int runChild(const QStringList& arguments, QString* output, int timeoutMs) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(QStringList{QString::fromLatin1(TestSupport::kChildFlag)} + arguments);
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    QSignalSpy finished(&child, SIGNAL(finished(int, QProcess::ExitStatus)));
    child.start();
    if (!child.waitForStarted(timeoutMs)) {
        return -1;
    }
    // Wait with the event loop running: the parent may be the one the child talks to.
    if (finished.isEmpty() && !finished.wait(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    if (output != nullptr) {
        *output = QString::fromUtf8(child.readAllStandardOutput());
    }
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

int childMain(int argc, char** argv) {
    const QString mode = argc > 2 ? QString::fromUtf8(argv[2]) : QString();
    if (mode == QLatin1String("hand-over") && argc == 5) {
        // As a second start of the program does: offer the link, exit 0 when it was taken.
        OndrixService::SingleInstance single(QString::fromUtf8(argv[3]));
        const auto result = single.claimOrHandOver(QString::fromUtf8(argv[4]));
        return result == OndrixService::SingleInstance::HandOver::Delivered ? 0 : 3;
    }
    if (mode == QLatin1String("hand-over-within") && argc == 6) {
        // A second start that waits confirmMs for the running instance to take its link.
        OndrixService::SingleInstance single(QString::fromUtf8(argv[3]));
        const auto result = single.claimOrHandOver(QString::fromUtf8(argv[4]), {}, std::atoi(argv[5]));
        switch (result) {
        case OndrixService::SingleInstance::HandOver::Delivered:
            return 0;
        case OndrixService::SingleInstance::HandOver::Unanswered:
            return 4;
        case OndrixService::SingleInstance::HandOver::NoRunningInstance:
            return 5; // it would have opened a window of its own
        case OndrixService::SingleInstance::HandOver::Failed:
            break;
        }
        return 3;
    }
    if (mode == QLatin1String("listen") && (argc == 4 || argc == 5)) {
        // A running instance that prints each link it receives and ends on the link "quit". With
        // a last argument it may open only that many descriptors more than it holds once it listens.
        OndrixService::SingleInstance single(QString::fromUtf8(argv[3]));
        const bool listening = single.listen([](const QString& link) {
            std::fputs((link + QLatin1Char('\n')).toUtf8().constData(), stdout);
            std::fflush(stdout);
            if (link == QLatin1String("quit"))
                QCoreApplication::exit(0);
        });
        if (!listening)
            return 6;
        if (argc == 5) {
            const rlim_t open = static_cast<rlim_t>(QDir(QStringLiteral("/proc/self/fd")).count());
            rlimit limit{};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = open + static_cast<rlim_t>(std::atoi(argv[4]));
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return 7;
        }
        std::fputs("listening\n", stdout);
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    if (mode == QLatin1String("preferences-get") && argc == 5) {
        OndrixService::SharedPreferences preferences(QString::fromUtf8(argv[3]));
        const QVariant value = preferences.get(QString::fromUtf8(argv[4]));
        std::fputs(value.isValid() ? value.toString().toUtf8().constData() : "<undefined>", stdout);
        std::fflush(stdout);
        return 0;
    }
    std::fprintf(stderr, "unknown child mode\n");
    return 2;
}

} // namespace ShellTest
