/*
 * Turns calls through library interface pointers into plain functions that return values or throw.
 * A wrapper checks its interface pointer, makes one library call, passes the result code to
 * checkResult and hands back what the call wrote into a local variable. Nothing is kept between
 * calls, so the order follows from the values: a library gives a network, server or session, and
 * later calls take that object as their first argument.
 */
#include "shell/LibraryWrappers.h"

namespace {

using Ondrix::InterfaceContract::E_POINTER_RESULT;
using Ondrix::InterfaceContract::Exception;
using Ondrix::InterfaceContract::InterfacePtr;

// Has to run before anything else in a wrapper, because both the library call and checkResult use
// the pointer. The text is fixed, as there is no library object to ask for one.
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
    // Checked before network is detached: if library is empty, the exception leaves the reference
    // in the parameter, which releases it. After detach the reference is the library's to release,
    // even when the call fails. A caller that wants to go on using its network passes a copy, and
    // one that is done with it can move it in.
    requireInterface(library);
    InterfacePtr<IDeviceInfo> info;
    checkResult(library, library->getDeviceInfo(network.detach(), node, info.put()));
    return info;
}

namespace {

// Shared body of the six identity getters. They have the same signature, so the one to call comes
// in as a member pointer, and get() supplies the raw pointer that ->* needs. A new identity text
// with this signature needs only another one-line wrapper.
std::string identityText(const InterfacePtr<IDeviceInfo>& info,
                         int32_t (IDeviceInfo::*getter)(InterfaceContract::ArrayOut<char>)) {
    requireInterface(info);
    std::string text;
    checkResult(info, (info.get()->*getter)(InterfaceContract::stringOut(text)));
    return text;
}

} // namespace

std::string getHardwareName(const InterfacePtr<IDeviceInfo>& info) {
    return identityText(info, &IDeviceInfo::getHardwareName);
}

std::string getHardwareVersion(const InterfacePtr<IDeviceInfo>& info) {
    return identityText(info, &IDeviceInfo::getHardwareVersion);
}

std::string getFirmwareName(const InterfacePtr<IDeviceInfo>& info) {
    return identityText(info, &IDeviceInfo::getFirmwareName);
}

std::string getFirmwareVersion(const InterfacePtr<IDeviceInfo>& info) {
    return identityText(info, &IDeviceInfo::getFirmwareVersion);
}

std::string getImageVersion(const InterfacePtr<IDeviceInfo>& info) {
    return identityText(info, &IDeviceInfo::getImageVersion);
}

std::string getSerialNumber(const InterfacePtr<IDeviceInfo>& info) {
    return identityText(info, &IDeviceInfo::getSerialNumber);
}

InterfacePtr<IDeviceUpdateSession> beginDeviceUpdate(const InterfacePtr<ILibrary>& library,
                                                     InterfacePtr<DeviceNetwork::INetwork> network,
                                                     const std::string& serialNumber,
                                                     const std::vector<uint8_t>& image) {
    // As in getDeviceInfo, the check precedes detach so that an empty library does not cost the
    // network reference. The serial number and image go in as views into the caller's containers,
    // which therefore must stay unchanged during the call.
    requireInterface(library);
    InterfacePtr<IDeviceUpdateSession> session;
    checkResult(library,
                library->beginDeviceUpdate(network.detach(), InterfaceContract::toArrayIn(serialNumber),
                                           InterfaceContract::toArrayIn(image), session.put()));
    return session;
}

DeviceUpdateStatus getStatus(const InterfacePtr<IDeviceUpdateSession>& session) {
    requireInterface(session);
    // The starting value is what the caller sees if the library reports success without writing a
    // status: still running, with no progress, rather than finished.
    DeviceUpdateStatus status{DeviceUpdateState::Running, 0.0};
    checkResult(session, session->getStatus(&status));
    return status;
}

} // namespace Ondrix::DeviceUpdate

namespace Ondrix::UpdateClient {

using InterfaceContract::checkResult;
using InterfaceContract::stringOut;
using InterfaceContract::toArrayIn;

InterfacePtr<IUpdateServer> getUpdateServer(const InterfacePtr<ILibrary>& library, const std::string& url) {
    requireInterface(library);
    // Starts empty and is filled through put(). A success code with no object behind it is not an
    // error here; the empty pointer is returned and the next wrapper that gets it throws.
    InterfacePtr<IUpdateServer> server;
    checkResult(library, library->getUpdateServer(toArrayIn(url), server.put()));
    return server;
}

InterfacePtr<IConstStringArray> getDeviceImageVersionList(const InterfacePtr<IUpdateServer>& server,
                                                          const std::string& hardwareName,
                                                          const std::string& hardwareVersion,
                                                          const std::string& firmwareName,
                                                          const std::string& serialNumber) {
    // All four arguments are plain strings, so the compiler does not notice two that are swapped.
    // Keep the order the same in the signature and in the call.
    requireInterface(server);
    InterfacePtr<IConstStringArray> versions;
    checkResult(server, server->getDeviceImageVersionList(toArrayIn(hardwareName), toArrayIn(hardwareVersion),
                                                          toArrayIn(firmwareName), toArrayIn(serialNumber),
                                                          versions.put()));
    return versions;
}

uint32_t size(const InterfacePtr<IConstStringArray>& array) {
    requireInterface(array);
    uint32_t count = 0;
    checkResult(array, array->size(&count));
    return count;
}

// The list stays behind the interface and one call copies out one item, so reading all of it takes
// one size call and then one get for each index. An index that the library answers with a failing
// code ends in an exception, not in an empty string.
std::string get(const InterfacePtr<IConstStringArray>& array, uint32_t index) {
    requireInterface(array);
    std::string item;
    checkResult(array, array->get(index, stringOut(item)));
    return item;
}

InterfacePtr<IDeviceImageBuildSession>
beginDeviceImageBuild(const InterfacePtr<IUpdateServer>& server, const std::string& hardwareName,
                      const std::string& hardwareVersion, const std::string& firmwareName,
                      const std::string& deviceImageVersion, const std::string& serialNumber) {
    // The order differs from getDeviceImageVersionList: the image version stands between the
    // firmware name and the serial number. As all five are strings, a call copied from there with
    // the version added at the end would compile and send the two last values swapped.
    requireInterface(server);
    InterfacePtr<IDeviceImageBuildSession> session;
    checkResult(server, server->beginDeviceImageBuild(toArrayIn(hardwareName), toArrayIn(hardwareVersion),
                                                      toArrayIn(firmwareName), toArrayIn(deviceImageVersion),
                                                      toArrayIn(serialNumber), session.put()));
    return session;
}

// One call gives both results, so the description and the status belong to the same answer. The
// library writes into the caller's string before the result code is checked, so its content should
// not be relied on after an exception.
DeviceImageBuildStatus getStatus(const InterfacePtr<IDeviceImageBuildSession>& session,
                                 std::string& description) {
    requireInterface(session);
    DeviceImageBuildStatus status{DeviceImageBuildResult::InProgress, 0.0f};
    checkResult(session, session->getStatus(stringOut(description), &status));
    return status;
}

// The bytes end up in a vector of the program's own, so the image stays usable after the session
// is released.
std::vector<uint8_t> getDeviceImage(const InterfacePtr<IDeviceImageBuildSession>& session) {
    requireInterface(session);
    std::vector<uint8_t> image;
    checkResult(session, session->getDeviceImage(InterfaceContract::vectorOut(image)));
    return image;
}

} // namespace Ondrix::UpdateClient

namespace Ondrix::DeviceNetwork {

using InterfaceContract::checkResult;
using InterfaceContract::toArrayIn;

// The ids go in as a view of the caller's vector. The network that comes back is the first
// argument of the calls below, up to nodeStartPropertyTask, whose task the property calls then
// take.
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

// The result is a copy made at the time of the call; it does not follow later changes in the
// network.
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
    // Starts as Invalid, so a call that succeeds without writing a status does not pass for a
    // usable node.
    NodeStatus status = NodeStatus::Invalid;
    checkResult(network, network->nodeGetStatus(node, &status));
    return status;
}

bool nodeIsTaskSupported(const InterfacePtr<INetwork>& network, NodeHandle node, const TaskId& task) {
    requireInterface(network);
    // The interface writes its own Bool type, so the call needs a variable of that type; it
    // becomes a C++ bool only on return.
    InterfaceContract::Bool supported;
    checkResult(network, network->nodeIsTaskSupported(node, &task, &supported));
    return static_cast<bool>(supported);
}

InterfacePtr<IPropertyCotask> nodeStartPropertyTask(const InterfacePtr<INetwork>& network, NodeHandle node) {
    requireInterface(network);
    InterfacePtr<IPropertyCotask> task;
    checkResult(network, network->nodeStartPropertyTask(node, task.put()));
    return task;
}

// An empty key is the end mark and not an error. A caller lists the keys by raising index until it
// gets one, since no wrapper here returns their number.
std::string getPropertyKey(const PropertyTaskPtr& task, uint32_t index) {
    requireInterface(task);
    std::string key;
    checkResult(task, task->getPropertyKey(index, InterfaceContract::stringOut(key)));
    return key;
}

// The returned string carries its length, so a zero byte does not end it: the three bytes 'A', 0,
// 'B' come back with size 3. Code that passes the value on through c_str() alone would keep only
// the 'A'.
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

// Takes the same path as setStringProperty, with a byte vector in place of the string. Having no
// result to return, the setters and deleteProperty report a failure only by throwing.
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
