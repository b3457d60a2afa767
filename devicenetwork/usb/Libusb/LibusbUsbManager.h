#pragma once

#include "usb/AbstractUsbManager.h"
#include "usb/Libusb/LibusbApi.h"
#include "usb/Libusb/LibusbContext.h"
#include "usb/Libusb/LibusbSettings.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace OndrixUsbLibrary {

// The USB manager over libusb-1.0: one context of its own with its event thread, arrivals and
// removals of the configured vendor's devices from libusb's hot-plug events (or, where libusb has
// none, from comparing the attached devices once a poll interval on the notification thread).
//
// A device's path names its attachment: "usb:<bus>-<port chain>:<address>", e.g. "usb:1-2.3:7".
// The address changes whenever the device enumerates again (a switch to its bootloader), so the
// path does too.
class LibusbUsbManager final : public AbstractUsbManager {
public:
    explicit LibusbUsbManager(const LibusbApi& api = systemLibusbApi(), const LibusbSettings& settings = {});
    ~LibusbUsbManager() override;

    // With both ids: the devices with that vendor and product id. With either missing: the
    // devices of the vendor-specific class (0xFF), on the device or on one of its interfaces.
    std::vector<std::string> getDevices(std::optional<uint16_t> vendorId,
                                        std::optional<uint16_t> productId) override;
    // Opens a listed path: a vendor-specific device or one of the configured vendor id (no other
    // device, whose kernel driver an open would take away). Throws a failure text.
    std::unique_ptr<UsbDeviceImpl> openDevice(const std::string& path) override;

    struct AttachedDevice {
        std::string path;
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        bool vendorSpecific = false;
    };
    // Every device libusb sees, in its order.
    std::vector<AttachedDevice> attachedDevices();
    // The interfaces of an attached device as an open would find them, read without opening it.
    // Throws a failure text (an unknown path, a refused endpoint).
    std::vector<UsbInterfaceInfo> describeDevice(const std::string& path);
    // Opens the device and closes it again, claiming nothing: empty when this user may use it,
    // else the failure text.
    std::string probeAccess(const std::string& path);

    // Whether arrivals and removals come from libusb's hot-plug events (else from polling).
    bool hasHotplug() const { return m_context->hasHotplug(); }

protected:
    void startEventsListening() override;
    void stopEventsListening() override;
    int pollDeviceChanges() override;

private:
    std::set<std::string> vendorPaths(uint16_t vendorId);

    const std::shared_ptr<LibusbContext> m_context;
    std::mutex m_pollMutex;
    uint16_t m_pollVendorId = 0;
    std::set<std::string> m_polledPaths;
};

} // namespace OndrixUsbLibrary
