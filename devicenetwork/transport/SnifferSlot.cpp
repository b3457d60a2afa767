#include "transport/SnifferSlot.h"

namespace Ondrix::DeviceNetwork {

SnifferSlot& SnifferSlot::instance() {
    static SnifferSlot* slot = new SnifferSlot();
    return *slot;
}

void SnifferSlot::set(InterfaceContract::InterfacePtr<Sniffer::ISniffer> sniffer) {
    InterfaceContract::InterfacePtr<Sniffer::ISniffer> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = std::move(m_sniffer);
        m_sniffer = std::move(sniffer);
    }
    // The old one is released with no lock held: its release may call back into the library.
}

InterfaceContract::InterfacePtr<Sniffer::ISniffer> SnifferSlot::get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sniffer;
}

} // namespace Ondrix::DeviceNetwork
