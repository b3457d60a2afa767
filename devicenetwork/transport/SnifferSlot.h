#pragma once

#include <Ondrix/DeviceNetwork/ISniffer.h>
#include <Ondrix/InterfaceContract/InterfacePtr.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Ondrix::DeviceNetwork {

// The process-wide traffic sniffer a caller may hand in, and the device counter that gives every
// transmitter of the process its index (1, 2, 3 ..., whether or not a sniffer is set). Created at
// first use and never destroyed, so the sniffer it holds at exit is not released.
class SnifferSlot {
public:
    static SnifferSlot& instance();

    void set(InterfaceContract::InterfacePtr<Sniffer::ISniffer> sniffer);
    // A counted reference for one call, so a sniffer replaced meanwhile stays alive until the call
    // returns.
    InterfaceContract::InterfacePtr<Sniffer::ISniffer> get() const;
    uint32_t nextDeviceIndex() { return m_deviceCounter.fetch_add(1) + 1; }

private:
    mutable std::mutex m_mutex;
    InterfaceContract::InterfacePtr<Sniffer::ISniffer> m_sniffer;
    std::atomic<uint32_t> m_deviceCounter{0};
};

} // namespace Ondrix::DeviceNetwork
