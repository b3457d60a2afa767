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

std::string getSerialNumber(const InterfacePtr<IDeviceInfo>& info) {
    requireInterface(info);
    std::string text;
    checkResult(info, info->getSerialNumber(InterfaceContract::stringOut(text)));
    return text;
}

} // namespace Ondrix::DeviceUpdate

namespace Ondrix::DeviceNetwork {

using InterfaceContract::checkResult;
using InterfaceContract::toArrayIn;

InterfacePtr<INetwork> createNetwork(const InterfacePtr<ILibrary>& library,
                                     const std::vector<UsbDeviceId>& ids) {
    requireInterface(library);
    InterfacePtr<INetwork> network;
    checkResult(library, library->createNetwork(toArrayIn(ids), network.put()));
    return network;
}

uint32_t getUpdateId(const InterfacePtr<INetwork>& network) {
    requireInterface(network);
    uint32_t updateId = 0;
    checkResult(network, network->getUpdateId(&updateId));
    return updateId;
}

std::vector<uint32_t> getNodes(const InterfacePtr<INetwork>& network) {
    requireInterface(network);
    std::vector<uint32_t> nodes;
    checkResult(network, network->getNodes(InterfaceContract::vectorOut(nodes)));
    return nodes;
}

NodeHandle nodeGetParent(const InterfacePtr<INetwork>& network, NodeHandle node) {
    requireInterface(network);
    NodeHandle parent = 0;
    checkResult(network, network->nodeGetParent(node, &parent));
    return parent;
}

NodeStatus nodeGetStatus(const InterfacePtr<INetwork>& network, NodeHandle node) {
    requireInterface(network);
    NodeStatus status = NodeStatus::Invalid;
    checkResult(network, network->nodeGetStatus(node, &status));
    return status;
}

InterfacePtr<IPropertyCotask> nodeStartPropertyTask(const InterfacePtr<INetwork>& network, NodeHandle node) {
    requireInterface(network);
    InterfacePtr<IPropertyCotask> task;
    checkResult(network, network->nodeStartPropertyTask(node, task.put()));
    return task;
}

std::string getPropertyKey(const PropertyTaskPtr& task, uint32_t index) {
    requireInterface(task);
    std::string key;
    checkResult(task, task->getPropertyKey(index, InterfaceContract::stringOut(key)));
    return key;
}

std::string getStringProperty(const PropertyTaskPtr& task, const std::string& key) {
    requireInterface(task);
    std::string value;
    checkResult(task, task->getStringProperty(toArrayIn(key), InterfaceContract::stringOut(value)));
    return value;
}

void setStringProperty(const PropertyTaskPtr& task, const std::string& key, const std::string& value) {
    requireInterface(task);
    checkResult(task, task->setStringProperty(toArrayIn(key), toArrayIn(value)));
}

std::vector<uint8_t> getBinaryProperty(const PropertyTaskPtr& task, const std::string& key) {
    requireInterface(task);
    std::vector<uint8_t> value;
    checkResult(task, task->getBinaryProperty(toArrayIn(key), InterfaceContract::vectorOut(value)));
    return value;
}

void setBinaryProperty(const PropertyTaskPtr& task, const std::string& key,
                       const std::vector<uint8_t>& value) {
    requireInterface(task);
    checkResult(task, task->setBinaryProperty(toArrayIn(key), toArrayIn(value)));
}

void deleteProperty(const PropertyTaskPtr& task, const std::string& key) {
    requireInterface(task);
    checkResult(task, task->deleteProperty(toArrayIn(key)));
}

} // namespace Ondrix::DeviceNetwork
