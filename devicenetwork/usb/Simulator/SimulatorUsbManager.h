#pragma once

#include "usb/AbstractUsbManager.h"
#include "usb/Simulator/SimulatedDevice.h"
#include "usb/Simulator/SimulatorConfig.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OndrixUsbLibrary::Simulator {

// The "simulator" backend: simulated tracking devices attached and detached by tests (or at start
// from the configuration), each under a path "sim:<n>" that is never used twice. Arrivals and
// removals reach observers on the manager's notification thread. A device that reboots (into its
// bootloader and back) leaves and comes back under a new path by itself.
class SimulatorUsbManager final : public AbstractUsbManager, private DeviceHost {
public:
    SimulatorUsbManager() = default;
    ~SimulatorUsbManager() override;

    // With the devices of ONDRIX_SIMULATOR_CONFIG attached (the default device without it).
    static std::unique_ptr<SimulatorUsbManager> fromSettings();

    // Attaches a new device; answers its path.
    std::string attach(const DeviceConfig& config);
    // Removes the device: its transfers fail as unplugged.
    void detach(const std::string& path);
    // The device leaves and comes back under a new path, as a re-enumeration looks (a removal and
    // an arrival); its state and recorder stay. Answers the new path.
    std::string reattach(const std::string& path);

    // The device attached under the path, or null.
    std::shared_ptr<SimulatedDevice> device(const std::string& path) const;
    std::vector<std::string> paths() const;

    std::vector<std::string> getDevices(std::optional<uint16_t> vendorId,
                                        std::optional<uint16_t> productId) override;
    std::unique_ptr<UsbDeviceImpl> openDevice(const std::string& path) override;

protected:
    void startEventsListening() override {}
    void stopEventsListening() override {}

private:
    std::string add(std::shared_ptr<SimulatedDevice> device);
    void leave(SimulatedDevice& device) override;
    void comeBack(const std::shared_ptr<SimulatedDevice>& device) override;

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<SimulatedDevice>> m_devices;
    // Every device attached here, also while it is off the bus rebooting: each is told when the
    // manager goes.
    std::vector<std::weak_ptr<SimulatedDevice>> m_hosted;
    uint64_t m_nextPath = 1;
};

} // namespace OndrixUsbLibrary::Simulator
