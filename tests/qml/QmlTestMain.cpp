// Qt Quick Test runner for the program's QML: the same registrations, import path, style and
// icon font as the program, so a test file sees what a page of the program sees. The context
// objects the program publishes are stand-ins here: "toast" records what it is asked to show
// ("toastLog"), "sharedPreferences" writes into a folder of this run, the store of every
// LocalStorage_cpp is a fresh data folder (ONDRIX_LOCAL_FOLDER) and the application data folder
// (XDG_DATA_HOME) one of this run, unless the caller names them.
#include <QtQuickTest>

#include <QByteArray>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "app/QmlRegistration.h"
#include "app/Startup.h"
#include "shell/SharedPreferences.h"
#include "support/Screenshots.h"

// Takes the toasts the pages show, so that tests can read them back.
class RecordingToast : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList messages READ messages NOTIFY messagesChanged)

public:
    QStringList messages() const { return m_messages; }

    Q_INVOKABLE void show(QString message, int) { show(message); }
    Q_INVOKABLE void show(QString message) {
        m_messages.append(message);
        emit messagesChanged();
    }
    Q_INVOKABLE void clear() {
        m_messages.clear();
        emit messagesChanged();
    }

signals:
    void messagesChanged();

private:
    QStringList m_messages;
};

class OndrixQmlTestSetup : public QObject {
    Q_OBJECT

public:
    // Made before the application object: scene views get the program's OpenGL context.
    OndrixQmlTestSetup() {
        OndrixService::prepareQt();
        if (qEnvironmentVariableIsEmpty("ONDRIX_LOCAL_FOLDER"))
            qputenv("ONDRIX_LOCAL_FOLDER", QDir(m_folder.path()).filePath(QStringLiteral("data")).toUtf8());
        // What pages keep in the application data folder (property dumps, routings) stays in this
        // run too, unless the caller names the folder.
        if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
            qputenv("XDG_DATA_HOME", QDir(m_folder.path()).filePath(QStringLiteral("share")).toUtf8());
    }

public slots:
    void applicationAvailable() {
        OndrixService::registerQmlTypes();
        if (QFontDatabase::addApplicationFont(
                QStringLiteral(":/MaterialDesignIcons/MaterialDesignIconsFont.ttf")) < 0)
            qWarning("The icon font could not be loaded from the resources");
        QQuickStyle::setStyle(QStringLiteral("Material"));
        m_preferences = std::make_unique<OndrixService::SharedPreferences>(
            QDir(m_folder.path()).filePath(QStringLiteral("config/SharedPreferences.ini")));
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/Components"));
        // What a person should look at, kept when asked for ("support/Screenshots.h").
        engine->rootContext()->setContextProperty(QStringLiteral("screenshots"), &m_screenshots);
        engine->rootContext()->setContextProperty(QStringLiteral("toast"), &m_toast);
        engine->rootContext()->setContextProperty(QStringLiteral("toastLog"), &m_toast);
        engine->rootContext()->setContextProperty(QStringLiteral("sharedPreferences"), m_preferences.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testDataFolder"),
                                                  QString::fromLocal8Bit(qgetenv("ONDRIX_LOCAL_FOLDER")));
    }

    void cleanupTestCase() { m_preferences.reset(); }

private:
    QTemporaryDir m_folder;
    RecordingToast m_toast;
    TestSupport::QmlScreenshots m_screenshots;
    std::unique_ptr<OndrixService::SharedPreferences> m_preferences;
};

QUICK_TEST_MAIN_WITH_SETUP(ondrix_qml, OndrixQmlTestSetup)

#include "QmlTestMain.moc"
