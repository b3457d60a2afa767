#include "devicetools/DeviceToolsQmlTypes.h"

#include "devicetools/DevelopersMenuModel.h"
#include "devicetools/MdnBrowserModel.h"
#include "devicetools/MdnEditableProperty.h"
#include "devicetools/MdnNodeProperties.h"
#include "devicetools/MdnPropertyStorageDataModel.h"
#include "devicetools/MdnTreeNode.h"
#include "devicetools/UpdateClientModel.h"
#include "shell/QmlModule.h"

#include <QList>
#include <QMetaType>
#include <QtQml>

namespace OndrixService {

void registerDeviceToolsQmlTypes() {
    qmlRegisterType<MdnBrowserModel>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "MdnBrowserCpp");
    qmlRegisterType<MdnEditableProperty>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "MdnEditableProperty");
    qmlRegisterType<MdnNodeProperties>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "MdnNodeProperties");
    // Also registers QQmlListProperty<MdnTreeNode>, the type of a node's content.
    qmlRegisterType<MdnTreeNode>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "MdnTreeNode");
    qRegisterMetaType<QList<MdnTreeNode*>>("QList<MdnTreeNode*>");
    qmlRegisterType<MdnPropertyStorageDataModel>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor,
                                                 "MdnPropertyStorageDataModelCpp");
    qmlRegisterType<UpdateClientModel>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "UpdateClientCpp");
    qmlRegisterType<DevelopersMenuModel>(kQmlModule, kQmlModuleMajor, kQmlModuleMinor, "DevelopersMenuCpp");
}

} // namespace OndrixService
