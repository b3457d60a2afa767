#pragma once
// The USB layer's own failures: runtime errors whose text names where they were raised, in the
// layout "Exception:\n\tfile: ...\n\tfunction: ...\n\tline: ...\n\tmessage: ...". The layer
// prints nothing; callers log the text.

#include <stdexcept>
#include <string>
#include <string_view>

namespace OndrixUsbLibrary {

std::string usbFailureText(std::string_view file, std::string_view function, int line,
                           std::string_view message);

// The message of a failure text, without the layout around it (the whole text when it has none).
std::string_view usbFailureMessage(std::string_view text);

// Throws the failure; `function` is the qualified name of the failing operation.
[[noreturn]] void throwUsbFailure(std::string_view file, std::string_view function, int line,
                                  std::string_view message);

} // namespace OndrixUsbLibrary

#define ONDRIX_USB_FAIL(function, message)                                                                   \
    ::OndrixUsbLibrary::throwUsbFailure(__FILE__, function, __LINE__, message)
