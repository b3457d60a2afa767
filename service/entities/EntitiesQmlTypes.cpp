#include "entities/EntitiesQmlTypes.h"

#include "entities/EntityNameRules.h"
#include "entities/LocalStorage.h"
#include "entities/PlacementEditor.h"
#include "entities/QmlVuntEnvironmentFlexibleSerializer.h"
#include "entities/QmlVuntEnvironmentRigidSerializer.h"
#include "entities/QmlVuntEnvironmentSerializer.h"
#include "entities/QmlVuntPlacementSerializer.h"
#include "entities/StorageDataModel.h"
#include "entities/StorageEntitiesUtils.h"
#include "shell/QmlModule.h"

#include <QtQml>

namespace OndrixService {

void registerEntitiesQmlTypes() {
    constexpr int major = kQmlModuleMajor;
    constexpr int minor = kQmlModuleMinor;
    qmlRegisterType<StorageEntitiesUtils>(kQmlModule, major, minor, "StorageEntitiesUtilsCpp");
    qmlRegisterType<PlacementEditor>(kQmlModule, major, minor, "PlacementEditor_cpp");
    qmlRegisterType<QmlVuntEnvironmentFlexibleSerializer>(kQmlModule, major, minor,
                                                          "VuntEnvironmentFlexibleSerializer_cpp");
    qmlRegisterType<QmlVuntEnvironmentRigidSerializer>(kQmlModule, major, minor,
                                                       "VuntEnvironmentRigidSerializer_cpp");
    qmlRegisterType<QmlVuntEnvironmentSerializer>(kQmlModule, major, minor, "VuntEnvironmentSerializer_cpp");
    qmlRegisterType<QmlVuntPlacementSerializer>(kQmlModule, major, minor, "VuntPlacementSerializer_cpp");
    qmlRegisterType<StorageDataModel>(kQmlModule, major, minor, "StorageDataModelCpp");
    qmlRegisterType<LocalStorage>(kQmlModule, major, minor, "LocalStorage_cpp");
    // The entity name rules for the dialogs: EntityNames.isStorable(name), EntityNames.maxLength.
    qmlRegisterSingletonType<EntityNames>(
        kQmlModule, major, minor, "EntityNames",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new EntityNames; });
}

} // namespace OndrixService
