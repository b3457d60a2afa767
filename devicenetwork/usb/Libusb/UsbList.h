#pragma once
// ondrix-usb-list: the attached USB devices of the tracking system's vendor, with their
// interfaces, bulk endpoints, and whether this user may open them.

#include <iosfwd>
#include <string>
#include <vector>

namespace OndrixUsbLibrary {

class LibusbUsbManager;

// Runs the listing with the program's arguments (without the program name); answers the exit
// code: 0 listed (none found included), 2 bad arguments.
int runUsbList(LibusbUsbManager& manager, const std::vector<std::string>& arguments, std::ostream& out,
               std::ostream& err);

} // namespace OndrixUsbLibrary
