/*
 * Formats, takes apart and throws the USB layer's failures, leaving the text layout to the shared
 * failure functions and shortening the source path first.
 */
#include "usb/UsbFailure.h"

#include "Failure/FailureText.h"

namespace OndrixUsbLibrary {

namespace {

// The path from the layer's own folder on ("usb/UsbDevice.cpp"), not the build machine's.
std::string_view sourcePath(std::string_view file) {
    const std::string_view root = "devicenetwork/";
    // The last match counts: "/devicenetwork/build/devicenetwork/usb/UsbDevice.cpp" becomes
    // "usb/UsbDevice.cpp". A path without the folder stays whole.
    const std::size_t at = file.rfind(root);
    return at == std::string_view::npos ? file : file.substr(at + root.size());
}

} // namespace

std::string usbFailureText(std::string_view file, std::string_view function, int line,
                           std::string_view message) {
    return OndrixFramework::failureText(sourcePath(file), function, line, message);
}

std::string_view usbFailureMessage(std::string_view text) {
    return OndrixFramework::failureMessage(text);
}

void throwUsbFailure(std::string_view file, std::string_view function, int line, std::string_view message) {
    throw std::runtime_error(usbFailureText(file, function, line, message));
}

} // namespace OndrixUsbLibrary
