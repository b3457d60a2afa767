#pragma once
// Settings of the USB layer that every backend and the program share.

#include <cstdint>
#include <optional>
#include <string_view>

namespace OndrixUsbLibrary {

// The vendor id of the tracking devices when ONDRIX_USB_VENDOR_ID is unset: a placeholder that
// no real device of ours carries; set the setting to the devices' own id.
constexpr uint16_t kDefaultUsbVendorId = 0xFFFE;

// ONDRIX_USB_VENDOR_ID as hexadecimal ("1d6b" or "0x1D6B"); the default when it is unset, and
// also when it is not a 16-bit hexadecimal number.
uint16_t usbVendorId();

// Parses a 16-bit hexadecimal id ("0x" prefix optional); empty for anything else.
std::optional<uint16_t> parseUsbId(std::string_view text);

} // namespace OndrixUsbLibrary
