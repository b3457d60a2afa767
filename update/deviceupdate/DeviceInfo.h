// The identity of one node as the program reads it: six texts read once, handed out unchanged.
#pragma once

#include <Ondrix/DeviceNetwork/Types.h>
#include <Ondrix/DeviceUpdate/IDeviceInfo.h>
#include <Ondrix/InterfaceContract/InterfaceContract.h>

#include <string>

class DeviceId;

namespace Ondrix::DeviceUpdate {

struct DeviceIdentity {
    std::string hardwareName;
    std::string hardwareVersion;
    std::string firmwareName;
    std::string firmwareVersion;
    std::string imageVersion;
    std::string serialNumber;
};

// The six values of a node, read in the order serial number, hardware name, hardware version,
// firmware name, firmware version, image version. A reader's failure passes on.
DeviceIdentity readDeviceIdentity(DeviceId& reader, DeviceNetwork::NodeHandle node);

class DeviceInfo : public InterfaceContract::InterfacedObject {
public:
    explicit DeviceInfo(DeviceIdentity identity) : m_identity(std::move(identity)) {}

    void getHardwareName(InterfaceContract::ArrayOut<char> text) { writeOut(text, m_identity.hardwareName); }
    void getHardwareVersion(InterfaceContract::ArrayOut<char> text) {
        writeOut(text, m_identity.hardwareVersion);
    }
    void getFirmwareName(InterfaceContract::ArrayOut<char> text) { writeOut(text, m_identity.firmwareName); }
    void getFirmwareVersion(InterfaceContract::ArrayOut<char> text) {
        writeOut(text, m_identity.firmwareVersion);
    }
    void getImageVersion(InterfaceContract::ArrayOut<char> text) { writeOut(text, m_identity.imageVersion); }
    void getSerialNumber(InterfaceContract::ArrayOut<char> text) { writeOut(text, m_identity.serialNumber); }

    const DeviceIdentity& identity() const { return m_identity; }

    InterfaceContract::Details::InterfaceEntry<IDeviceInfo, DeviceInfo> m_deviceInfoEntry{this};

private:
    const DeviceIdentity m_identity;
};

} // namespace Ondrix::DeviceUpdate
