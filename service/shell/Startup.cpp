#include "shell/Startup.h"

#include "shell/LibraryBindings.h"
#include "shell/PackageVersion.h"
#include "shell/QmlRegistration.h"
#include "shell/SharedPreferences.h"
#include "shell/SingleInstance.h"
#include "shell/Toast.h"
#include "shell/UrlRecievingApplication.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSurfaceFormat>

#include <memory>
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

void stopStartup(const std::string& text) {
    qCritical().noquote() << "OndrixService start-up stopped:" << QString::fromStdString(text);
}

// Objects published to QML that C++ owns: the engine must never delete them.
void publishContextObject(QQmlApplicationEngine& engine, const char* name, QObject* object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    engine.rootContext()->setContextProperty(QString::fromLatin1(name), object);
}

int runApplication(int& argc, char** argv, StartupPlatform& platform, const StartupOptions& options) {
    // Organisation and application names place the preferences file and the data folders.
    QCoreApplication::setOrganizationName(QStringLiteral("Ondrix"));
    QCoreApplication::setApplicationName(QStringLiteral("OndrixService"));

    // 7. The application object lives until this function returns.
    UrlRecievingApplication application(argc, argv);

    const QString startLink = UrlRecievingApplication::startLink(argc, argv);
    std::unique_ptr<SingleInstance> singleInstance;
    if (options.singleInstance) {
        singleInstance = std::make_unique<SingleInstance>();
        // Offering the link and starting to listen happen under one lock: two starts at the same
        // moment must not both find nobody listening and both keep running.
        switch (singleInstance->claimOrHandOver(startLink)) {
        case SingleInstance::HandOver::Delivered:
            return 0;
        case SingleInstance::HandOver::Unanswered:
            // The link waits in the running instance's queue: a window of our own would get it
            // a second time.
            qCritical().noquote()
                << "OndrixService is running but does not answer; the link reaches it when it does";
            return kRunningInstanceUnansweredExitCode;
        case SingleInstance::HandOver::Failed:
            // Another instance listens: a second window would split the user's links between two.
            qCritical().noquote() << "OndrixService is running but could not be handed the link";
            return kRunningInstanceUnansweredExitCode;
        case SingleInstance::HandOver::NoRunningInstance:
            break;
        }
    }
    // A link given on the command line arrives as the start's activation.
    application.activate(startLink);

    // 8.
    auto engine = std::make_unique<QQmlApplicationEngine>();

    // 9.
    publishContextObject(*engine, "toast", Toast::instance());
    publishContextObject(*engine, "sharedPreferences", SharedPreferences::instance());
    std::string version;
    try {
        version = platform.packageVersion();
    } catch (const std::exception& e) {
        stopStartup(e.what());
        return kStartupStoppedExitCode;
    }
    engine->rootContext()->setContextProperty(QStringLiteral("appVersion"), QString::fromStdString(version));

    // 10., 11.
    engine->addImportPath(QStringLiteral("qrc:/Components"));
    engine->load(options.mainFile);

    // 12.
    if (engine->rootObjects().isEmpty())
        return -1;
    // GL objects of the scene views are never rebuilt: the window keeps its context and scene
    // graph while it is hidden.
    for (QObject* root : engine->rootObjects()) {
        if (auto* window = qobject_cast<QQuickWindow*>(root)) {
            window->setPersistentOpenGLContext(true);
            window->setPersistentSceneGraph(true);
        }
    }

    // 13., 14.
    ExtendedExecutionSession session;
    session.reason = ExtendedExecutionSession::Reason::Unspecified;
    std::exception_ptr failure;
    std::thread request([&] { failure = executeWinRT(platform, session); });
    request.join();

    // 15.
    if (failure) {
        stopStartup(executeWinRTFailureText(failure));
        return kStartupStoppedExitCode;
    }

    // 16.
    if (options.beforeEventLoop)
        options.beforeEventLoop(*engine);
    const int result = application.exec();

    // 17. The session ends with this scope; the engine goes before the application object.
    engine.reset();
    return result;
}

} // namespace

int runProgram(int& argc, char** argv, StartupPlatform& platform, const StartupOptions& options) {
    // 1.-4.
    prepareQt();
    // 5., 6.
    registerQmlTypes();

    const int result = runApplication(argc, argv, platform, options);

    // No library object may be released by a static destructor at exit.
    releaseLibraryBindings();
    return result;
}

} // namespace OndrixService
