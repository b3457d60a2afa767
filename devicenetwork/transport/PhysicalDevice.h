#pragma once

#include "AbstractUsbManager.h"
#include "UsbDevice.h"
#include "link/InDeviceBlender.h"
#include "nodes/HostSyncBlender.h"

#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <memory>
#include <string>

namespace Ondrix::DeviceNetwork {

class DeviceBox;
class HostUsbTransmitter;

// One opened USB device of a network: the stream maker of its addresses, its address table and
// outgoing queues, and its transmitter with the two device threads.
class PhysicalDevice : public InterfaceContract::InterfacedObject {
public:
    // Starts the device; throws (having undone what it did) when it cannot. A link failure asks
    // the manager to tell its observers, so that the rescan drops and reopens the device.
    PhysicalDevice(std::shared_ptr<OndrixUsbLibrary::UsbDevice> device,
                   InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                   OndrixUsbLibrary::AbstractUsbManager& manager);
    ~PhysicalDevice() override;

    // The last reference released on one of the device's own threads (a task that ends there):
    // the teardown, which joins both threads, runs on the library's reaper instead.
    void destroy() override;

    // Empty (and logged) when the path cannot be read.
    std::string path() const;
    // Both device threads still run; a device that is not running is dropped at the next rescan.
    bool isRunning() const;

    DeviceBlender& blender() { return *m_blender; }

private:
    HostSyncBlender m_syncBlender;
    std::unique_ptr<DeviceBlender> m_blender;
    std::unique_ptr<HostUsbTransmitter> m_transmitter;
};

} // namespace Ondrix::DeviceNetwork
