// Qt Quick Test runner for the program's QML: the same registrations, import path, style and
// icon font as the program, so a test file sees what a page of the program sees.
#include <QtQuickTest>

#include <QByteArray>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>

#include "shell/QmlRegistration.h"
#include "shell/Startup.h"

class OndrixQmlTestSetup : public QObject {
    Q_OBJECT

public:
    // Made before the application object: scene views get the program's OpenGL context.
    OndrixQmlTestSetup() { OndrixService::prepareQt(); }

public slots:
    void applicationAvailable() {
        OndrixService::registerQmlTypes();
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/MaterialDesignIcons/MaterialDesignIconsFont.ttf")) < 0)
            qWarning("The icon font could not be loaded from the resources");
        QQuickStyle::setStyle(QStringLiteral("Material"));
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/Components"));
        // Where tests write what a person should look at (screenshots).
        QByteArray outputDir = qgetenv("ONDRIX_TEST_OUTPUT_DIR");
        engine->rootContext()->setContextProperty(
            QStringLiteral("testOutputDir"),
            outputDir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(outputDir));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(ondrix_qml, OndrixQmlTestSetup)

#include "QmlTestMain.moc"
