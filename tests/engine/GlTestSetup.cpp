// The engine's drawing tests run in a real window with the program's own OpenGL set-up, which
// must be made before the application object exists, and with the engine's test types.
#include "support/EngineTestSupport.h"

#include "app/Startup.h"
#include "support/QtTestMain.h"

#include <QGuiApplication>

namespace {

const TestSupport::QtTestSetup kSetup([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
    OndrixService::prepareQt();
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    EngineTest::registerTestTypes();
    return application;
});

} // namespace
