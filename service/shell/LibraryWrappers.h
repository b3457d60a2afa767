#pragma once

// The program's calls into library interfaces: strings go in as views, results come back
// through sinks into the program's own containers, and a failing result code becomes an
// Ondrix::InterfaceContract::Exception with the library's code and text. An empty interface
// pointer fails the same way (E_POINTER) instead of being called through. The storage's calls
// are the contract's own (StorageCalls.h), shared with every other host.

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceUpdate/IDeviceInfo.h>
#include <Ondrix/DeviceUpdate/ILibrary.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/StorageClient/StorageCalls.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Ondrix::DeviceUpdate {
// The identity of node; the network reference is handed over to the library.
InterfaceContract::InterfacePtr<IDeviceInfo>
getDeviceInfo(const InterfaceContract::InterfacePtr<ILibrary>& library,
              InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> network,
              DeviceNetwork::NodeHandle node);
std::string getHardwareName(const InterfaceContract::InterfacePtr<IDeviceInfo>& info);
} // namespace Ondrix::DeviceUpdate

namespace Ondrix::DeviceNetwork {
std::vector<uint32_t> getNodes(const InterfaceContract::InterfacePtr<INetwork>& network);
// Empty when the network starts no property task on the node.
InterfaceContract::InterfacePtr<IPropertyCotask>
nodeStartPropertyTask(const InterfaceContract::InterfacePtr<INetwork>& network, NodeHandle node);
} // namespace Ondrix::DeviceNetwork
