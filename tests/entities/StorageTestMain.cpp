// The storage front-end tests run inside an application object, as QML and the models expect.
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Test discovery runs this program without the test environment; it never needs a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    // Whatever storage a test reaches through a real library, it is never the user's own.
    QTemporaryDir dataFolder;
    if (!dataFolder.isValid())
        return 1;
    qputenv("ONDRIX_LOCAL_FOLDER", dataFolder.path().toUtf8());
    return RUN_ALL_TESTS();
}
