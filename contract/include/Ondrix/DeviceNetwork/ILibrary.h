#pragma once

#include <Ondrix/DeviceNetwork/INetwork.h>
#include <Ondrix/DeviceNetwork/Types.h>
#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::DeviceNetwork {

// The root of OndrixDeviceNetwork: makes networks over lists of USB device ids.
struct ILibrary : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("36219fe8-3ad9-4b70-8c47-a032fe0b5c10");

    // slot 3: null in the out pointer when no network was made.
    virtual int32_t createNetwork(InterfaceContract::ArrayIn<UsbDeviceId> ids, INetwork** network) = 0;
    // slot 4
    virtual int32_t getVersion(InterfaceContract::ArrayOut<char> version) = 0;
    // slot 5: 0 trace .. 6 off.
    virtual int32_t setLogLevel(int32_t level) = 0;

protected:
    ~ILibrary() = default;
};

} // namespace Ondrix::DeviceNetwork

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceNetwork::ILibrary, Core> : Forwarder<DeviceNetwork::ILibrary::Base, Core> {
    int32_t createNetwork(ArrayIn<DeviceNetwork::UsbDeviceId> ids,
                          DeviceNetwork::INetwork** network) override {
        return this->call([&](auto& impl) { impl.createNetwork(ids, network); });
    }
    int32_t getVersion(ArrayOut<char> version) override {
        return this->call([&](auto& impl) { impl.getVersion(version); });
    }
    int32_t setLogLevel(int32_t level) override {
        return this->call([&](auto& impl) { impl.setLogLevel(level); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
