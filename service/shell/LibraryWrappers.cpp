#include "shell/LibraryWrappers.h"

namespace {

using Ondrix::InterfaceContract::E_POINTER_RESULT;
using Ondrix::InterfaceContract::Exception;
using Ondrix::InterfaceContract::InterfacePtr;

template <class I> void requireInterface(const InterfacePtr<I>& target) {
    if (!target)
        throw Exception(E_POINTER_RESULT, "the library interface is missing");
}

} // namespace

namespace Ondrix::DeviceUpdate {

using InterfaceContract::checkResult;

InterfacePtr<IDeviceInfo> getDeviceInfo(const InterfacePtr<ILibrary>& library,
                                        InterfacePtr<DeviceNetwork::INetwork> network,
                                        DeviceNetwork::NodeHandle node) {
    requireInterface(library);
    InterfacePtr<IDeviceInfo> info;
    checkResult(library, library->getDeviceInfo(network.detach(), node, info.put()));
    return info;
}

std::string getHardwareName(const InterfacePtr<IDeviceInfo>& info) {
    requireInterface(info);
    std::string text;
    checkResult(info, info->getHardwareName(InterfaceContract::stringOut(text)));
    return text;
}

} // namespace Ondrix::DeviceUpdate

namespace Ondrix::DeviceNetwork {

using InterfaceContract::checkResult;

std::vector<uint32_t> getNodes(const InterfacePtr<INetwork>& network) {
    requireInterface(network);
    std::vector<uint32_t> nodes;
    checkResult(network, network->getNodes(InterfaceContract::vectorOut(nodes)));
    return nodes;
}

InterfacePtr<IPropertyCotask> nodeStartPropertyTask(const InterfacePtr<INetwork>& network, NodeHandle node) {
    requireInterface(network);
    InterfacePtr<IPropertyCotask> task;
    checkResult(network, network->nodeStartPropertyTask(node, task.put()));
    return task;
}

} // namespace Ondrix::DeviceNetwork
