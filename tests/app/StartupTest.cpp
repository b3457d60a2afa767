// Start-up with a fake platform: the failures that stop it and the context it gives QML.

#include "app/Startup.h"
#include "support/HangGuard.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace OndrixService;

namespace {

// Start-up makes the application object itself.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication());

// Stands in for the platform that runProgram asks. The defaults, a readable version and an Allowed
// answer, carry start-up through to the event loop, so a test changes just the part it wants to
// fail. The object stays with the test, which reads the counter after start-up has returned.
class FakePlatform : public StartupPlatform {
public:
    std::string version = "1.2.3.4";
    std::function<ExtendedExecutionResult()> answer = [] { return ExtendedExecutionResult::Allowed; };
    int requests = 0;

    std::string packageVersion() override { return version; }
    ExtendedExecutionResult requestExtendedExecution(ExtendedExecutionSession& session) override {
        // Counted before the answer runs, so a request whose answer throws still counts as one.
        ++requests;
        EXPECT_EQ(session.reason, ExtendedExecutionSession::Reason::Unspecified);
        return answer();
    }
};

// Collects the warnings and errors that start-up writes.
class MessageLog {
public:
    MessageLog() {
        // The list is static and outlives each log, so it is emptied here. Otherwise a text from
        // an earlier case could satisfy a later one.
        messages().clear();
        // The handler is a plain function pointer, so the lambda can capture nothing and reaches
        // the list through the static function.
        m_previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    messages() << text;
            });
    }
    // Puts back the handler found at construction. Logs that overlap must therefore end in the
    // reverse order of their making.
    ~MessageLog() { qInstallMessageHandler(m_previous); }
    static QStringList& messages() {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler m_previous;
};

// Returns the full path of the written file. The QFile closes when the function returns, so the
// text is on disk before start-up reads it. A failed open is reported but does not end the test.
QString writeFile(const QTemporaryDir& dir, const char* name, const char* text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// Runs the whole program once and returns its exit code. The ready function is called with the
// engine just before the event loop; left empty, there is nothing to call.
int start(FakePlatform& platform, const QUrl& mainFile,
          std::function<void(QQmlApplicationEngine&)> ready = {}) {
    // QCoreApplication keeps referring to argc and argv, so they must outlive it: the array is
    // static, and argc lives until runProgram returns.
    static char name[] = "OndrixServiceTest";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    StartupOptions options;
    options.mainFile = mainFile;
    options.singleInstance = false;
    options.beforeEventLoop = std::move(ready);
    return runProgram(argc, argv, platform, options);
}

} // namespace

// Three ways to get no root object: a syntax error, a type that does not exist and a file that is
// not there. Each must give -1, which is told apart from kStartupStoppedExitCode in the tests
// below.
TEST(Startup, MainFileWithoutRootObjectReturnsMinusOneWithoutAskingForExtendedExecution) {
    QTemporaryDir dir;
    const QUrl files[] = {
        QUrl::fromLocalFile(writeFile(dir, "Broken.qml", "import QtQuick 2.12\nItem { width: }\n")),
        QUrl::fromLocalFile(writeFile(dir, "Unknown.qml", "import QtQuick 2.12\nNoSuchType {}\n")),
        QUrl::fromLocalFile(dir.filePath(QStringLiteral("Missing.qml"))),
    };
    for (const QUrl& file : files) {
        FakePlatform platform;
        bool loopReached = false;
        EXPECT_EQ(start(platform, file, [&](QQmlApplicationEngine&) { loopReached = true; }), -1)
            << file.toString().toStdString();
        // No request shows that the main file's result is looked at before the platform is asked.
        EXPECT_EQ(platform.requests, 0);
        EXPECT_FALSE(loopReached);
    }
}

// Here the main file is good, so start-up gets as far as the request. One request and no loop
// place the stop between the two.
TEST(Startup, RefusedExtendedExecutionStopsBeforeTheEventLoopWithItsText) {
    QTemporaryDir dir;
    const QUrl mainFile = QUrl::fromLocalFile(writeFile(dir, "Main.qml", "import QtQml 2.12\nQtObject {}\n"));
    struct Case {
        std::function<ExtendedExecutionResult()> answer;
        const char* text;
    };
    // A refusal by return value, a standard exception whose own text must be logged, and a thrown
    // int, which has no text and so gets a fixed one.
    const Case cases[] = {
        {[] { return ExtendedExecutionResult::Denied; }, "WinRT ExtendedExecution denied"},
        {[]() -> ExtendedExecutionResult { throw std::runtime_error("platform failure"); },
         "platform failure"},
        {[]() -> ExtendedExecutionResult { throw 42; }, "executeWinRT: unknown error"},
    };
    for (const Case& c : cases) {
        MessageLog log;
        FakePlatform platform;
        platform.answer = c.answer;
        bool loopReached = false;
        EXPECT_EQ(start(platform, mainFile, [&](QQmlApplicationEngine&) { loopReached = true; }),
                  kStartupStoppedExitCode);
        EXPECT_EQ(platform.requests, 1);
        EXPECT_FALSE(loopReached);
        EXPECT_TRUE(MessageLog::messages().join('\n').contains(QLatin1String(c.text)))
            << c.text << " not in: " << MessageLog::messages().join('\n').toStdString();
    }
}

TEST(Startup, UnreadablePackageVersionStopsBeforeTheWindowLoads) {
    QTemporaryDir dir;
    // The file reports its own loading with console.error, because the log drops debug and info
    // messages. The absence of that text then proves that the file was not run.
    const QByteArray qml =
        "import QtQml 2.12\nQtObject { Component.onCompleted: console.error('main file loaded') }\n";
    const QUrl mainFile = QUrl::fromLocalFile(writeFile(dir, "Main.qml", qml.constData()));

    // Replaces the version alone; the request counter is inherited and must stay 0, since the
    // version is read first.
    class NoPackage : public FakePlatform {
        std::string packageVersion() override { throw std::runtime_error("no package identity"); }
    } platform;
    MessageLog log;
    EXPECT_EQ(start(platform, mainFile), kStartupStoppedExitCode);
    EXPECT_EQ(platform.requests, 0);
    const QString all = MessageLog::messages().join('\n');
    EXPECT_TRUE(all.contains(QLatin1String("no package identity"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QLatin1String("main file loaded")));
}

TEST(Startup, ContextPropertiesAreThereFromTheFirstBindingAndTheLoopResultIsReturned) {
    QTemporaryDir dir;
    const QUrl mainFile =
        QUrl::fromLocalFile(writeFile(dir, "Main.qml",
                                      "import QtQml 2.12\n"
                                      "QtObject {\n"
                                      "    property string version: appVersion\n"
                                      "    property bool hasToast: !!toast\n"
                                      "    property bool hasPreferences: !!sharedPreferences\n"
                                      "}\n"));
    // Two versions, so that a fixed text in the context could not pass for the platform's.
    for (const char* version : {"1.2.3.4", "1.0.0.0"}) {
        FakePlatform platform;
        platform.version = version;
        QString seenVersion;
        bool seenToast = false;
        bool seenPreferences = false;
        const int result = start(platform, mainFile, [&](QQmlApplicationEngine& engine) {
            QObject* root = engine.rootObjects().value(0);
            ASSERT_NE(root, nullptr);
            seenVersion = root->property("version").toString();
            seenToast = root->property("hasToast").toBool();
            seenPreferences = root->property("hasPreferences").toBool();
            // An exit before the loop runs has no effect, so it is queued for the loop's first
            // turn. The 7 is a code that no other path in these tests gives, so getting it back
            // shows that the loop's own result is returned.
            QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        });
        EXPECT_EQ(result, 7);
        EXPECT_EQ(platform.requests, 1);
        EXPECT_EQ(seenVersion, QLatin1String(version));
        EXPECT_TRUE(seenToast);
        EXPECT_TRUE(seenPreferences);
    }
}

// A window closed while an asynchronous loader makes its page, after every number of making steps
// in turn (the test makes the steps itself, one at a time): whatever the step, the program ends
// without leaving an object half made, and the engine does not report objects "in the process of
// being created" as it goes.
TEST(Startup, AWindowClosedWhileAPageIsMadeLeavesNothingHalfMade) {
    QTemporaryDir dir;
    writeFile(dir, "Page.qml",
              "import QtQuick 2.12\nimport QtQuick.Controls 2.12\n"
              "Column {\n"
              // A binding that reads a control's background before the control is complete.
              "    Button { id: run; text: 'Run'; property real backgroundWidth: run.background.width }\n"
              "    Label { text: 'Quality' }\n"
              "    CheckBox { id: ceiling; text: 'Ceiling'; property var shown: ceiling.contentItem }\n"
              "}\n");
    const QUrl mainFile =
        QUrl::fromLocalFile(writeFile(dir, "Main.qml",
                                      "import QtQuick 2.12\nimport QtQuick.Window 2.12\n"
                                      "Window {\n"
                                      "    property alias loader: loader\n"
                                      "    visible: true; width: 200; height: 200\n"
                                      "    Loader { id: loader; asynchronous: true; source: 'Page.qml' }\n"
                                      "}\n"));
    // Makes nothing on its own.
    class StepByStep : public QQmlIncubationController {};
    // Set once a run has closed the window with the page fully made. Runs go 0, 1, 2 and so on
    // steps until then, so each earlier stage has been interrupted once.
    bool finished = false;
    for (int steps = 0; !finished; ++steps) {
        ASSERT_LT(steps, 5000) << "the page is never made";
        SCOPED_TRACE("closed after " + std::to_string(steps) + " steps");
        MessageLog log;
        FakePlatform platform;
        // Declared outside start-up because the engine holds a pointer to it for the whole run.
        StepByStep incubation;
        bool closed = false;
        const int result = start(platform, mainFile, [&](QQmlApplicationEngine& engine) {
            // Set before the loop starts, so that the window's own rendering does not advance the
            // page.
            engine.setIncubationController(&incubation);
            auto* window = qobject_cast<QWindow*>(engine.rootObjects().value(0));
            ASSERT_NE(window, nullptr);
            QObject* loader = window->property("loader").value<QObject*>();
            ASSERT_NE(loader, nullptr);
            auto* poll = new QTimer(window);
            poll->setInterval(1);
            QObject::connect(poll, &QTimer::timeout, window, [&, window, loader, poll] {
                // The page's file is read on a thread of the engine; its making then waits here.
                if (incubation.incubatingObjectCount() == 0)
                    return;
                poll->stop();
                // Stops early when nothing is left to make, so a step count beyond the page's need
                // is harmless.
                for (int i = 0; i < steps && incubation.incubatingObjectCount() > 0; ++i)
                    incubation.incubateFor(0);
                // Read before the close, while the loader is still certain to exist.
                finished = loader->property("status").toInt() == 1; // Loader.Ready
                closed = true;
                window->close();
            });
            poll->start();
            // If the page never begins to be made, this ends the loop with -2 and the result check
            // below fails instead of the test hanging.
            QTimer::singleShot(TestSupport::kHangGuardMs, [] { QCoreApplication::exit(-2); });
        });
        EXPECT_EQ(result, 0);
        // Without a close, finished was not updated and further runs would tell nothing, so the
        // test ends here.
        ASSERT_TRUE(closed);
        const QString all = MessageLog::messages().join('\n');
        EXPECT_FALSE(all.contains(QLatin1String("in the process of being created"))) << all.toStdString();
    }
}
