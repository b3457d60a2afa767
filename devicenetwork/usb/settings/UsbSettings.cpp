/*
 * Reads the vendor id from the environment on each call and parses it as hexadecimal, falling back
 * to the default when it is unset or malformed.
 */
#include "usb/UsbSettings.h"

#include <Ondrix/InterfaceContract/HexDigit.h>

#include <cstdlib>

namespace OndrixUsbLibrary {

std::optional<uint16_t> parseUsbId(std::string_view text) {
    // "0x" alone keeps its prefix and is then rejected at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    // Four digits at most keep the value within 16 bits: "1d6b" runs through 1, 29 and 470 to
    // 7531.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    uint16_t value = 0;
    for (const char c : text) {
        const int digit = Ondrix::InterfaceContract::hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = static_cast<uint16_t>(value * 16 + digit);
    }
    return value;
}

uint16_t usbVendorId() {
    const char* value = std::getenv("ONDRIX_USB_VENDOR_ID");
    if (!value)
        return kDefaultUsbVendorId;
    return parseUsbId(value).value_or(kDefaultUsbVendorId);
}

} // namespace OndrixUsbLibrary
