#pragma once

namespace OndrixService {

// The device tools of module "OndrixService": the device network browser ("MdnBrowserCpp") with
// its tree nodes ("MdnTreeNode", and the meta-type "QList<MdnTreeNode*>") and the node property
// editor ("MdnNodeProperties", "MdnEditableProperty").
void registerDeviceToolsQmlTypes();

} // namespace OndrixService
