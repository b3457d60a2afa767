#pragma once

namespace OndrixService {

// The device tools of module "OndrixService": the device network browser ("MdnBrowserCpp") with
// its tree nodes ("MdnTreeNode", and the meta-type "QList<MdnTreeNode*>"), the node property
// editor ("MdnNodeProperties", "MdnEditableProperty"), the property dumps
// ("MdnPropertyStorageDataModelCpp") and the firmware update ("UpdateClientCpp").
void registerDeviceToolsQmlTypes();

} // namespace OndrixService
