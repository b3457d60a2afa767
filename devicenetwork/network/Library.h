/*
 * Declares the root object through which a host creates networks, reads the version and sets the
 * log level and sniffer, and the version text itself.
 */
#pragma once

#include <Ondrix/DeviceNetwork/ILibrary.h>
#include <Ondrix/DeviceNetwork/ISnifferable.h>
#include <Ondrix/InterfaceContract/ObjectModel.h>

namespace Ondrix::DeviceNetwork {

// The root object of OndrixDeviceNetwork; it has no state of its own.
class Library : public InterfaceContract::InterfacedObject {
public:
    void createNetwork(InterfaceContract::ArrayIn<UsbDeviceId> ids, INetwork** network);
    void getVersion(InterfaceContract::ArrayOut<char> version);
    void setLogLevel(int32_t level);
    void setSniffer(Sniffer::ISniffer* sniffer);

    // Each entry is given this object, so both interfaces reach the same Library; the library's
    // export names ILibrary.
    InterfaceContract::Details::InterfaceEntry<ILibrary, Library> m_libraryEntry{this};
    InterfaceContract::Details::InterfaceEntry<Sniffer::ISnifferable, Library> m_snifferableEntry{this};
};

// "7.5.0"
inline constexpr const char* kDeviceNetworkVersion = "7.5.0";

} // namespace Ondrix::DeviceNetwork
