// Start-up with a fake platform: the failures that stop it and the context it gives QML.

#include "app/Startup.h"
#include "support/QtTestMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace OndrixService;

namespace {

// Start-up makes the application object itself.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication());

class FakePlatform : public StartupPlatform {
public:
    std::string version = "1.2.3.4";
    std::function<ExtendedExecutionResult()> answer = [] { return ExtendedExecutionResult::Allowed; };
    int requests = 0;

    std::string packageVersion() override { return version; }
    ExtendedExecutionResult requestExtendedExecution(ExtendedExecutionSession& session) override {
        ++requests;
        EXPECT_EQ(session.reason, ExtendedExecutionSession::Reason::Unspecified);
        return answer();
    }
};

// Collects the warnings and errors that start-up writes.
class MessageLog {
public:
    MessageLog() {
        messages().clear();
        m_previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg && type != QtInfoMsg)
                    messages() << text;
            });
    }
    ~MessageLog() { qInstallMessageHandler(m_previous); }
    static QStringList& messages() {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler m_previous;
};

QString writeFile(const QTemporaryDir& dir, const char* name, const char* text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

int start(FakePlatform& platform, const QUrl& mainFile,
          std::function<void(QQmlApplicationEngine&)> ready = {}) {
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
        EXPECT_EQ(platform.requests, 0);
        EXPECT_FALSE(loopReached);
    }
}

TEST(Startup, RefusedExtendedExecutionStopsBeforeTheEventLoopWithItsText) {
    QTemporaryDir dir;
    const QUrl mainFile = QUrl::fromLocalFile(writeFile(dir, "Main.qml", "import QtQml 2.12\nQtObject {}\n"));
    struct Case {
        std::function<ExtendedExecutionResult()> answer;
        const char* text;
    };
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
    const QByteArray qml =
        "import QtQml 2.12\nQtObject { Component.onCompleted: console.error('main file loaded') }\n";
    const QUrl mainFile = QUrl::fromLocalFile(writeFile(dir, "Main.qml", qml.constData()));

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
            QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
        });
        EXPECT_EQ(result, 7);
        EXPECT_EQ(platform.requests, 1);
        EXPECT_EQ(seenVersion, QLatin1String(version));
        EXPECT_TRUE(seenToast);
        EXPECT_TRUE(seenPreferences);
    }
}
