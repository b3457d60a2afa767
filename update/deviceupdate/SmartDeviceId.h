// Asks the three generations' readers in turn, newest first, and answers the first value one of
// them knows; later readers are not asked once one has answered.
#pragma once

#include "DeviceId.h"

#include <memory>
#include <vector>

class SmartDeviceId : public DeviceId {
public:
    explicit SmartDeviceId(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network,
                           IdentityReadLimits limits = {});
    // The given readers, in the order given (tests).
    SmartDeviceId(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network,
                  std::vector<std::shared_ptr<DeviceId>> readers);

    std::string getSerialNumber(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getHardwareName(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getHardwareVersion(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getFirmwareName(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getFirmwareVersion(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getImageVersion(Ondrix::DeviceNetwork::NodeHandle node) override;

private:
    std::string first(std::string (DeviceId::*read)(Ondrix::DeviceNetwork::NodeHandle),
                      Ondrix::DeviceNetwork::NodeHandle node);

    std::vector<std::shared_ptr<DeviceId>> m_readers;
};
