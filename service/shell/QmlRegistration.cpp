#include "shell/QmlRegistration.h"

#include "engine/EngineQmlTypes.h"
#include "entities/LocalStorage.h"
#include "entities/PlacementEditor.h"
#include "entities/QmlVuntEnvironmentFlexibleSerializer.h"
#include "entities/QmlVuntEnvironmentRigidSerializer.h"
#include "entities/QmlVuntEnvironmentSerializer.h"
#include "entities/QmlVuntPlacementSerializer.h"
#include "entities/StorageEntitiesUtils.h"
#include "entities/StorageDataModel.h"
#include "environment/EnvironmentQmlTypes.h"
#include "shell/DrawerEventFilter.h"
#include "shell/SvgDocument.h"
#include "shell/Toast.h"
#include "shell/UrlProvider.h"

#include <QMetaType>
#include <QUrl>
#include <QtQml>

#include <cstdint>

namespace OndrixService {

namespace {
constexpr const char* kModule = "OndrixService";
} // namespace

void registerMetaTypeAliases() {
    qRegisterMetaType<int32_t>("int32_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<quint64>("size_t");
    // "QList<MdnTreeNode*>" (a sequence, with its converter to QSequentialIterable) joins here
    // with the device tree's node class.
}

void registerServiceQmlTypes() {
    // The module exists even before its first type, so that QML files can import it.
    qmlRegisterModule(kModule, 1, 0);

    // Types of module "OndrixService" 1.0, in this order (each row joins with its class):
    qmlRegisterType<OndrixService::StorageEntitiesUtils>(kModule, 1, 0, "StorageEntitiesUtilsCpp");
    qmlRegisterType<OndrixService::UrlProvider>(kModule, 1, 0, "UrlProviderCpp");
    qmlRegisterType<OndrixService::PlacementEditor>(kModule, 1, 0, "PlacementEditor_cpp");
    qmlRegisterType<QmlVuntEnvironmentFlexibleSerializer>(kModule, 1, 0, "VuntEnvironmentFlexibleSerializer_cpp");
    qmlRegisterType<OndrixService::QmlVuntEnvironmentRigidSerializer>(kModule, 1, 0,
                                                                     "VuntEnvironmentRigidSerializer_cpp");
    qmlRegisterType<OndrixService::QmlVuntEnvironmentSerializer>(kModule, 1, 0, "VuntEnvironmentSerializer_cpp");
    qmlRegisterType<OndrixService::QmlVuntPlacementSerializer>(kModule, 1, 0, "VuntPlacementSerializer_cpp");
    qmlRegisterType<OndrixService::SvgDocument>(kModule, 1, 0, "SvgDocument");
    qmlRegisterType<DrawerEventFilter>(kModule, 1, 0, "DrawerEventFilter");
    qmlRegisterType<OndrixService::StorageDataModel>(kModule, 1, 0, "StorageDataModelCpp");
    qmlRegisterType<OndrixService::LocalStorage>(kModule, 1, 0, "LocalStorage_cpp");
    // "MdnEditableProperty"                    -> MdnEditableProperty
    // "MdnNodeProperties"                      -> MdnNodeProperties
    // "MdnBrowserCpp"                          -> MdnBrowserModel
    // "MdnTreeNode"                            -> MdnTreeNode
    // "MdnPropertyStorageDataModelCpp"         -> MdnPropertyStorageDataModel
    // "UpdateClientCpp"                        -> UpdateClientModel
    // "DevelopersMenuCpp"                      -> OndrixService::DevelopersMenuModel
    // The toast's enumeration, named "ToastDuration" in QML (ToastDuration.Short); the enum is
    // declared in Toast itself so that QML resolves show's second argument.
    qmlRegisterUncreatableType<OndrixService::Toast>(kModule, 1, 0, "ToastDuration",
                                                     QStringLiteral("Not create this!"));

    // Singleton files, each a module of its own name, version 1.0. Their URLs must be absolute:
    // Qt skips a relative one with a warning.
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/Components/StyleConstants.qml")), "StyleConstants", 1, 0,
                             "StyleConstants");
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/Components/PlacementEditorConstants.qml")),
                             "PlacementEditorConstants", 1, 0, "PlacementEditorConstants");
}

void registerQmlTypes() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    registerMetaTypeAliases();
    OndrixQt3DEngine::registerEngineQmlTypes();
    registerEnvironmentRigidEditorTypes(kModule);
    registerServiceQmlTypes();
}

} // namespace OndrixService
