#pragma once

#include <Ondrix/DeviceNetwork/Types.h>
#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::DeviceNetwork {

// A blocking packet exchange with a task started by INetwork::nodeStartSynchronousTask. Releasing
// the last reference ends the task. The data of the packets that read and tryRead answer stay
// valid until the next read or tryRead.
struct ISynchronousConnection : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("af7402e8-2a23-442b-8230-d41f55ef5dc0");

    // slot 3: waits until packets arrive or the task has ended; answers every packet received
    // since the last read, none once the task has ended and nothing is left.
    virtual int32_t read(InterfaceContract::ArrayOut<Interop::Packet> packets) = 0;
    // slot 4: never waits; finished is true only when the task has ended and no packet is left.
    virtual int32_t tryRead(InterfaceContract::Bool* finished,
                            InterfaceContract::ArrayOut<Interop::Packet> packets) = 0;
    // slot 5: written is true when the packet was handed to the task.
    virtual int32_t write(Interop::Packet packet, InterfaceContract::Bool* written) = 0;

protected:
    ~ISynchronousConnection() = default;
};

} // namespace Ondrix::DeviceNetwork

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceNetwork::ISynchronousConnection, Core>
    : Forwarder<DeviceNetwork::ISynchronousConnection::Base, Core> {
    int32_t read(ArrayOut<DeviceNetwork::Interop::Packet> packets) override {
        return this->call([&](auto& impl) { impl.read(packets); });
    }
    int32_t tryRead(Bool* finished, ArrayOut<DeviceNetwork::Interop::Packet> packets) override {
        return this->call([&](auto& impl) { impl.tryRead(finished, packets); });
    }
    int32_t write(DeviceNetwork::Interop::Packet packet, Bool* written) override {
        return this->call([&](auto& impl) { impl.write(packet, written); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
