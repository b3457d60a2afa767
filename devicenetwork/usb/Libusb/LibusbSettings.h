#pragma once
// Time limits of the libusb backend, named so that tests can shorten them.

#include <chrono>

namespace OndrixUsbLibrary {

struct LibusbSettings {
    // Longest the event thread sleeps in libusb before it looks at its stop flag again. Stopping
    // interrupts the wait, and completions and hot-plug events end it too, so this only bounds a
    // missed wake-up; it is long because the manager lives as long as the process, and an idle
    // program should not wake for it.
    std::chrono::milliseconds eventWait{60000};
    // The pause before the event thread tries again after libusb failed its wait (which would
    // otherwise spin).
    std::chrono::milliseconds eventRetryPause{500};
    // How often the attached devices are compared when libusb cannot report arrivals and
    // removals itself.
    std::chrono::milliseconds pollInterval{1000};
    // A bulk write that the device has not taken by then fails (teardown waits for the write in
    // progress, so this also bounds how long releasing a device can take).
    std::chrono::milliseconds writeTimeout{2000};
    std::chrono::milliseconds controlTimeout{1000};
    // Longest close waits for cancelled transfers to come back. libusb always returns them; if it
    // did not, their memory and the device handle are left allocated rather than freed under it.
    std::chrono::milliseconds closeTimeout{2000};
};

} // namespace OndrixUsbLibrary
