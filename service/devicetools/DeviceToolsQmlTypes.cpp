/*
 * Makes the device tools' classes known to Qt's type system, nearly all as types of one QML
 * module. It has to run before QML that uses them is loaded.
 */
#include "devicetools/DeviceToolsQmlTypes.h"

#include "devicetools/DevelopersMenuModel.h"
#include "devicetools/MdnBrowserModel.h"
#include "devicetools/MdnEditableProperty.h"
#include "devicetools/MdnNodeProperties.h"
#include "devicetools/MdnPropertyStorageDataModel.h"
#include "devicetools/MdnTreeNode.h"
#include "devicetools/RestoreAfterUpdateModel.h"
#include "devicetools/UpdateClientModel.h"
#include "shell/QmlModule.h"

#include <QList>
#include <QMetaType>

namespace OndrixService {

void registerDeviceToolsQmlTypes() {
    // QML knows a class only by the string given here, which can differ from the C++ name, so
    // renaming one breaks the QML that uses it.
    registerQmlType<MdnBrowserModel>(kQmlModule, "MdnBrowserCpp");
    registerQmlType<MdnEditableProperty>(kQmlModule, "MdnEditableProperty");
    registerQmlType<MdnNodeProperties>(kQmlModule, "MdnNodeProperties");
    // Also registers QQmlListProperty<MdnTreeNode>, the type of a node's content.
    registerQmlType<MdnTreeNode>(kQmlModule, "MdnTreeNode");
    // A list of pointers is no QML type, so it is registered by name as a meta-type.
    qRegisterMetaType<QList<MdnTreeNode*>>("QList<MdnTreeNode*>");
    registerQmlType<MdnPropertyStorageDataModel>(kQmlModule, "MdnPropertyStorageDataModelCpp");
    registerQmlType<UpdateClientModel>(kQmlModule, "UpdateClientCpp");
    registerQmlType<RestoreAfterUpdateModel>(kQmlModule, "RestoreAfterUpdateCpp");
    registerQmlType<DevelopersMenuModel>(kQmlModule, "DevelopersMenuCpp");
}

} // namespace OndrixService
