/*
 * Holds one USB manager for the whole process, made on demand from the backend named in the
 * environment or installed beforehand. Creation and installation share one mutex and one pointer,
 * so whichever comes first decides the manager for good.
 */
#include "usb/UsbManager.h"

#include "usb/Libusb/LibusbUsbManager.h"
#include "usb/Simulator/SimulatorUsbManager.h"
#include "usb/UsbDevice.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace OndrixUsbLibrary {

namespace {

struct ProcessManager {
    std::mutex mutex;
    AbstractUsbManager* manager = nullptr;
};

ProcessManager& processManager() {
    // Allocated and never deleted, so the mutex and the pointer remain usable while static
    // destructors run.
    static ProcessManager* shared = new ProcessManager();
    return *shared;
}

} // namespace

std::unique_ptr<AbstractUsbManager> makeUsbManager(const std::string& backend) {
    if (backend == "libusb")
        return std::make_unique<LibusbUsbManager>();
    if (backend == "simulator")
        return Simulator::SimulatorUsbManager::fromSettings();
    throw std::runtime_error("Unknown USB backend \"" + backend + "\" in ONDRIX_USB_BACKEND");
}

std::string UsbManager::backendName() {
    const char* value = std::getenv("ONDRIX_USB_BACKEND");
    return value && *value ? std::string(value) : std::string("libusb");
}

AbstractUsbManager& UsbManager::instance() {
    ProcessManager& shared = processManager();
    // Held through the creation as well, so threads racing for the first call get the same
    // manager. If makeUsbManager throws, the pointer stays null and the lock is released, which
    // lets the next call try again.
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (!shared.manager)
        shared.manager = makeUsbManager(backendName()).release();
    return *shared.manager;
}

// The seam's path-only constructor opens through the process-wide manager, so it lives here: the
// seam itself knows no backend.
UsbDevice::UsbDevice(const std::string& path) : UsbDevice(UsbManager::instance(), path) {}

bool UsbManager::install(std::unique_ptr<AbstractUsbManager> manager) {
    ProcessManager& shared = processManager();
    std::lock_guard<std::mutex> lock(shared.mutex);
    // A refused manager is still owned by the parameter and is destroyed with it.
    if (shared.manager || !manager)
        return false;
    shared.manager = manager.release();
    return true;
}

} // namespace OndrixUsbLibrary
