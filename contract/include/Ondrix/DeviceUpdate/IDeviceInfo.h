/*
 * Lets a caller read a node's identity as texts across a library boundary. A getter returns a
 * result code and delivers its text through the caller's ArrayOut sink. The Forwarder
 * specialisation supplies the overrides: they pass the sink on to the implementation's method of
 * the same name inside call(), which turns an exception into a result code. IInterface takes slots
 * 0 to 2, so declaration order fixes the getters at slots 3 to 8 and must not change.
 */
#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::DeviceUpdate {

// The identity of one node: six texts read once when the object was made.
struct IDeviceInfo : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("3439e2fa-f640-42e5-9f01-e0ced73637d1");

    // slot 3
    virtual int32_t getHardwareName(InterfaceContract::ArrayOut<char> text) = 0;
    // slot 4
    virtual int32_t getHardwareVersion(InterfaceContract::ArrayOut<char> text) = 0;
    // slot 5
    virtual int32_t getFirmwareName(InterfaceContract::ArrayOut<char> text) = 0;
    // slot 6
    virtual int32_t getFirmwareVersion(InterfaceContract::ArrayOut<char> text) = 0;
    // slot 7
    virtual int32_t getImageVersion(InterfaceContract::ArrayOut<char> text) = 0;
    // slot 8
    virtual int32_t getSerialNumber(InterfaceContract::ArrayOut<char> text) = 0;

protected:
    // Protected and non-virtual, so nobody can delete through an interface pointer and the table
    // gains no destructor entries; objects end through release().
    ~IDeviceInfo() = default;
};

} // namespace Ondrix::DeviceUpdate

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceUpdate::IDeviceInfo, Core> : Forwarder<DeviceUpdate::IDeviceInfo::Base, Core> {
    // The sink refers to the caller's own storage, which must outlive the call. With writeOut, a
    // 5-character text means resize(context, 5) and then 5 bytes copied, without a terminator.
    int32_t getHardwareName(ArrayOut<char> text) override {
        return this->call([&](auto& impl) { impl.getHardwareName(text); });
    }
    int32_t getHardwareVersion(ArrayOut<char> text) override {
        return this->call([&](auto& impl) { impl.getHardwareVersion(text); });
    }
    int32_t getFirmwareName(ArrayOut<char> text) override {
        return this->call([&](auto& impl) { impl.getFirmwareName(text); });
    }
    int32_t getFirmwareVersion(ArrayOut<char> text) override {
        return this->call([&](auto& impl) { impl.getFirmwareVersion(text); });
    }
    int32_t getImageVersion(ArrayOut<char> text) override {
        return this->call([&](auto& impl) { impl.getImageVersion(text); });
    }
    int32_t getSerialNumber(ArrayOut<char> text) override {
        return this->call([&](auto& impl) { impl.getSerialNumber(text); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
