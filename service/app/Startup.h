#pragma once

#include <QUrl>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class QQmlApplicationEngine;

namespace OndrixService {

// The platform's answer to a request for extended execution.
enum class ExtendedExecutionResult : int32_t {
    Allowed = 0,
    Denied = 1,
};

// An extended-execution session: asked for once at start, released when the event loop ends.
struct ExtendedExecutionSession {
    enum class Reason : int32_t { Unspecified = 0 };
    Reason reason = Reason::Unspecified;
    ExtendedExecutionResult result = ExtendedExecutionResult::Denied;
};

// What start-up asks of the platform. The program uses LinuxStartupPlatform; tests give fakes.
class StartupPlatform {
public:
    virtual ~StartupPlatform() = default;
    // The package version as published to QML; throws when it cannot be read.
    virtual std::string packageVersion() = 0;
    // Blocks until the platform answers; runs on the short-lived thread of executeWinRT.
    virtual ExtendedExecutionResult requestExtendedExecution(ExtendedExecutionSession& session) = 0;
};

// Linux: the package version is the build's, and extended execution is always allowed.
class LinuxStartupPlatform : public StartupPlatform {
public:
    std::string packageVersion() override;
    ExtendedExecutionResult requestExtendedExecution(ExtendedExecutionSession& session) override;
};

struct StartupOptions {
    QUrl mainFile{QStringLiteral("qrc:/Main.qml")};
    // Hand a start's link to a running instance and become the running instance otherwise.
    bool singleInstance = true;
    // Called with the engine once the window is up, just before the event loop runs.
    std::function<void(QQmlApplicationEngine&)> beforeEventLoop;
};

// Exit code when start-up stops after the window loaded (extended execution refused, or the
// package version unreadable). -1 stays the code for a main window that could not be created.
inline constexpr int kStartupStoppedExitCode = 1;
// Exit code of a start that found a running instance but could not see its link taken.
inline constexpr int kRunningInstanceUnansweredExitCode = 2;
// How long the end of the program may spend finishing the objects QML still makes between frames
// (a page that an asynchronous loader builds), and the slices it does that in.
inline constexpr int kFinishCreationsLimitMs = 5000;
inline constexpr int kFinishCreationsSliceMs = 10;

// Asks for extended execution on the calling thread (the platform's runtime for this thread
// is the platform object's business). Returns the failure, if any, for the caller's thread.
std::exception_ptr executeWinRT(StartupPlatform& platform, ExtendedExecutionSession& session) noexcept;

// The text that a failure carried back from executeWinRT is reported with.
std::string executeWinRTFailureText(const std::exception_ptr& failure);

// Qt's settings that must precede the application object: high-DPI scaling, no QML disk cache,
// shared OpenGL contexts and the default surface format (OpenGL ES 3.0, swap interval 0).
void prepareQt();

// The whole of main: prepares Qt, registers the QML types, creates the application object and
// the engine, publishes "toast", "sharedPreferences" and "appVersion", loads the main file,
// asks for extended execution and runs the event loop. Returns the loop's result, -1 when the
// main file creates no root object, kStartupStoppedExitCode when start-up stops on a failure.
// The process-wide library bindings are released before it returns.
int runProgram(int& argc, char** argv, StartupPlatform& platform, const StartupOptions& options = {});

} // namespace OndrixService
