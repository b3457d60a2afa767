/*
 * Makes the entity classes usable from QML under one module name. It has to run before QML that
 * imports the module is loaded, since the names are resolved then.
 */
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

#include <QJSEngine>
#include <QQmlEngine>

namespace OndrixService {

void registerEntitiesQmlTypes() {
    // The strings are the names QML code must use, and their endings vary between "Cpp" and
    // "_cpp". Renaming one here breaks the QML that uses it, without any compile error in C++.
    registerQmlType<StorageEntitiesUtils>(kQmlModule, "StorageEntitiesUtilsCpp");
    registerQmlType<PlacementEditor>(kQmlModule, "PlacementEditor_cpp");
    registerQmlType<QmlVuntEnvironmentFlexibleSerializer>(kQmlModule,
                                                          "VuntEnvironmentFlexibleSerializer_cpp");
    registerQmlType<QmlVuntEnvironmentRigidSerializer>(kQmlModule, "VuntEnvironmentRigidSerializer_cpp");
    registerQmlType<QmlVuntEnvironmentSerializer>(kQmlModule, "VuntEnvironmentSerializer_cpp");
    registerQmlType<QmlVuntPlacementSerializer>(kQmlModule, "VuntPlacementSerializer_cpp");
    registerQmlType<StorageDataModel>(kQmlModule, "StorageDataModelCpp");
    registerQmlType<LocalStorage>(kQmlModule, "LocalStorage_cpp");
    // The entity name rules for the dialogs: EntityNames.isStorable(name), EntityNames.maxLength.
    registerSingletonQmlType<EntityNames>(
        kQmlModule, "EntityNames", [](QQmlEngine*, QJSEngine*) -> QObject* { return new EntityNames; });
}

} // namespace OndrixService
