/*
 * Puts the root object's calls on top of the network, logging and sniffer code, checking and
 * converting the caller's pointers and arrays on the way.
 */
#include "network/Library.h"

#include "logging/Logging.h"
#include "network/Network.h"
#include "transport/SnifferSlot.h"
#include "usb/UsbManager.h"

#include <Ondrix/InterfaceContract/OutPointer.h>

#include <cstring>

namespace Ondrix::DeviceNetwork {

void Library::createNetwork(InterfaceContract::ArrayIn<UsbDeviceId> ids, INetwork** network) {
    InterfaceContract::requireOutPointer(network);
    const std::vector<UsbDeviceId> list = InterfaceContract::toVector(ids);
    InterfaceContract::InterfacePtr<INetwork> made;
    try {
        // instance() is called inside the try because it may throw before createNetworkImpl
        // starts; that function logs its own creation failures and answers an empty pointer.
        made = createNetworkImpl(list, OndrixUsbLibrary::UsbManager::instance());
    } catch (const std::exception& e) {
        // The USB manager could not be made (an unknown backend, a bad simulator configuration).
        deviceNetworkLogger().critical("Create network failed; Error {}", e.what());
    }
    InterfaceContract::handOut(network, std::move(made));
}

void Library::getVersion(InterfaceContract::ArrayOut<char> version) {
    // Writes 5 characters for "7.5.0"; strlen leaves the terminator out of the count.
    InterfaceContract::writeOut(version, kDeviceNetworkVersion, std::strlen(kDeviceNetworkVersion));
}

void Library::setLogLevel(int32_t level) {
    setLogLevelImpl(level);
}

void Library::setSniffer(Sniffer::ISniffer* sniffer) {
    SnifferSlot::instance().set(InterfaceContract::InterfacePtr<Sniffer::ISniffer>::adopt(sniffer));
}

} // namespace Ondrix::DeviceNetwork
