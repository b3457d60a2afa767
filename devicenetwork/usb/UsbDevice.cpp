/*
 * Wraps the backend's opened device and forwards transfers to it, after checking that reads and
 * writes use an endpoint of the right direction. The constructor obtains the implementation from
 * the manager and copies its interface list, so later queries of that list do not reach the
 * backend.
 */
#include "usb/UsbDevice.h"

#include "usb/AbstractUsbManager.h"
#include "usb/UsbFailure.h"

namespace OndrixUsbLibrary {

UsbDevice::UsbDevice(AbstractUsbManager& manager, const std::string& path)
    : m_impl(manager.openDevice(path)), m_path(path) {
    if (!m_impl)
        ONDRIX_USB_FAIL("OndrixUsbLibrary::UsbDevice::UsbDevice",
                        " Open device error: " + path + " not found.");
    m_interfaces = m_impl->interfaces();
}

UsbDevice::~UsbDevice() {
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    try {
        close();
    } catch (...) {
        // Closing an already failed device has nothing left to report to anyone.
    }
}

std::shared_ptr<IAsyncResult> UsbDevice::readAsync(uint8_t endpoint, uint8_t* buffer, uint32_t size) {
    // The direction is the lowest bit of the key: 0x11 (endpoint 1, in) passes here, 0x10
    // (endpoint 1, out) fails before the backend is asked.
    if (!isInEndpoint(endpoint))
        ONDRIX_USB_FAIL("OndrixUsbLibrary::UsbDevice::readAsync", "Wrong USB endpoint direction");
    return std::shared_ptr<IAsyncResult>(m_impl->readAsync(endpoint, buffer, size));
}

uint32_t UsbDevice::write(uint8_t endpoint, const uint8_t* data, uint32_t size) {
    if (isInEndpoint(endpoint))
        ONDRIX_USB_FAIL("OndrixUsbLibrary::UsbDevice::write", "Wrong USB endpoint direction");
    return m_impl->write(endpoint, data, size);
}

uint32_t UsbDevice::controlTransfer(uint8_t requestType, uint8_t request, uint8_t* buffer, uint16_t length,
                                    uint16_t value, uint16_t index) {
    return m_impl->controlTransfer(requestType, request, buffer, length, value, index);
}

bool UsbDevice::isValid(uint8_t endpoint) {
    return m_impl->isValid(endpoint);
}

void UsbDevice::close() {
    m_impl->close();
}

} // namespace OndrixUsbLibrary
