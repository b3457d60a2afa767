/*
 * Reports how a running firmware update stands. The caller asks through getStatus, which fills a
 * state and a progress value in the caller's own struct, so nothing has to be freed afterwards.
 */
#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>

#include <cstddef>
#include <cstdint>

namespace Ondrix::DeviceUpdate {

// The numbers themselves cross the boundary, so existing values must keep their meaning.
enum class DeviceUpdateState : int32_t {
    Running = 0,
    Failed = 1,
    Done = 2,
};

// Written by IDeviceUpdateSession::getStatus into the caller's memory.
struct DeviceUpdateStatus {
    DeviceUpdateState state;
    double progress; // 0.0 to 1.0
};
// 4 bytes of state, 4 of padding to align the double, and 8 of progress make 16; both sides must
// agree on this layout.
static_assert(sizeof(DeviceUpdateStatus) == 16, "DeviceUpdateStatus crosses as 16 bytes");
static_assert(offsetof(DeviceUpdateStatus, progress) == 8, "progress sits at offset 8");

// One firmware update in progress.
struct IDeviceUpdateSession : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("38c05c60-d19d-465c-bb6a-83c666235d3f");

    // slot 3
    virtual int32_t getStatus(DeviceUpdateStatus* status) = 0;

protected:
    ~IDeviceUpdateSession() = default;
};

} // namespace Ondrix::DeviceUpdate

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceUpdate::IDeviceUpdateSession, Core>
    : Forwarder<DeviceUpdate::IDeviceUpdateSession::Base, Core> {
    int32_t getStatus(DeviceUpdate::DeviceUpdateStatus* status) override {
        return this->call([&](auto& impl) { impl.getStatus(status); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
