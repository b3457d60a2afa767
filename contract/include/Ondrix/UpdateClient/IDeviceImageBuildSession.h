#pragma once

#include <Ondrix/InterfaceContract/IInterface.h>
#include <Ondrix/InterfaceContract/Marshalling.h>

#include <cstddef>
#include <cstdint>

namespace Ondrix::UpdateClient {

enum class DeviceImageBuildResult : int32_t {
    InProgress = 0,
    Failed = 1,
    Succeeded = 2,
};

// Written by IDeviceImageBuildSession::getStatus into the caller's memory.
struct DeviceImageBuildStatus {
    DeviceImageBuildResult result;
    float progress; // 0.0 to 1.0; 0.0 when the server gave none or an out-of-range value
};
static_assert(sizeof(DeviceImageBuildStatus) == 8, "DeviceImageBuildStatus crosses as 8 bytes");
static_assert(offsetof(DeviceImageBuildStatus, progress) == 4, "progress sits at offset 4");

// One image build on an update server. Every call is one request to the server.
struct IDeviceImageBuildSession : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("678428a2-07c4-4737-b246-ecec7531dac9");

    // slot 3: on failure neither output is touched.
    virtual int32_t getStatus(InterfaceContract::ArrayOut<char> description,
                              DeviceImageBuildStatus* status) = 0;
    // slot 4
    virtual int32_t getDeviceImage(InterfaceContract::ArrayOut<uint8_t> image) = 0;

protected:
    ~IDeviceImageBuildSession() = default;
};

} // namespace Ondrix::UpdateClient

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<UpdateClient::IDeviceImageBuildSession, Core>
    : Forwarder<UpdateClient::IDeviceImageBuildSession::Base, Core> {
    int32_t getStatus(ArrayOut<char> description, UpdateClient::DeviceImageBuildStatus* status) override {
        return this->call([&](auto& impl) { impl.getStatus(description, status); });
    }
    int32_t getDeviceImage(ArrayOut<uint8_t> image) override {
        return this->call([&](auto& impl) { impl.getDeviceImage(image); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
