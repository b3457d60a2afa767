// The environment editor's Qt models run inside a GUI application (pictures, QML), offscreen,
// with the registrations start-up makes for them.
#include "EnvironmentQtTestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs this without the test environment; a GUI object needs some platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The data folder is fixed on first use: keep it away from the user's and give each process
    // its own (CTest runs the cases side by side). Test mode puts it under $HOME/.qttest.
    QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/share")));
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ondrix"));
    QCoreApplication::setApplicationName(QStringLiteral("OndrixServiceEnvironmentTest"));
    EnvironmentQtTest::registerTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
