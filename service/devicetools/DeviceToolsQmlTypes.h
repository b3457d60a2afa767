#pragma once

namespace OndrixService {

// The device tools of module "OndrixService": the device network browser ("MdnBrowserCpp") with
// its tree nodes ("MdnTreeNode", and the meta-type "QList<MdnTreeNode*>"), the node property
// editor ("MdnNodeProperties", "MdnEditableProperty"), the property dumps
// ("MdnPropertyStorageDataModelCpp"), the firmware update ("UpdateClientCpp") and the developers
// page's choice of update server ("DevelopersMenuCpp").
void registerDeviceToolsQmlTypes();

} // namespace OndrixService
