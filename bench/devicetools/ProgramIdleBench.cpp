// How often the idle program wakes: the program's own start-up and main window, in a fresh set of
// user folders, left alone on its first tab; then with the "Device network" tab shown (its tree
// polled, the device network's threads running); then with the first tab shown again, when the
// page must have stopped its polling and released the network. Every thread of the process
// counts, the window's own thread included; the figure is the kernel's count of context switches
// per 10 s. Run it in a real window, e.g.
//   bash cmake/RunOnXvfb.sh default /tmp/bench build/bin/DeviceToolsProgramIdleBench
// with ONDRIX_USB_BACKEND=simulator for a device on the tab (the default backend has none).

#include "app/Startup.h"
#include "support/TemporaryDataFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kMeasured = std::chrono::seconds(10);
constexpr auto kWaitLimit = std::chrono::seconds(60);

class BenchPlatform : public OndrixService::StartupPlatform {
public:
    std::string packageVersion() override { return "1.0.0.0"; }
    OndrixService::ExtendedExecutionResult
    requestExtendedExecution(OndrixService::ExtendedExecutionSession&) override {
        return OndrixService::ExtendedExecutionResult::Allowed;
    }
};

struct Switches {
    long count = 0;
    int threads = 0;
};

// Context switches of every thread of the process, from the kernel's count.
Switches processSwitches() {
    Switches total;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        ++total.threads;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total.count += std::atol(line.substr(line.find(':') + 1).c_str());
        }
    }
    return total;
}

void runEventLoopFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(kWaitLimit);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        runEventLoopFor(std::chrono::milliseconds(50));
    }
    return true;
}

QVariant evaluate(QQuickWindow* window, const QString& expression) {
    QQmlExpression e(qmlContext(window), window, expression);
    QVariant value = e.evaluate();
    if (e.hasError())
        std::fprintf(stderr, "%s: %s\n", qPrintable(expression), qPrintable(e.error().toString()));
    return value;
}

void measure(const char* what) {
    runEventLoopFor(kSettle);
    const Switches before = processSwitches();
    runEventLoopFor(kMeasured);
    const Switches after = processSwitches();
    std::printf("%-58s %8ld per 10 s  %3d threads\n", what,
                (after.count - before.count) * 10 / std::chrono::seconds(kMeasured).count(), after.threads);
    std::fflush(stdout);
}

// The device network page: the item named "mdnBrowser" that has the page's properties; null in a
// program without it.
QQuickItem* devicePage(QQuickItem* item) {
    if (item->objectName() == QLatin1String("mdnBrowser") && item->property("networkHeld").isValid())
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = devicePage(child))
            return found;
    }
    return nullptr;
}

bool networkHeld(QQuickWindow* window) {
    QQuickItem* page = devicePage(window->contentItem());
    return page && page->property("networkHeld").toBool();
}

void run(QQuickWindow* window) {
    measure("idle on the first tab");

    evaluate(window, "stackView.get(0).currentTabIndex = 2");
    // The page holds its network once it has read its tree; a program without the page has
    // nothing to wait for.
    if (!waitUntil([&] { return !devicePage(window->contentItem()) || networkHeld(window); }))
        std::printf("the device page did not take its network\n");
    measure("\"Device network\" tab shown");

    evaluate(window, "stackView.get(0).currentTabIndex = 0");
    if (!waitUntil([&] { return !networkHeld(window); }))
        std::printf("the device page kept its network\n");
    measure("first tab again, the device tab hidden");
}

} // namespace

int main(int argc, char** argv) {
    // The store, preferences and property dumps of this run, not the user's.
    const TestSupport::TemporaryUserFolders folders;
    std::printf("USB backend: %s\n",
                std::getenv("ONDRIX_USB_BACKEND") ? std::getenv("ONDRIX_USB_BACKEND") : "libusb");
    BenchPlatform platform;
    OndrixService::StartupOptions options;
    options.singleInstance = false;
    options.beforeEventLoop = [](QQmlApplicationEngine& engine) {
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        QTimer::singleShot(0, window, [window] {
            run(window);
            QMetaObject::invokeMethod(window, "closeApplication");
        });
    };
    return OndrixService::runProgram(argc, argv, platform, options);
}
