#pragma once

#include <Ondrix/DeviceNetwork/Types.h>
#include <Ondrix/InterfaceContract/IInterface.h>

namespace Ondrix::DeviceNetwork::Interop {

// Takes the packets of a task: given by a caller to receive the device's packets, and handed back
// by the network to send packets to the device.
struct IDataReceiver : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("d86ef57e-603e-4d3d-9ffe-b145abd9c0aa");

    // slot 3: the packet's data is valid only during the call.
    virtual int32_t receivePacket(Packet packet) = 0;

protected:
    ~IDataReceiver() = default;
};

} // namespace Ondrix::DeviceNetwork::Interop

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceNetwork::Interop::IDataReceiver, Core>
    : Forwarder<DeviceNetwork::Interop::IDataReceiver::Base, Core> {
    int32_t receivePacket(DeviceNetwork::Interop::Packet packet) override {
        return this->call([&](auto& impl) { impl.receivePacket(packet); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
