#include "transport/PhysicalDevice.h"

#include "logging/CallGuard.h"
#include "logging/Logging.h"
#include "nodes/DeviceBox.h"
#include "transport/HostUsbTransmitter.h"
#include "transport/Reaper.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace Ondrix::DeviceNetwork {

namespace {

// Devices whose teardown has not finished. Never destroyed: a teardown may end on the reaper
// while the process exits.
struct LiveDevices {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t count = 0;
};

LiveDevices& liveDevices() {
    static LiveDevices* live = new LiveDevices();
    return *live;
}

} // namespace

PhysicalDevice::PhysicalDevice(InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox)
    : m_syncBlender(std::move(deviceBox)), m_blender(std::make_unique<DeviceBlender>(m_syncBlender)) {
    LiveDevices& live = liveDevices();
    std::lock_guard<std::mutex> lock(live.mutex);
    ++live.count;
}

bool PhysicalDevice::waitUntilNoneLive(std::chrono::milliseconds timeout) {
    LiveDevices& live = liveDevices();
    std::unique_lock<std::mutex> lock(live.mutex);
    return live.changed.wait_for(lock, timeout, [&] { return live.count == 0; });
}

std::shared_ptr<PhysicalDevice>
PhysicalDevice::open(std::shared_ptr<OndrixUsbLibrary::UsbDevice> device,
                     InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                     OndrixUsbLibrary::AbstractUsbManager& manager) {
    std::shared_ptr<PhysicalDevice> physical(new PhysicalDevice(std::move(deviceBox)),
                                             &PhysicalDevice::release);
    // The streams of the device's addresses, made on its read thread, refer back to it.
    physical->m_syncBlender.setPhysicalDevice(physical);
    const std::string path = device->path();
    OndrixUsbLibrary::AbstractUsbManager* notify = &manager;
    physical->m_transmitter = std::make_unique<HostUsbTransmitter>(
        *physical->m_blender, std::move(device), [notify, path] { notify->postLinkFailure(path); });
    physical->m_blender->setDataListener(physical->m_transmitter.get());
    physical->m_transmitter->start();
    return physical;
}

PhysicalDevice::~PhysicalDevice() {
    deviceNetworkLogger().trace("destroyed PhysicalDevice");
    m_transmitter.reset();
    m_syncBlender.release();
    // Both threads are joined: nothing of this device runs any more.
    LiveDevices& live = liveDevices();
    {
        std::lock_guard<std::mutex> lock(live.mutex);
        --live.count;
    }
    live.changed.notify_all();
}

void PhysicalDevice::release(PhysicalDevice* device) {
    if (device->m_transmitter && device->m_transmitter->ownsCurrentThread()) {
        // The thread this runs on goes on after this call returns; the reaper joins it.
        Reaper::instance().post([device] { delete device; });
        return;
    }
    delete device;
}

std::string PhysicalDevice::path() const {
    return guardCall(
        callLog(
            [](const char* text) { deviceNetworkLogger().error("PhysicalDevice getPath. Error: {}", text); },
            [] { deviceNetworkLogger().error("PhysicalDevice getPath. Unknown Error"); }),
        std::string(), [&] { return m_transmitter->path(); });
}

bool PhysicalDevice::isRunning() const {
    return m_transmitter && m_transmitter->isRunning();
}

} // namespace Ondrix::DeviceNetwork
