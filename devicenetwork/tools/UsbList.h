#pragma once
// ondrix-usb-list: the attached USB devices of the tracking system's vendor, with their
// interfaces, bulk endpoints, whether this user may open them, and on request the nodes behind
// them.

#include <iosfwd>
#include <string>
#include <vector>

namespace OndrixUsbLibrary {

class LibusbUsbManager;

// Runs the listing with the program's arguments (without the program name); answers the exit
// code: 0 listed (none found included), 2 bad arguments. With --tree, a network over `manager`
// opens the devices it may and lists their nodes; it is gone, devices closed, on return.
int runUsbList(LibusbUsbManager& manager, const std::vector<std::string>& arguments, std::ostream& out,
               std::ostream& err);

// The same over the backend that ONDRIX_USB_BACKEND names, as the device network library chooses
// it: "libusb" (the default) or "simulator" (the devices of ONDRIX_SIMULATOR_CONFIG, or the
// default simulated device; all of the vendor-specific class and open to anyone). Throws for an
// unknown backend.
int runUsbListOverConfiguredBackend(const std::vector<std::string>& arguments, std::ostream& out,
                                    std::ostream& err);

} // namespace OndrixUsbLibrary
