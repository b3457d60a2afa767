// The environment editor's Qt models run inside a GUI application (pictures, QML), with the
// registrations start-up makes for them. The one Qt test main gives each process its own HOME
// and data folder (CTest runs the cases side by side); test mode puts the data folder under
// $HOME/.qttest.
#include "EnvironmentQtTestSupport.h"
#include "support/QtTestMain.h"

#include <QGuiApplication>
#include <QStandardPaths>

namespace {

const TestSupport::QtTestSetup kSetup([](int& argc, char** argv) -> std::unique_ptr<QCoreApplication> {
    QStandardPaths::setTestModeEnabled(true);
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ondrix"));
    QCoreApplication::setApplicationName(QStringLiteral("OndrixServiceEnvironmentTest"));
    EnvironmentQtTest::registerTypes();
    return application;
});

} // namespace
