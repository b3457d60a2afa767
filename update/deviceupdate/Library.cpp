/*
 * Implements the library's root object. Each device call takes over the network reference it is
 * handed, checks its pointers, and then works through an updater, the identity readers or both. A
 * firmware update is only started here and runs on in its own session, while the other device
 * calls finish their work before they return. Bad pointers leave as exceptions; a key that could
 * not be set is answered with false plus a text, which getLastError reads under the same mutex
 * that guards its writing.
 */
#include "Library.h"

#include "DeviceInfo.h"
#include "FirmwareUpgrade.h"
#include "SmartDeviceId.h"

#include <Ondrix/InterfaceContract/OutPointer.h>

namespace Ondrix::DeviceUpdate {

using DeviceNetwork::INetwork;
using DeviceNetwork::NodeHandle;
using InterfaceContract::Exception;
using InterfaceContract::InterfacePtr;

namespace {

constexpr size_t kEncryptionKeySize = 32;

// Interface arguments hand one reference over, which is ours whatever happens next.
InterfacePtr<INetwork> adoptNetwork(INetwork* network) {
    return InterfacePtr<INetwork>::adopt(network);
}

// Null with size 0 passes as an empty array; only null with a length is refused.
template <class T> void requireArray(InterfaceContract::ArrayIn<T> array) {
    if (array.data == nullptr && array.size != 0)
        throw Exception(InterfaceContract::E_POINTER_RESULT, "null array with a length");
}

} // namespace

void Library::setLastError(std::string text) {
    std::lock_guard<std::mutex> lock(m_lastErrorMutex);
    m_lastError = std::move(text);
}

void Library::beginDeviceUpdate(INetwork* network, InterfaceContract::ArrayIn<char> serialNumber,
                                InterfaceContract::ArrayIn<uint8_t> image, IDeviceUpdateSession** session) {
    // Adopted ahead of the checks, so that a throw from one of them still releases the caller's
    // reference.
    InterfacePtr<INetwork> held = adoptNetwork(network);
    InterfaceContract::requireOutPointer(session);
    requireArray(serialNumber);
    requireArray(image);
    // The session gets a string and a vector of its own, so the caller's arrays need not outlive
    // this call. Failures of the update itself come out of the session's getStatus.
    auto made = FirmwareUpgrade::begin(std::move(held), InterfaceContract::toString(serialNumber),
                                       InterfaceContract::toVector(image), m_limits);
    InterfaceContract::handOut(session, made->asInterface<IDeviceUpdateSession>());
}

void Library::setEncryptionKey(INetwork* network, InterfaceContract::ArrayIn<char> serialNumber,
                               InterfaceContract::ArrayIn<uint8_t> key, InterfaceContract::Bool* done) {
    InterfacePtr<INetwork> held = adoptNetwork(network);
    if (done == nullptr)
        throw Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
    requireArray(serialNumber);
    requireArray(key);
    *done = false;
    // Without a network the node stays 0 and leaves by the same exit as a failed search, so past
    // that exit held is known to be set.
    NodeHandle node = 0;
    if (held) {
        SmartDeviceId reader(held, m_limits.identity);
        node = DeviceUpdater(held, m_limits)
                   .findNodeBySerialNumber(reader, InterfaceContract::toString(serialNumber),
                                           m_limits.searchTime);
    }
    if (node == 0) {
        setLastError("Node handle is null");
        return;
    }
    // Judged only once the device is found: a 31-byte key for an absent device reports the node,
    // not the size.
    if (key.size != kEncryptionKeySize) {
        setLastError("Wrong encryption key size");
        return;
    }
    if (!DeviceUpdater(held, m_limits).setEncryptionKey(node, InterfaceContract::toVector(key))) {
        setLastError("Can't set key on device");
        return;
    }
    *done = true;
}

void Library::getDeviceInfo(INetwork* network, NodeHandle node, IDeviceInfo** info) {
    InterfacePtr<INetwork> held = adoptNetwork(network);
    InterfaceContract::requireOutPointer(info);
    // Not an error: the caller gets an empty reference and a normal return.
    if (!held || node == 0) {
        InterfaceContract::handOut(info, InterfacePtr<IDeviceInfo>());
        return;
    }
    SmartDeviceId reader(held, m_limits.identity);
    auto* made = new DeviceInfo(readDeviceIdentity(reader, node));
    InterfaceContract::handOut(info, made->asInterface<IDeviceInfo>());
}

void Library::getLastError(InterfaceContract::ArrayOut<char> text) {
    // Held during the write-out, as a concurrent setLastError would replace the string being read.
    // Successful calls do not clear the text.
    std::lock_guard<std::mutex> lock(m_lastErrorMutex);
    InterfaceContract::writeOut(text, m_lastError);
}

void Library::switchToBootloader(INetwork* network, NodeHandle node, NodeHandle* bootloaderNode) {
    InterfacePtr<INetwork> held = adoptNetwork(network);
    if (bootloaderNode == nullptr)
        throw Exception(InterfaceContract::E_POINTER_RESULT, "null out pointer");
    // No network has no nodes to come back as.
    NodeHandle found = 0;
    // The result is stored only after the switch returns, so a throw leaves the caller's variable
    // untouched.
    if (held && node != 0) {
        SmartDeviceId reader(held, m_limits.identity);
        found = DeviceUpdater(held, m_limits).switchToBootloader(reader, node);
    }
    *bootloaderNode = found;
}

} // namespace Ondrix::DeviceUpdate
