#pragma once

#include "usb/IAsyncResult.h"
#include "usb/UsbTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace OndrixUsbLibrary {

// An opened device as a backend gives it. Several transfers may be in flight at once; reads on
// one endpoint complete in the order they were issued; close ends every transfer in flight.
class UsbDeviceImpl {
public:
    virtual ~UsbDeviceImpl() = default;

    virtual std::unique_ptr<IAsyncResult> writeAsync(uint8_t endpoint, const uint8_t* data,
                                                     uint32_t size) = 0;
    virtual std::unique_ptr<IAsyncResult> readAsync(uint8_t endpoint, uint8_t* buffer, uint32_t size) = 0;
    virtual std::unique_ptr<IAsyncResult> controlTransferAsync(uint8_t requestType, uint8_t request,
                                                               uint8_t* buffer, uint16_t length,
                                                               uint16_t value, uint16_t index) = 0;

    // The synchronous forms start the transfer and wait for it.
    virtual uint32_t write(uint8_t endpoint, const uint8_t* data, uint32_t size);
    virtual uint32_t read(uint8_t endpoint, uint8_t* buffer, uint32_t size);
    virtual uint32_t controlTransfer(uint8_t requestType, uint8_t request, uint8_t* buffer, uint16_t length,
                                     uint16_t value, uint16_t index);

    virtual bool isValid(uint8_t endpoint) {
        (void)endpoint;
        return true;
    }
    virtual void close() = 0;

    // The interfaces of the active configuration (first setting of each), read at open.
    virtual std::vector<UsbInterfaceInfo> interfaces() const = 0;
};

} // namespace OndrixUsbLibrary
