// Second-generation devices: each value is asked of a key/value task of its own ("def/serialN",
// "def/hardV" as name_version, "def/softV" likewise). Every failure, a silent or endless task
// included, gives an empty text.
#pragma once

#include "DeviceId.h"

class DeviceIdMdn6 : public DeviceId {
public:
    DeviceIdMdn6(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network,
                 IdentityReadLimits limits = {});

    std::string getSerialNumber(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getHardwareName(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getHardwareVersion(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getFirmwareName(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getFirmwareVersion(Ondrix::DeviceNetwork::NodeHandle node) override;
    // The firmware version.
    std::string getImageVersion(Ondrix::DeviceNetwork::NodeHandle node) override;

    // One key's text through its own run of the task.
    std::string readKey(Ondrix::DeviceNetwork::NodeHandle node, const std::string& key);

private:
    const IdentityReadLimits m_limits;
};
