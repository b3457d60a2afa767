#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

namespace Ondrix::Bootloader::HostInterop {

// A device image taken apart: the firmware for the bootloader and the named files that are
// written as device properties afterwards.
struct IDeviceImageUnpacker : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("f073ce19-6f28-4acb-b30f-9684deaad667");

    // slot 3: fails when the image holds no firmware.
    virtual int32_t getFirmwareImage(InterfaceContract::ArrayOut<uint8_t> firmware) = 0;
    // slot 4
    virtual int32_t getFileName(uint32_t index, InterfaceContract::ArrayOut<char> name) = 0;
    // slot 5
    virtual int32_t getFileData(uint32_t index, InterfaceContract::ArrayOut<uint8_t> data) = 0;
    // slot 6
    virtual int32_t getFileCount(uint32_t* count) = 0;

protected:
    ~IDeviceImageUnpacker() = default;
};

} // namespace Ondrix::Bootloader::HostInterop

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<Bootloader::HostInterop::IDeviceImageUnpacker, Core>
    : Forwarder<Bootloader::HostInterop::IDeviceImageUnpacker::Base, Core> {
    int32_t getFirmwareImage(ArrayOut<uint8_t> firmware) override {
        return this->call([&](auto& impl) { impl.getFirmwareImage(firmware); });
    }
    int32_t getFileName(uint32_t index, ArrayOut<char> name) override {
        return this->call([&](auto& impl) { impl.getFileName(index, name); });
    }
    int32_t getFileData(uint32_t index, ArrayOut<uint8_t> data) override {
        return this->call([&](auto& impl) { impl.getFileData(index, data); });
    }
    int32_t getFileCount(uint32_t* count) override {
        return this->call([&](auto& impl) { impl.getFileCount(count); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
