#pragma once

#include "usb/IAsyncResult.h"
#include "usb/UsbDeviceImpl.h"
#include "usb/UsbTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace OndrixUsbLibrary {

class AbstractUsbManager;

// An opened USB device, as the device network holds it (through a shared pointer). Every
// backend opens its devices through its manager, so this one class serves them all.
class UsbDevice {
public:
    // Opens the path through the process-wide manager (defined beside it, in the manager's
    // library, which whoever calls it links).
    explicit UsbDevice(const std::string& path);
    UsbDevice(AbstractUsbManager& manager, const std::string& path);
    ~UsbDevice();
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    const std::string& path() const { return m_path; }
    const std::vector<UsbInterfaceInfo>& interfaces() const { return m_interfaces; }

    // Fails on an out endpoint.
    std::shared_ptr<IAsyncResult> readAsync(uint8_t endpoint, uint8_t* buffer, uint32_t size);
    // Blocks until written; fails on an in endpoint.
    uint32_t write(uint8_t endpoint, const uint8_t* data, uint32_t size);
    uint32_t controlTransfer(uint8_t requestType, uint8_t request, uint8_t* buffer, uint16_t length,
                             uint16_t value, uint16_t index);
    bool isValid(uint8_t endpoint);
    // Ends every transfer in flight; later transfers fail. Safe to call more than once.
    void close();

private:
    std::unique_ptr<UsbDeviceImpl> m_impl;
    std::string m_path;
    std::vector<UsbInterfaceInfo> m_interfaces;
};

} // namespace OndrixUsbLibrary
