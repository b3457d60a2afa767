/*
 * Keeps a map from generated paths to simulated devices and lets devices join, leave and return
 * under new paths. Attaching, detaching and coming back go through add and detach, which change
 * the map under m_mutex and post the change once the lock is released. A second list of weak
 * pointers remembers attached devices that are currently out of the map, so the destructor can
 * reach them too. Lookups hand out shared pointers, so a device found by one thread survives its
 * removal by another.
 */
#include "usb/Simulator/SimulatorUsbManager.h"

#include "usb/UsbFailure.h"

namespace OndrixUsbLibrary::Simulator {

SimulatorUsbManager::~SimulatorUsbManager() {
    // Done here and not left to the base destructor: by then the map, the mutex and this class's
    // overrides would already be gone.
    stopListeningForDestruction();
    std::vector<std::shared_ptr<SimulatedDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Locking the weak pointers gives references that outlast the mutex; devices that no
        // longer exist are skipped.
        for (const auto& hosted : m_hosted)
            if (auto device = hosted.lock())
                devices.push_back(std::move(device));
    }
    // Outside the lock: a reboot step in progress holds the device's host lock and needs ours.
    for (const auto& device : devices)
        device->setHost(nullptr);
    // A second pass, so every device has lost its host before the first one is unplugged.
    for (const auto& device : devices)
        device->unplug();
}

std::unique_ptr<SimulatorUsbManager> SimulatorUsbManager::fromSettings() {
    auto manager = std::make_unique<SimulatorUsbManager>();
    for (const DeviceConfig& config : simulatorConfigFromSettings())
        manager->attach(config);
    return manager;
}

std::string SimulatorUsbManager::add(std::shared_ptr<SimulatedDevice> device) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Numbered under the lock, so two threads cannot draw the same path. The first device gets
        // "sim:1", the next "sim:2", whether or not "sim:1" is still attached.
        path = "sim:" + std::to_string(m_nextPath++);
        m_devices[path] = std::move(device);
    }
    // Posted after the lock ends, because m_mutex is not recursive and getDevices takes it. The
    // device is already in the map, so a listing made in response includes it.
    postDevicesChanged();
    return path;
}

std::string SimulatorUsbManager::attach(const DeviceConfig& config) {
    auto device = std::make_shared<SimulatedDevice>(config);
    // The host is set before add publishes the path, so nobody can open a device that does not
    // know its host yet.
    device->setHost(this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hosted.push_back(device);
    }
    return add(std::move(device));
}

// The device knows no path, so it is searched for by address. If it is not in the map, for example
// because detach came first, it is just unplugged and no change is posted. The search's lock must
// end before detach, which takes the same mutex.
void SimulatorUsbManager::leave(SimulatedDevice& device) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [at, attached] : m_devices)
            if (attached.get() == &device)
                path = at;
    }
    if (path.empty())
        device.unplug();
    else
        detach(path);
}

// Plugged in before it gets a path, so whoever finds the path finds a device that is back on the
// bus. Its entry in m_hosted dates from attach and is not added again.
void SimulatorUsbManager::comeBack(const std::shared_ptr<SimulatedDevice>& device) {
    device->plugIn();
    add(device);
}

void SimulatorUsbManager::detach(const std::string& path) {
    std::shared_ptr<SimulatedDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_devices.find(path);
        // An unknown or already detached path is ignored and posts nothing.
        if (it == m_devices.end())
            return;
        // This reference keeps the device alive between its removal from the map and unplug, which
        // runs without the lock.
        device = it->second;
        m_devices.erase(it);
    }
    device->unplug();
    postDevicesChanged();
}

std::string SimulatorUsbManager::reattach(const std::string& path) {
    // Held across detach, which may drop the map's last reference. With one device ever attached,
    // reattach("sim:1") answers "sim:2".
    std::shared_ptr<SimulatedDevice> device = this->device(path);
    if (!device)
        ONDRIX_USB_FAIL("OndrixUsbLibrary::Simulator::SimulatorUsbManager::reattach",
                        " Open device error: " + path + " not found.");
    detach(path);
    device->plugIn();
    return add(device);
}

std::shared_ptr<SimulatedDevice> SimulatorUsbManager::device(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_devices.find(path);
    return it == m_devices.end() ? nullptr : it->second;
}

// Paths come in the map's string order, not in order of arrival: "sim:10" stands before "sim:2".
std::vector<std::string> SimulatorUsbManager::paths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> all;
    for (const auto& entry : m_devices)
        all.push_back(entry.first);
    return all;
}

std::vector<std::string> SimulatorUsbManager::getDevices(std::optional<uint16_t> vendorId,
                                                         std::optional<uint16_t> productId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> found;
    for (const auto& [path, device] : m_devices) {
        // Every simulated device is of the vendor-specific class, so a missing id lists them all.
        if (vendorId && productId &&
            (device->config().vendorId != *vendorId || device->productId() != *productId))
            continue;
        found.push_back(path);
    }
    return found;
}

std::unique_ptr<UsbDeviceImpl> SimulatorUsbManager::openDevice(const std::string& path) {
    // device() has released the mutex when it returns, so open runs without it, on a device that
    // this reference keeps alive.
    std::shared_ptr<SimulatedDevice> found = device(path);
    if (!found)
        ONDRIX_USB_FAIL("OndrixUsbLibrary::Simulator::SimulatorUsbManager::openDevice",
                        " Open device error: " + path + " not found.");
    return found->open();
}

} // namespace OndrixUsbLibrary::Simulator
