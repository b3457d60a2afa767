#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::DeviceNetwork::Sniffer {

// Implemented by an outside tool to see every USB transfer of every device of the library. The
// library never queries it for this id; the id lets implementations expose it.
struct ISniffer : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("5d0c2b8e-6f1a-4e3b-9a27-c41e8d7f3b65");

    // slot 3: a device's transmitter was set up; indices run 1, 2, 3 ... over the process.
    virtual int32_t onDeviceAdded(InterfaceContract::ArrayIn<char> path, uint32_t deviceIndex) = 0;
    // slot 4
    virtual int32_t onDeviceRemoved(uint32_t deviceIndex) = 0;
    // slot 5: after each completed read the device's read thread processes.
    virtual int32_t onRxBytes(uint32_t deviceIndex, const uint8_t* bytes, uint32_t count) = 0;
    // slot 6: after each write, the first zero-length one included.
    virtual int32_t onTxBytes(uint32_t deviceIndex, const uint8_t* bytes, uint32_t count) = 0;

protected:
    ~ISniffer() = default;
};

} // namespace Ondrix::DeviceNetwork::Sniffer

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceNetwork::Sniffer::ISniffer, Core>
    : Forwarder<DeviceNetwork::Sniffer::ISniffer::Base, Core> {
    int32_t onDeviceAdded(ArrayIn<char> path, uint32_t deviceIndex) override {
        return this->call([&](auto& impl) { impl.onDeviceAdded(path, deviceIndex); });
    }
    int32_t onDeviceRemoved(uint32_t deviceIndex) override {
        return this->call([&](auto& impl) { impl.onDeviceRemoved(deviceIndex); });
    }
    int32_t onRxBytes(uint32_t deviceIndex, const uint8_t* bytes, uint32_t count) override {
        return this->call([&](auto& impl) { impl.onRxBytes(deviceIndex, bytes, count); });
    }
    int32_t onTxBytes(uint32_t deviceIndex, const uint8_t* bytes, uint32_t count) override {
        return this->call([&](auto& impl) { impl.onTxBytes(deviceIndex, bytes, count); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
