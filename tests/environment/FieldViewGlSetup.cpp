// The field view's tests in a real window run with the program's OpenGL set-up, which must be made
// before the application object exists, and with every QML type that start-up registers.
#include "app/QmlRegistration.h"
#include "app/Startup.h"
#include "support/QtTestMain.h"

#include <QGuiApplication>

#include <memory>

namespace {

const TestSupport::QtTestSetup kSetup([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
    OndrixService::prepareQt();
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    OndrixService::registerQmlTypes();
    return application;
});

} // namespace
