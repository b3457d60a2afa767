#include "app/QmlRegistration.h"

#include "devicetools/DeviceToolsQmlTypes.h"
#include "engine/EngineQmlTypes.h"
#include "entities/EntitiesQmlTypes.h"
#include "environment/EnvironmentQmlTypes.h"
#include "shell/QmlModule.h"
#include "shell/ShellQmlTypes.h"

#include <QMetaType>
#include <QUrl>
#include <QtQml>

#include <cstdint>

namespace OndrixService {

namespace {

// Singleton files, each a module of its own name, version 1.0. Their URLs must be absolute: Qt
// skips a relative one with a warning.
void registerSingletonFiles() {
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/Components/StyleConstants.qml")), "StyleConstants", 1,
                             0, "StyleConstants");
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/Components/PlacementEditorConstants.qml")),
                             "PlacementEditorConstants", 1, 0, "PlacementEditorConstants");
}

} // namespace

void registerMetaTypeAliases() {
    qRegisterMetaType<int32_t>("int32_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<quint64>("size_t");
}

void registerQmlTypes() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    registerMetaTypeAliases();
    OndrixQt3DEngine::registerEngineQmlTypes();
    registerEnvironmentRigidEditorTypes(kQmlModule);
    // The module exists even before its first own type, so that QML files can import it.
    qmlRegisterModule(kQmlModule, kQmlModuleMajor, kQmlModuleMinor);
    registerShellQmlTypes();
    registerEntitiesQmlTypes();
    registerDeviceToolsQmlTypes();
    registerSingletonFiles();
}

} // namespace OndrixService
