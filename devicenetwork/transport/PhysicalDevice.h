#pragma once

#include "link/InDeviceBlender.h"
#include "nodes/HostSyncBlender.h"
#include "usb/AbstractUsbManager.h"
#include "usb/UsbDevice.h"

#include <Ondrix/InterfaceContract/ObjectModel.h>

#include <chrono>
#include <memory>
#include <string>

namespace Ondrix::DeviceNetwork {

class DeviceBox;
class HostUsbTransmitter;

// One opened USB device of a network: the stream maker of its addresses, its address table and
// outgoing queues, and its transmitter with the two device threads.
//
// Held by the network and, while a task runs, by the node running it. The nodes refer to it
// weakly: a node that starts a task while the device is being dropped finds it gone rather than
// bringing a dying object back.
class PhysicalDevice {
public:
    // Starts the device; throws (having undone what it did) when it cannot. A link failure asks
    // the manager to tell its observers, so that the rescan drops and reopens the device. When
    // the last holder lets go on one of the device's own threads (a task that ends there), the
    // teardown, which joins both threads, runs on the library's reaper instead.
    static std::shared_ptr<PhysicalDevice> open(std::shared_ptr<OndrixUsbLibrary::UsbDevice> device,
                                                InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox,
                                                OndrixUsbLibrary::AbstractUsbManager& manager);
    ~PhysicalDevice();
    PhysicalDevice(const PhysicalDevice&) = delete;
    PhysicalDevice& operator=(const PhysicalDevice&) = delete;

    // Empty (and logged) when the path cannot be read.
    std::string path() const;
    // Both device threads still run; a device that is not running is dropped at the next rescan.
    bool isRunning() const;

    DeviceBlender& blender() { return *m_blender; }

    // Waits at most `timeout` until no device's teardown is left; answers whether none is. Tests
    // and tools wait so before what the device threads use (a log sink) goes.
    static bool waitUntilNoneLive(std::chrono::milliseconds timeout);

private:
    PhysicalDevice(InterfaceContract::InterfacedObjectRef<DeviceBox> deviceBox);
    static void release(PhysicalDevice* device);

    HostSyncBlender m_syncBlender;
    std::unique_ptr<DeviceBlender> m_blender;
    std::unique_ptr<HostUsbTransmitter> m_transmitter;
};

} // namespace Ondrix::DeviceNetwork
