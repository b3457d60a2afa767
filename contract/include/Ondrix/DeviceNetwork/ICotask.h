#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::DeviceNetwork {

// A task running on a node, as its caller holds it.
struct ICotask : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("fd95f649-562a-4819-a816-26b76cd9d8d6");

    // slot 3: true once the task behind the cotask has ended.
    virtual int32_t isTaskFinished(InterfaceContract::Bool* finished) = 0;

protected:
    ~ICotask() = default;
};

} // namespace Ondrix::DeviceNetwork

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceNetwork::ICotask, Core> : Forwarder<DeviceNetwork::ICotask::Base, Core> {
    int32_t isTaskFinished(Bool* finished) override {
        return this->call([&](auto& impl) { impl.isTaskFinished(finished); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
