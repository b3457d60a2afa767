/*
 * Builds the blocking transfers from the asynchronous ones that a backend supplies: each starts
 * its transfer and returns what wait() answers.
 */
#include "usb/UsbDeviceImpl.h"

namespace OndrixUsbLibrary {

uint32_t UsbDeviceImpl::write(uint8_t endpoint, const uint8_t* data, uint32_t size) {
    // The temporary result object lives until the end of the full expression, so it is not
    // destroyed before wait() has returned.
    return writeAsync(endpoint, data, size)->wait();
}

uint32_t UsbDeviceImpl::read(uint8_t endpoint, uint8_t* buffer, uint32_t size) {
    return readAsync(endpoint, buffer, size)->wait();
}

uint32_t UsbDeviceImpl::controlTransfer(uint8_t requestType, uint8_t request, uint8_t* buffer,
                                        uint16_t length, uint16_t value, uint16_t index) {
    return controlTransferAsync(requestType, request, buffer, length, value, index)->wait();
}

} // namespace OndrixUsbLibrary
