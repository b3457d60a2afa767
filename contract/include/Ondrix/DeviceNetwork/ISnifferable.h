#pragma once

#include <Ondrix/DeviceNetwork/ISniffer.h>
#include <Ondrix/InterfaceContract/IInterface.h>

namespace Ondrix::DeviceNetwork::Sniffer {

// Offered by the device network library's root: hands in the process-wide traffic sniffer.
struct ISnifferable : InterfaceContract::IInterface {
    using Base = InterfaceContract::IInterface;
    static constexpr InterfaceContract::InterfaceId iid =
        InterfaceContract::InterfaceId::parse("b6e88b77-ab34-4af2-b280-b109c31673a1");

    // slot 3: one reference handed over (or null); the sniffer held before is released.
    virtual int32_t setSniffer(ISniffer* sniffer) = 0;

protected:
    ~ISnifferable() = default;
};

} // namespace Ondrix::DeviceNetwork::Sniffer

namespace Ondrix::InterfaceContract::Details {
template <class Core>
struct Forwarder<DeviceNetwork::Sniffer::ISnifferable, Core>
    : Forwarder<DeviceNetwork::Sniffer::ISnifferable::Base, Core> {
    int32_t setSniffer(DeviceNetwork::Sniffer::ISniffer* sniffer) override {
        return this->call([&](auto& impl) { impl.setSniffer(sniffer); });
    }
};
} // namespace Ondrix::InterfaceContract::Details
