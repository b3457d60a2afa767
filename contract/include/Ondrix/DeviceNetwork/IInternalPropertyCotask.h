#pragma once

#include <Ondrix/DeviceNetwork/IPropertyCotask.h>

namespace Ondrix::DeviceNetwork {

// The property task with the device's internal command, which the device update sends once after
// new firmware is written and before it writes the image's files as properties.
struct IInternalPropertyCotask : IPropertyCotask {
    using Base = IPropertyCotask;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("de4f4e4e-ba3b-4df8-99ca-c74368205259");

    // slot 10: sends the command and waits for no answer.
    virtual int32_t sendInternalCommand() = 0;

protected:
    ~IInternalPropertyCotask() = default;
};

} // namespace Ondrix::DeviceNetwork

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceNetwork::IInternalPropertyCotask, Core>
    : Forwarder<DeviceNetwork::IInternalPropertyCotask::Base, Core> {
    int32_t sendInternalCommand() override {
        return this->call([&](auto& impl) { impl.sendInternalCommand(); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
