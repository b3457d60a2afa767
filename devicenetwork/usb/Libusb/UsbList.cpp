/*
 * Reads the whole command line first, so a bad argument ends the run before the manager is asked
 * for anything. It then walks the manager's snapshot of attached devices and, for those the vendor
 * filter lets through, prints the ids with the result of a trial open, then the interfaces and
 * endpoints. The description is read without opening, so a device this user may not open can still
 * show its interfaces.
 */
#include "UsbList.h"

#include "LibusbUsbManager.h"
#include "UsbFailure.h"
#include "UsbSettings.h"

#include <cstdio>
#include <ostream>

namespace OndrixUsbLibrary {

namespace {

constexpr const char* kUsage =
    "usage: ondrix-usb-list [--vendor <hex id>] [--all]\n"
    "Lists the attached USB devices of the tracking devices' vendor (ONDRIX_USB_VENDOR_ID), their\n"
    "interfaces and bulk endpoints, and whether this user may open them.\n"
    "  --vendor <hex id>  another vendor id\n"
    "  --all              every attached device\n";

// Pads with zeros to at least that many digits and never shortens a larger value: 0x5 with two
// digits gives "05", 0x123 gives "123".
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

void writeEndpoints(std::ostream& out, const char* direction, const std::vector<UsbEndpointInfo>& endpoints) {
    for (const UsbEndpointInfo& endpoint : endpoints) {
        // Puts the direction back into bit 7, as USB endpoint descriptors carry it: number 1
        // prints as 0x81 for in and 0x01 for out.
        const unsigned address = endpointNumber(endpoint.key) | (isInEndpoint(endpoint.key) ? 0x80u : 0u);
        out << "    bulk " << direction << " endpoint 0x" << hex(address, 2) << " (key 0x"
            << hex(endpoint.key, 2) << "), max packet " << endpoint.maxPacketSize << "\n";
    }
}

} // namespace

int runUsbList(LibusbUsbManager& manager, const std::vector<std::string>& arguments, std::ostream& out,
               std::ostream& err) {
    uint16_t vendorId = usbVendorId();
    bool all = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--all") {
            all = true;
        } else if (argument == "--vendor") {
            // The index moves on only when a value follows, so a trailing --vendor takes the same
            // error path as an id that does not parse.
            const auto parsed = i + 1 < arguments.size() ? parseUsbId(arguments[++i]) : std::nullopt;
            if (!parsed) {
                err << "ondrix-usb-list: --vendor needs a 16-bit hexadecimal id\n" << kUsage;
                return 2;
            }
            vendorId = *parsed;
        } else if (argument == "--help" || argument == "-h") {
            out << kUsage;
            return 0;
        } else {
            err << "ondrix-usb-list: unknown argument: " << argument << "\n" << kUsage;
            return 2;
        }
    }

    int listed = 0;
    for (const LibusbUsbManager::AttachedDevice& device : manager.attachedDevices()) {
        // With --all the vendor id is not looked at, even when --vendor was given too.
        if (!all && device.vendorId != vendorId)
            continue;
        ++listed;
        const std::string access = manager.probeAccess(device.path);
        out << device.path << "  vendor " << hex(device.vendorId, 4) << " product "
            << hex(device.productId, 4) << (device.vendorSpecific ? "  vendor-specific" : "") << "  access: "
            << (access.empty() ? "yes" : "no (" + std::string(usbFailureMessage(access)) + ")") << "\n";
        // Caught for each device on its own: one that was unplugged since the snapshot, or has a
        // refused endpoint, gets a line saying so and the listing goes on.
        try {
            for (const UsbInterfaceInfo& interface : manager.describeDevice(device.path)) {
                out << "  interface " << int(interface.interfaceNumber) << ", class "
                    << hex(interface.classCode, 2) << ", subclass " << hex(interface.subclassCode, 2) << "\n";
                writeEndpoints(out, "in ", interface.bulkIn);
                writeEndpoints(out, "out", interface.bulkOut);
            }
        } catch (const std::exception& e) {
            out << "  cannot be used: " << usbFailureMessage(e.what()) << "\n";
        }
    }
    if (listed == 0) {
        if (all)
            out << "No USB device is attached.\n";
        else
            out << "No USB device with vendor id " << hex(vendorId, 4)
                << " is attached (set ONDRIX_USB_VENDOR_ID or use --vendor).\n";
    }
    return 0;
}

} // namespace OndrixUsbLibrary
