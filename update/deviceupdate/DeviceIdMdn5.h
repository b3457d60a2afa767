// Third-generation devices: one task per value, whose packets together hold the value. The serial
// number comes in a long form (a count and 16 bytes) or a short one (12 bytes), hardware and
// firmware as name_version texts. A failing network call fails the read; a node that does not run
// the task, or a task that stays silent or sends too much, gives an empty value.
#pragma once

#include "DeviceId.h"

#include <cstdint>
#include <vector>

class DeviceIdMdn5 : public DeviceId {
public:
    static constexpr size_t kLongSerialLength = 20;
    static constexpr size_t kShortSerialLength = 12;
    static constexpr size_t kSerialBytes = 16; // after the long form's count

    DeviceIdMdn5(Ondrix::InterfaceContract::InterfacePtr<Ondrix::DeviceNetwork::INetwork> network,
                 IdentityReadLimits limits = {});

    std::string getSerialNumber(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getHardwareName(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getHardwareVersion(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getFirmwareName(Ondrix::DeviceNetwork::NodeHandle node) override;
    std::string getFirmwareVersion(Ondrix::DeviceNetwork::NodeHandle node) override;
    // The firmware version.
    std::string getImageVersion(Ondrix::DeviceNetwork::NodeHandle node) override;

    // Every byte the task sends until it ends; empty when more than maxBytes arrive or the value
    // does not end within the time-out.
    std::vector<uint8_t> readTaskValue(Ondrix::DeviceNetwork::NodeHandle node,
                                       const Ondrix::DeviceNetwork::TaskId& task, size_t maxBytes);

private:
    std::string readText(Ondrix::DeviceNetwork::NodeHandle node, const Ondrix::DeviceNetwork::TaskId& task);

    const IdentityReadLimits m_limits;
};
