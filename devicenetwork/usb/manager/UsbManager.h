#pragma once

#include "usb/AbstractUsbManager.h"

#include <memory>
#include <string>

namespace OndrixUsbLibrary {

// The process-wide USB manager. Its backend is chosen once, at the first instance(), from the
// setting ONDRIX_USB_BACKEND: "libusb" (the default) or "simulator".
class UsbManager {
public:
    // Created on first use and never destroyed: networks released from static destructors at exit
    // must still find it. Throws (and is tried again at the next call) when the setting names an
    // unknown backend or the backend cannot start.
    static AbstractUsbManager& instance();

    // Test hook: makes `manager` the process-wide manager. Only before the first instance();
    // answers false (and keeps the manager it was given from being used) afterwards.
    static bool install(std::unique_ptr<AbstractUsbManager> manager);

    // The backend that ONDRIX_USB_BACKEND names, or "libusb" when it is unset or empty.
    static std::string backendName();
};

// Makes the manager of a named backend; throws for a name that is no backend.
std::unique_ptr<AbstractUsbManager> makeUsbManager(const std::string& backend);

} // namespace OndrixUsbLibrary
