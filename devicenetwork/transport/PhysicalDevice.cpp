#include "transport/PhysicalDevice.h"

#include "logging/Logging.h"
#include "nodes/DeviceBox.h"
#include "transport/HostUsbTransmitter.h"
#include "transport/Reaper.h"

namespace Ondrix::DeviceNetwork {

PhysicalDevice::PhysicalDevice(std::shared_ptr<OndrixUsbLibrary::UsbDevice> device,
                               InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                               OndrixUsbLibrary::AbstractUsbManager& manager)
    : m_syncBlender(std::move(deviceBox), this), m_blender(std::make_unique<DeviceBlender>(m_syncBlender)) {
    const std::string path = device->path();
    OndrixUsbLibrary::AbstractUsbManager* notify = &manager;
    m_transmitter = std::make_unique<HostUsbTransmitter>(*m_blender, std::move(device),
                                                         [notify, path] { notify->postLinkFailure(path); });
    m_blender->setDataListener(m_transmitter.get());
    m_transmitter->start();
}

PhysicalDevice::~PhysicalDevice() {
    deviceNetworkLogger().trace("destroyed PhysicalDevice");
    m_transmitter.reset();
    m_syncBlender.release();
}

void PhysicalDevice::destroy() {
    if (m_transmitter && m_transmitter->ownsCurrentThread()) {
        // The thread this runs on goes on after this call returns; the reaper joins it.
        Reaper::instance().post([this] { delete this; });
        return;
    }
    delete this;
}

std::string PhysicalDevice::path() const {
    try {
        return m_transmitter->path();
    } catch (const std::exception& e) {
        deviceNetworkLogger().error("PhysicalDevice getPath. Error: {}", e.what());
    } catch (...) {
        deviceNetworkLogger().error("PhysicalDevice getPath. Unknown Error");
    }
    return {};
}

bool PhysicalDevice::isRunning() const {
    return m_transmitter && m_transmitter->isRunning();
}

} // namespace Ondrix::DeviceNetwork
