#pragma once

// The program's calls into library interfaces: strings go in as views, results come back
// through sinks into the program's own containers, and a failing result code becomes an
// Ondrix::InterfaceContract::Exception with the library's code and text. An empty interface
// pointer fails the same way (E_POINTER) instead of being called through. The storage's calls
// are the contract's own (StorageCalls.h), shared with every other host.

#include <Ondrix/DeviceNetwork/ILibrary.h>
#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceUpdate/IDeviceInfo.h>
#include <Ondrix/DeviceUpdate/IDeviceUpdateSession.h>
#include <Ondrix/DeviceUpdate/ILibrary.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>
#include <Ondrix/StorageClient/StorageCalls.h>
#include <Ondrix/UpdateClient/ILibrary.h>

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
std::string getHardwareVersion(const InterfaceContract::InterfacePtr<IDeviceInfo>& info);
std::string getFirmwareName(const InterfaceContract::InterfacePtr<IDeviceInfo>& info);
std::string getFirmwareVersion(const InterfaceContract::InterfacePtr<IDeviceInfo>& info);
std::string getImageVersion(const InterfaceContract::InterfacePtr<IDeviceInfo>& info);
std::string getSerialNumber(const InterfaceContract::InterfacePtr<IDeviceInfo>& info);

// Starts writing image into the device with that serial number; the network reference is handed
// over to the library. Empty when the library hands out no session.
InterfaceContract::InterfacePtr<IDeviceUpdateSession>
beginDeviceUpdate(const InterfaceContract::InterfacePtr<ILibrary>& library,
                  InterfaceContract::InterfacePtr<DeviceNetwork::INetwork> network,
                  const std::string& serialNumber, const std::vector<uint8_t>& image);
DeviceUpdateStatus getStatus(const InterfaceContract::InterfacePtr<IDeviceUpdateSession>& session);
} // namespace Ondrix::DeviceUpdate

namespace Ondrix::UpdateClient {
// Each of these but getUpdateServer is one request to the server.
InterfaceContract::InterfacePtr<IUpdateServer>
getUpdateServer(const InterfaceContract::InterfacePtr<ILibrary>& library, const std::string& url);
InterfaceContract::InterfacePtr<IConstStringArray>
getDeviceImageVersionList(const InterfaceContract::InterfacePtr<IUpdateServer>& server,
                          const std::string& hardwareName, const std::string& hardwareVersion,
                          const std::string& firmwareName, const std::string& serialNumber);
uint32_t size(const InterfaceContract::InterfacePtr<IConstStringArray>& array);
std::string get(const InterfaceContract::InterfacePtr<IConstStringArray>& array, uint32_t index);
InterfaceContract::InterfacePtr<IDeviceImageBuildSession>
beginDeviceImageBuild(const InterfaceContract::InterfacePtr<IUpdateServer>& server,
                      const std::string& hardwareName, const std::string& hardwareVersion,
                      const std::string& firmwareName, const std::string& deviceImageVersion,
                      const std::string& serialNumber);
// The server's description of the build goes to description.
DeviceImageBuildStatus getStatus(const InterfaceContract::InterfacePtr<IDeviceImageBuildSession>& session,
                                 std::string& description);
std::vector<uint8_t> getDeviceImage(const InterfaceContract::InterfacePtr<IDeviceImageBuildSession>& session);
} // namespace Ondrix::UpdateClient

namespace Ondrix::DeviceNetwork {
// Empty when the library makes no network over the ids.
InterfaceContract::InterfacePtr<INetwork>
createNetwork(const InterfaceContract::InterfacePtr<ILibrary>& library, const std::vector<UsbDeviceId>& ids);
uint32_t getUpdateId(const InterfaceContract::InterfacePtr<INetwork>& network);
std::vector<uint32_t> getNodes(const InterfaceContract::InterfacePtr<INetwork>& network);
NodeHandle nodeGetParent(const InterfaceContract::InterfacePtr<INetwork>& network, NodeHandle node);
NodeStatus nodeGetStatus(const InterfaceContract::InterfacePtr<INetwork>& network, NodeHandle node);
bool nodeIsTaskSupported(const InterfaceContract::InterfacePtr<INetwork>& network, NodeHandle node,
                         const TaskId& task);
// Empty when the network starts no property task on the node.
InterfaceContract::InterfacePtr<IPropertyCotask>
nodeStartPropertyTask(const InterfaceContract::InterfacePtr<INetwork>& network, NodeHandle node);

// The property task's calls; values are the node's bytes, zero bytes included.
using PropertyTaskPtr = InterfaceContract::InterfacePtr<IPropertyCotask>;
// Empty past the last key.
std::string getPropertyKey(const PropertyTaskPtr& task, uint32_t index);
std::string getStringProperty(const PropertyTaskPtr& task, const std::string& key);
void setStringProperty(const PropertyTaskPtr& task, const std::string& key, const std::string& value);
std::vector<uint8_t> getBinaryProperty(const PropertyTaskPtr& task, const std::string& key);
void setBinaryProperty(const PropertyTaskPtr& task, const std::string& key,
                       const std::vector<uint8_t>& value);
void deleteProperty(const PropertyTaskPtr& task, const std::string& key);
} // namespace Ondrix::DeviceNetwork
