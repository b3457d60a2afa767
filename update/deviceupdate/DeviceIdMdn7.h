// Newest devices: the identity is in the node's string properties ("sys/..."), read from the
// network's property cache. Every failure gives an empty text.
#pragma once

#include "DeviceId.h"

class DeviceIdMdn7 : public DeviceId {
public:
    using DeviceId::DeviceId;

    std::string getSerialNumber(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getHardwareName(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getHardwareVersion(Ondrix::DeviceNetwork::NodeHandle node) override;
    // "sys/FirmwareName", else "sys/SoftwareName".
    std::string getFirmwareName(Ondrix::DeviceNetwork::NodeHandle node) override;
    // "sys/FirmwareVersion", else "sys/SoftwareVersion".
    std::string getFirmwareVersion(Ondrix::DeviceNetwork::NodeHandle node) override;
    // "sys/ImageVersion", else the firmware version.
    std::string getImageVersion(Ondrix::DeviceNetwork::NodeHandle node) override;

private:
    std::string read(Ondrix::DeviceNetwork::NodeHandle node, const char* key);
};
