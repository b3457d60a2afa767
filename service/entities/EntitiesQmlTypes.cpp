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
    qmlRegisterType<StorageEntitiesUtils>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor,
                                          "StorageEntitiesUtilsCpp");
    qmlRegisterType<PlacementEditor>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "PlacementEditor_cpp");
    qmlRegisterType<QmlVuntEnvironmentFlexibleSerializer>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor,
                                                          "VuntEnvironmentFlexibleSerializer_cpp");
    qmlRegisterType<QmlVuntEnvironmentRigidSerializer>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor,
                                                       "VuntEnvironmentRigidSerializer_cpp");
    qmlRegisterType<QmlVuntEnvironmentSerializer>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor,
                                                  "VuntEnvironmentSerializer_cpp");
    qmlRegisterType<QmlVuntPlacementSerializer>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor,
                                                "VuntPlacementSerializer_cpp");
    qmlRegisterType<StorageDataModel>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "StorageDataModelCpp");
    qmlRegisterType<LocalStorage>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "LocalStorage_cpp");
    // The entity name rules for the dialogs: EntityNames.isStorable(name), EntityNames.maxLength.
    qmlRegisterSingletonType<EntityNames>(
        kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "EntityNames",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new EntityNames; });
}

} // namespace OndrixService
