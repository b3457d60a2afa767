#include "app/Startup.h"

#include "app/QmlRegistration.h"
#include "shell/LibraryBindings.h"
#include "shell/Logging.h"
#include "shell/PackageVersion.h"
#include "shell/SessionBus.h"
#include "shell/SharedPreferences.h"
#include "shell/SingleInstance.h"
#include "shell/Toast.h"
#include "shell/UrlRecievingApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlIncubationController>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace OndrixService {

std::string LinuxStartupPlatform::packageVersion() {
    return OndrixService::packageVersion();
}

ExtendedExecutionResult LinuxStartupPlatform::requestExtendedExecution(ExtendedExecutionSession&) {
    // A desktop session does not suspend the program: the request is always granted.
    return ExtendedExecutionResult::Allowed;
}

std::exception_ptr executeWinRT(StartupPlatform& platform, ExtendedExecutionSession& session) noexcept {
    try {
        session.result = platform.requestExtendedExecution(session);
        if (session.result == ExtendedExecutionResult::Denied)
            throw std::runtime_error("WinRT ExtendedExecution denied");
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

std::string executeWinRTFailureText(const std::exception_ptr& failure) {
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "executeWinRT: unknown error";
    }
}

void prepareQt() {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    qputenv("QML_DISABLE_DISK_CACHE", "1");
#ifdef Q_OS_WIN
    QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
#endif
    // The scene views keep one OpenGL context and scene graph for the program's life.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    // Asking for 3.0 without the ES type gives a core profile on Mesa, where the engine's
    // drawing without vertex array objects shows nothing.
    format.setRenderableType(QSurfaceFormat::OpenGLES);
    format.setVersion(3, 0);
    QSurfaceFormat::setDefaultFormat(format);
}

namespace {

// The program's icon is a resource of the executable alone; test programs that run the start-up
// have none and keep the platform's default. The desktop file name lets a desktop match the
// windows to the installed entry and its icon.
void showProgramIcon() {
    const QString icon = QStringLiteral(":/icons/ondrixservice.svg");
    if (QFile::exists(icon))
        QGuiApplication::setWindowIcon(QIcon(icon));
    QGuiApplication::setDesktopFileName(QStringLiteral("ondrixservice"));
}

void stopStartup(const std::string& text) {
    qCCritical(lcShell).noquote() << "OndrixService start-up stopped:" << QString::fromStdString(text);
}

// Objects published to QML that C++ owns: the engine must never delete them.
void publishContextObject(QQmlApplicationEngine& engine, const char* name, QObject* object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    engine.rootContext()->setContextProperty(QString::fromLatin1(name), object);
}

// A start that finds a running instance hands it the link and ends; the answer is the exit code
// of such a start, or nothing when this start becomes the running instance.
std::optional<int> handOverToRunningInstance(SingleInstance& singleInstance, const QString& startLink) {
    // Offering the link and starting to listen happen under one lock: two starts at the same
    // moment must not both find nobody listening and both keep running.
    switch (singleInstance.claimOrHandOver(startLink)) {
    case SingleInstance::HandOver::Delivered:
        return 0;
    case SingleInstance::HandOver::Unanswered:
        // The link waits in the running instance's queue: a window of our own would get it a
        // second time.
        qCCritical(lcShell).noquote()
            << "OndrixService is running but does not answer; the link reaches it when it does";
        return kRunningInstanceUnansweredExitCode;
    case SingleInstance::HandOver::Failed:
        // Another instance listens: a second window would split the user's links between two.
        qCCritical(lcShell).noquote() << "OndrixService is running but could not be handed the link";
        return kRunningInstanceUnansweredExitCode;
    case SingleInstance::HandOver::NoRunningInstance:
        break;
    }
    return std::nullopt;
}

// The main file binds to these names as it loads, so they are set before it. False when the
// package version cannot be read: a window without it would show a wrong version.
bool publishToQml(QQmlApplicationEngine& engine, StartupPlatform& platform) {
    publishContextObject(engine, "toast", Toast::instance());
    publishContextObject(engine, "sharedPreferences", SharedPreferences::instance());
    std::string version;
    try {
        version = platform.packageVersion();
    } catch (const std::exception& e) {
        stopStartup(e.what());
        return false;
    }
    engine.rootContext()->setContextProperty(QStringLiteral("appVersion"), QString::fromStdString(version));
    return true;
}

// False when the main file made no root object: there is no window to run.
bool loadMainWindow(QQmlApplicationEngine& engine, const QUrl& mainFile) {
    engine.addImportPath(QStringLiteral("qrc:/Components"));
    engine.load(mainFile);
    if (engine.rootObjects().isEmpty())
        return false;
    // GL objects of the scene views are never rebuilt: the window keeps its context and scene
    // graph while it is hidden.
    for (QObject* root : engine.rootObjects()) {
        if (auto* window = qobject_cast<QQuickWindow*>(root)) {
            window->setPersistentOpenGLContext(true);
            window->setPersistentSceneGraph(true);
        }
    }
    return true;
}

// Objects that QML makes between frames (a page an asynchronous loader builds) are finished
// before the window and the engine go, within a bound. Cleared half made, a control that has
// begun making its deferred parts (a binding read its background) never ends them, and the
// engine, going, reports it as still being created.
void finishPendingCreations(QQmlEngine& engine) {
    QQmlIncubationController* incubation = engine.incubationController();
    if (!incubation)
        return;
    const QDeadlineTimer deadline(kFinishCreationsLimitMs);
    while (incubation->incubatingObjectCount() > 0 && !deadline.hasExpired())
        incubation->incubateFor(kFinishCreationsSliceMs);
}

// The platform's runtime is set up per thread, and the GUI thread's must stay untouched, so the
// request runs on a short-lived thread of its own; its failure comes back to this one.
std::exception_ptr askForExtendedExecution(StartupPlatform& platform, ExtendedExecutionSession& session) {
    session.reason = ExtendedExecutionSession::Reason::Unspecified;
    std::exception_ptr failure;
    std::thread request([&] { failure = executeWinRT(platform, session); });
    request.join();
    return failure;
}

int runApplication(int& argc, char** argv, StartupPlatform& platform, const StartupOptions& options) {
    // Organisation and application names place the preferences file and the data folders.
    QCoreApplication::setOrganizationName(QStringLiteral("Ondrix"));
    QCoreApplication::setApplicationName(QStringLiteral("OndrixService"));

    // Everything below needs the application object, which lives until this function returns.
    UrlRecievingApplication application(argc, argv);
    showProgramIcon();

    const QString startLink = UrlRecievingApplication::startLink(argc, argv);
    std::unique_ptr<SingleInstance> singleInstance;
    if (options.singleInstance) {
        singleInstance = std::make_unique<SingleInstance>();
        if (const std::optional<int> exitCode = handOverToRunningInstance(*singleInstance, startLink))
            return *exitCode;
    }
    // A link given on the command line arrives as the start's activation.
    application.activate(startLink);

    auto engine = std::make_unique<QQmlApplicationEngine>();
    if (!publishToQml(*engine, platform))
        return kStartupStoppedExitCode;
    if (!loadMainWindow(*engine, options.mainFile))
        return -1;

    // The session lasts as long as the event loop: the request covers the whole of the run.
    ExtendedExecutionSession session;
    if (const std::exception_ptr failure = askForExtendedExecution(platform, session)) {
        stopStartup(executeWinRTFailureText(failure));
        return kStartupStoppedExitCode;
    }

    if (options.beforeEventLoop)
        options.beforeEventLoop(*engine);
    const int result = application.exec();

    // QML objects may still refer to the application's objects while they go: the engine is
    // deleted before the application object.
    finishPendingCreations(*engine);
    engine.reset();
    return result;
}

} // namespace

int runProgram(int& argc, char** argv, StartupPlatform& platform, const StartupOptions& options) {
    // Without a session bus, the first to ask for one (Qt's accessibility bridge, as the main
    // window loads) would start a bus that outlives the program.
    keepFromStartingSessionBus();
    // Qt reads these settings when the application object is made, and QML types must be
    // registered before any engine loads a file.
    prepareQt();
    registerQmlTypes();
    routeLibraryLogging();

    const int result = runApplication(argc, argv, platform, options);

    // No library object may be released by a static destructor at exit.
    releaseLibraryBindings();
    return result;
}

} // namespace OndrixService
