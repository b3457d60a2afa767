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
    constexpr int major = kQmlModuleMajor;
    constexpr int minor = kQmlModuleMinor;
    qmlRegisterType<MdnBrowserModel>(kQmlModule, major, minor, "MdnBrowserCpp");
    qmlRegisterType<MdnEditableProperty>(kQmlModule, major, minor, "MdnEditableProperty");
    qmlRegisterType<MdnNodeProperties>(kQmlModule, major, minor, "MdnNodeProperties");
    // Also registers QQmlListProperty<MdnTreeNode>, the type of a node's content.
    qmlRegisterType<MdnTreeNode>(kQmlModule, major, minor, "MdnTreeNode");
    qRegisterMetaType<QList<MdnTreeNode*>>("QList<MdnTreeNode*>");
    qmlRegisterType<MdnPropertyStorageDataModel>(kQmlModule, major, minor, "MdnPropertyStorageDataModelCpp");
    qmlRegisterType<UpdateClientModel>(kQmlModule, major, minor, "UpdateClientCpp");
    qmlRegisterType<DevelopersMenuModel>(kQmlModule, major, minor, "DevelopersMenuCpp");
}

} // namespace OndrixService
