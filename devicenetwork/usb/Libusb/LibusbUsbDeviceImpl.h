#pragma once

#include "usb/Libusb/LibusbAsyncResult.h"
#include "usb/Libusb/LibusbContext.h"
#include "usb/UsbDeviceImpl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace OndrixUsbLibrary {

// The largest maximum packet size a bulk endpoint may report (USB 3 bulk). A size of 0 would
// make a reader queue empty reads that complete at once, for ever.
constexpr uint16_t kMaxBulkPacketSize = 1024;

// A device opened through libusb. Every transfer is asynchronous; reads wait without a time
// limit (close ends them), writes and control transfers fail after the settings' time-outs.
class LibusbUsbDeviceImpl final : public UsbDeviceImpl {
public:
    // Opens `device` (from a device list the caller still holds), lets libusb detach a kernel
    // driver, reads the active configuration and claims every interface with a bulk endpoint.
    // Throws a failure text; nothing stays open then.
    LibusbUsbDeviceImpl(std::shared_ptr<LibusbContext> context, libusb_device* device, std::string path);
    ~LibusbUsbDeviceImpl() override;

    std::unique_ptr<IAsyncResult> writeAsync(uint8_t endpoint, const uint8_t* data, uint32_t size) override;
    std::unique_ptr<IAsyncResult> readAsync(uint8_t endpoint, uint8_t* buffer, uint32_t size) override;
    std::unique_ptr<IAsyncResult> controlTransferAsync(uint8_t requestType, uint8_t request, uint8_t* buffer,
                                                       uint16_t length, uint16_t value,
                                                       uint16_t index) override;
    // Ends every transfer in flight (their waits fail), then releases the interfaces and closes
    // the device. Later transfers fail. Safe to call more than once.
    void close() override;
    std::vector<UsbInterfaceInfo> interfaces() const override { return m_interfaces; }

    // The interfaces of a configuration (first setting of each) with their bulk endpoints, keys
    // from the endpoint addresses; `endpointInterfaces` (optional) receives key -> interface
    // number, a key keeping its first interface. Throws on a bulk endpoint whose maximum packet
    // size is 0 or above kMaxBulkPacketSize.
    static std::vector<UsbInterfaceInfo> describeInterfaces(const libusb_config_descriptor& config,
                                                            std::map<uint8_t, uint8_t>* endpointInterfaces);
    // The same for the active configuration of a listed device, read without opening it; failures
    // name `function`.
    static std::vector<UsbInterfaceInfo> readInterfaces(const LibusbApi& api, libusb_device* device,
                                                        const std::string& path, const char* function,
                                                        std::map<uint8_t, uint8_t>* endpointInterfaces);

private:
    void requireOpen(const char* function) const;
    void requireEndpoint(uint8_t key, const char* function) const;
    std::unique_ptr<IAsyncResult> submit(const std::shared_ptr<LibusbTransfer>& transfer,
                                         const char* function);
    void releaseAndClose();

    const std::shared_ptr<LibusbContext> m_context;
    const LibusbApi& m_api;
    const std::string m_path;
    libusb_device_handle* m_handle = nullptr;
    std::vector<UsbInterfaceInfo> m_interfaces;
    std::map<uint8_t, uint8_t> m_endpointInterfaces;
    std::vector<int> m_claimed;
    const std::shared_ptr<LibusbTransferSet> m_transfers;

    // Held while a transfer is set up, never while it is awaited; close takes all three (write,
    // read, control) to mark the device closed, so no transfer starts after it.
    std::mutex m_writeMutex;
    std::mutex m_readMutex;
    std::mutex m_controlMutex;
    bool m_closed = false;
    std::mutex m_closeMutex;
};

} // namespace OndrixUsbLibrary
