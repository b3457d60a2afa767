// The root object of OndrixDeviceUpdate: firmware update sessions, node identities, the device key
// and the bootloader switch, each over the network the caller passes in. The library owns no
// network; it keeps references of its own only while it works with one.
#pragma once

#include "DeviceUpdater.h"

#include <Ondrix/DeviceUpdate/ILibrary.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <mutex>
#include <string>

namespace Ondrix::DeviceUpdate {

class Library : public InterfaceContract::InterfacedObject {
public:
    Library() = default;
    // With shorter waits (tests).
    explicit Library(DeviceUpdateLimits limits) : m_limits(limits) {}

    void beginDeviceUpdate(DeviceNetwork::INetwork* network, InterfaceContract::ArrayIn<char> serialNumber,
                           InterfaceContract::ArrayIn<uint8_t> image, IDeviceUpdateSession** session);
    // A false answer leaves its reason in lastError; the key itself is never kept.
    void setEncryptionKey(DeviceNetwork::INetwork* network, InterfaceContract::ArrayIn<char> serialNumber,
                          InterfaceContract::ArrayIn<uint8_t> key, InterfaceContract::Bool* done);
    void getDeviceInfo(DeviceNetwork::INetwork* network, DeviceNetwork::NodeHandle node, IDeviceInfo** info);
    void getLastError(InterfaceContract::ArrayOut<char> text);
    void switchToBootloader(DeviceNetwork::INetwork* network, DeviceNetwork::NodeHandle node,
                            DeviceNetwork::NodeHandle* bootloaderNode);

    InterfaceContract::Details::InterfaceEntry<ILibrary, Library> m_libraryEntry{this};

private:
    void setLastError(std::string text);

    const DeviceUpdateLimits m_limits{};
    std::mutex m_lastErrorMutex;
    std::string m_lastError;
};

} // namespace Ondrix::DeviceUpdate
