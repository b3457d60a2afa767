#include "app/QmlRegistration.h"

#include "devicetools/DeviceToolsQmlTypes.h"
#include "engine/EngineQmlTypes.h"
#include "entities/EntitiesQmlTypes.h"
#include "environment/EnvironmentQmlTypes.h"
#include "shell/QmlModule.h"
#include "shell/ShellQmlTypes.h"

#include <QMetaType>
#include <QUrl>

#include <cstdint>

namespace OndrixService {

namespace {

// Singleton files, each a module of its own name.
void registerSingletonFiles() {
    registerQmlSingletonFile(QUrl(QStringLiteral("qrc:/Components/StyleConstants.qml")), "StyleConstants");
    registerQmlSingletonFile(QUrl(QStringLiteral("qrc:/Components/PlacementEditorConstants.qml")),
                             "PlacementEditorConstants");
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
    registerQmlModule(kQmlModule);
    registerShellQmlTypes();
    registerEntitiesQmlTypes();
    registerDeviceToolsQmlTypes();
    registerSingletonFiles();
}

} // namespace OndrixService
