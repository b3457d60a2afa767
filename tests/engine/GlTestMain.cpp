// The engine's drawing tests run in a real window with the program's own OpenGL set-up, which
// must be made before the application object exists.
#include "EngineTestSupport.h"

#include "shell/Startup.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    OndrixService::prepareQt();
    QGuiApplication app(argc, argv);
    EngineTest::registerTestTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
