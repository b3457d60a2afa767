/*
 * Opens a USB device through libusb, claims its bulk interfaces and starts bulk and control
 * transfers without waiting for them to complete. Each transfer method checks its arguments under
 * its own mutex, fills a LibusbTransfer and submits it through the m_transfers set; the caller
 * gets a result object for it. Closing marks the device closed under all three transfer mutexes,
 * cancels what is in flight and only then gives up the interfaces and the handle. The static
 * descriptor readers also work without an open device.
 */
#include "usb/Libusb/LibusbUsbDeviceImpl.h"

#include "usb/UsbFailure.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace OndrixUsbLibrary {

namespace {

constexpr const char* kOpenFunction = "OndrixUsbLibrary::LibusbUsbDeviceImpl::LibusbUsbDeviceImpl";

std::string hexByte(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// Builds the address form libusb expects from a key: the number in the low bits and the direction
// in bit 7, so IN endpoint 1 becomes 0x81 and OUT endpoint 1 becomes 0x01.
uint8_t endpointAddress(uint8_t key) {
    return static_cast<uint8_t>(endpointNumber(key) |
                                (isInEndpoint(key) ? LIBUSB_ENDPOINT_IN : LIBUSB_ENDPOINT_OUT));
}

// libusb takes 0 as no time limit, so a setting of 0 or less is raised to 1 ms instead of letting
// the transfer wait for ever.
unsigned int timeoutMs(std::chrono::milliseconds timeout) {
    return static_cast<unsigned int>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1));
}

} // namespace

std::vector<UsbInterfaceInfo>
LibusbUsbDeviceImpl::describeInterfaces(const libusb_config_descriptor& config,
                                        std::map<uint8_t, uint8_t>* endpointInterfaces) {
    std::vector<UsbInterfaceInfo> interfaces;
    for (int i = 0; i < config.bNumInterfaces; ++i) {
        const libusb_interface& interface = config.interface[i];
        if (interface.num_altsetting < 1 || !interface.altsetting)
            continue;
        const libusb_interface_descriptor& setting = interface.altsetting[0];
        UsbInterfaceInfo info;
        info.classCode = setting.bInterfaceClass;
        info.subclassCode = setting.bInterfaceSubClass;
        info.interfaceNumber = setting.bInterfaceNumber;
        for (int e = 0; e < setting.bNumEndpoints && setting.endpoint; ++e) {
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
            // The low two bits of bmAttributes hold the transfer type. Endpoints of other types
            // are passed over, but an interface without bulk endpoints is still listed, with both
            // lists empty.
            if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
                continue;
            if (endpoint.wMaxPacketSize == 0 || endpoint.wMaxPacketSize > kMaxBulkPacketSize)
                ONDRIX_USB_FAIL("OndrixUsbLibrary::LibusbUsbDeviceImpl::describeInterfaces",
                                "Bulk endpoint " + hexByte(endpoint.bEndpointAddress) +
                                    " reports a maximum packet size of " +
                                    std::to_string(endpoint.wMaxPacketSize) + "; it must be 1 to " +
                                    std::to_string(kMaxBulkPacketSize));
            const bool in = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
            const UsbEndpointInfo described{
                makeEndpointKey(endpoint.bEndpointAddress & LIBUSB_ENDPOINT_ADDRESS_MASK,
                                in ? kDirectionIn : kDirectionOut),
                0, endpoint.wMaxPacketSize, kTransferTypeBulk};
            (in ? info.bulkIn : info.bulkOut).push_back(described);
            if (endpointInterfaces)
                endpointInterfaces->emplace(described.key, info.interfaceNumber);
        }
        interfaces.push_back(std::move(info));
    }
    return interfaces;
}

std::vector<UsbInterfaceInfo>
LibusbUsbDeviceImpl::readInterfaces(const LibusbApi& api, libusb_device* device, const std::string& path,
                                    const char* function, std::map<uint8_t, uint8_t>* endpointInterfaces) {
    libusb_config_descriptor* config = nullptr;
    const int rc = api.getActiveConfigDescriptor(device, &config);
    if (rc != LIBUSB_SUCCESS || !config)
        ONDRIX_USB_FAIL(function,
                        "Couldn't read the configuration of " + path + ": " + libusbErrorName(api, rc));
    // Frees the descriptor on return and also when describeInterfaces throws.
    const std::unique_ptr<libusb_config_descriptor, decltype(api.freeConfigDescriptor)> owned(
        config, api.freeConfigDescriptor);
    return describeInterfaces(*config, endpointInterfaces);
}

// m_context is declared first and so initialised first; the api must be read from the member, as
// the parameter has been moved from by then.
LibusbUsbDeviceImpl::LibusbUsbDeviceImpl(std::shared_ptr<LibusbContext> context, libusb_device* device,
                                         std::string path)
    : m_context(std::move(context)), m_api(m_context->api()), m_path(std::move(path)),
      m_transfers(std::make_shared<LibusbTransferSet>()) {
    int rc = m_api.open(device, &m_handle);
    if (rc != LIBUSB_SUCCESS) {
        m_handle = nullptr;
        std::string message = "Couldn't open " + m_path + ": " + libusbErrorName(m_api, rc);
        if (rc == LIBUSB_ERROR_ACCESS)
            message += " (no permission; install the udev rule for the devices' vendor id)";
        ONDRIX_USB_FAIL(kOpenFunction, message);
    }
    try {
        // Not supported everywhere; where it is not, a bound kernel driver shows as a failed claim.
        m_api.setAutoDetachKernelDriver(m_handle, 1);
        m_interfaces = readInterfaces(m_api, device, m_path, kOpenFunction, &m_endpointInterfaces);
        for (const UsbInterfaceInfo& info : m_interfaces) {
            if (info.bulkIn.empty() && info.bulkOut.empty())
                continue;
            rc = m_api.claimInterface(m_handle, info.interfaceNumber);
            if (rc != LIBUSB_SUCCESS)
                ONDRIX_USB_FAIL(kOpenFunction, "Couldn't claim interface " +
                                                   std::to_string(info.interfaceNumber) + " of " + m_path +
                                                   ": " + libusbErrorName(m_api, rc));
            // Recorded only after the claim succeeded, so releaseAndClose gives back just what is
            // held.
            m_claimed.push_back(info.interfaceNumber);
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle and the interfaces
        // claimed so far have to be given back here.
        releaseAndClose();
        throw;
    }
}

LibusbUsbDeviceImpl::~LibusbUsbDeviceImpl() {
    close();
}

// The caller holds one of the three transfer mutexes. close sets m_closed while holding all of
// them, so any one is enough to read the flag, and the answer stays true until the caller lets go.
void LibusbUsbDeviceImpl::requireOpen(const char* function) const {
    if (m_closed)
        ONDRIX_USB_FAIL(function, "The device " + m_path + " is closed");
}

void LibusbUsbDeviceImpl::requireEndpoint(uint8_t key, const char* function) const {
    if (m_endpointInterfaces.count(key) == 0)
        ONDRIX_USB_FAIL(function, "The device " + m_path + " has no bulk endpoint with key " + hexByte(key));
}

// Runs with the caller's transfer mutex still held, so the submission is over before close can set
// its flag and start cancelling. The result shares ownership of the transfer.
std::unique_ptr<IAsyncResult> LibusbUsbDeviceImpl::submit(const std::shared_ptr<LibusbTransfer>& transfer,
                                                          const char* function) {
    const int rc = m_transfers->submit(transfer);
    if (rc != LIBUSB_SUCCESS)
        ONDRIX_USB_FAIL(function, libusbErrorName(m_api, rc));
    return std::make_unique<LibusbAsyncResult>(transfer);
}

std::unique_ptr<IAsyncResult> LibusbUsbDeviceImpl::readAsync(uint8_t endpoint, uint8_t* buffer,
                                                             uint32_t size) {
    constexpr const char* function = "OndrixUsbLibrary::LibusbUsbDeviceImpl::readAsync";
    std::lock_guard<std::mutex> lock(m_readMutex);
    if (!isInEndpoint(endpoint))
        ONDRIX_USB_FAIL(function, "Wrong USB endpoint direction");
    requireOpen(function);
    requireEndpoint(endpoint, function);
    // libusb lengths are int, so a larger size would not survive the cast below.
    if (size > INT_MAX)
        ONDRIX_USB_FAIL(function, libusbErrorName(m_api, LIBUSB_ERROR_INVALID_PARAM));
    auto transfer = std::make_shared<LibusbTransfer>(m_api, m_transfers, LibusbTransfer::Kind::BulkIn, size);
    transfer->setDestination(buffer, size);
    // Without a time limit: the device sends when it has something; close ends the read.
    libusb_fill_bulk_transfer(transfer->raw(), m_handle, endpointAddress(endpoint), transfer->buffer(),
                              static_cast<int>(size), nullptr, nullptr, 0);
    return submit(transfer, function);
}

std::unique_ptr<IAsyncResult> LibusbUsbDeviceImpl::writeAsync(uint8_t endpoint, const uint8_t* data,
                                                              uint32_t size) {
    constexpr const char* function = "OndrixUsbLibrary::LibusbUsbDeviceImpl::writeAsync";
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (isInEndpoint(endpoint))
        ONDRIX_USB_FAIL(function, "Wrong USB endpoint direction");
    requireOpen(function);
    requireEndpoint(endpoint, function);
    if (size > INT_MAX || (size > 0 && !data))
        ONDRIX_USB_FAIL(function, libusbErrorName(m_api, LIBUSB_ERROR_INVALID_PARAM));
    auto transfer = std::make_shared<LibusbTransfer>(m_api, m_transfers, LibusbTransfer::Kind::BulkOut, size);
    // The data is copied before the return, so the caller may reuse its memory while the write is
    // still in flight.
    if (size > 0)
        std::memcpy(transfer->buffer(), data, size);
    // A length of 0 goes out as a zero-length packet.
    libusb_fill_bulk_transfer(transfer->raw(), m_handle, endpointAddress(endpoint), transfer->buffer(),
                              static_cast<int>(size), nullptr, nullptr,
                              timeoutMs(m_context->settings().writeTimeout));
    return submit(transfer, function);
}

// Control transfers go to endpoint 0, so there is no endpoint key to check. The direction comes
// from bit 7 of requestType: 0xC0 reads into the buffer, 0x40 sends from it.
std::unique_ptr<IAsyncResult> LibusbUsbDeviceImpl::controlTransferAsync(uint8_t requestType, uint8_t request,
                                                                        uint8_t* buffer, uint16_t length,
                                                                        uint16_t value, uint16_t index) {
    constexpr const char* function = "OndrixUsbLibrary::LibusbUsbDeviceImpl::controlTransferAsync";
    std::lock_guard<std::mutex> lock(m_controlMutex);
    requireOpen(function);
    const bool in = (requestType & LIBUSB_ENDPOINT_IN) != 0;
    if (length > 0 && !buffer)
        ONDRIX_USB_FAIL(function, libusbErrorName(m_api, LIBUSB_ERROR_INVALID_PARAM));
    // The setup packet and the data share one buffer, 8 bytes of setup and then the data, so a
    // length of 64 asks for 72. The setup has to be written before libusb_fill_control_transfer,
    // which takes the transfer's length from it.
    auto transfer = std::make_shared<LibusbTransfer>(m_api, m_transfers, LibusbTransfer::Kind::Control,
                                                     LIBUSB_CONTROL_SETUP_SIZE + std::size_t{length});
    libusb_fill_control_setup(transfer->buffer(), requestType, request, value, index, length);
    if (in)
        transfer->setDestination(buffer, length);
    else if (length > 0)
        std::memcpy(transfer->buffer() + LIBUSB_CONTROL_SETUP_SIZE, buffer, length);
    libusb_fill_control_transfer(transfer->raw(), m_handle, transfer->buffer(), nullptr, nullptr,
                                 timeoutMs(m_context->settings().controlTimeout));
    return submit(transfer, function);
}

void LibusbUsbDeviceImpl::close() {
    // Held for the whole close, so a second caller returns only once the first has finished, not
    // while transfers are still being cancelled.
    std::lock_guard<std::mutex> closing(m_closeMutex);
    {
        // Only close takes the three together, and each transfer method takes just one, so they
        // cannot deadlock. They are released before the cancelling, so a late transfer call fails
        // at once instead of waiting for it.
        std::lock_guard<std::mutex> write(m_writeMutex);
        std::lock_guard<std::mutex> read(m_readMutex);
        std::lock_guard<std::mutex> control(m_controlMutex);
        if (m_closed)
            return;
        m_closed = true;
    }
    if (!m_transfers->cancelAll(m_context->settings().closeTimeout)) {
        // libusb still owns transfers on this handle: the handle stays open and they stay
        // allocated, with the context that delivers them.
        m_transfers->abandon(m_context);
        m_handle = nullptr;
        return;
    }
    releaseAndClose();
}

// Shared by close and the failing constructor. Without a handle it does nothing; otherwise the
// interfaces go first, since releasing them needs the open handle.
void LibusbUsbDeviceImpl::releaseAndClose() {
    if (!m_handle)
        return;
    for (const int number : m_claimed)
        m_api.releaseInterface(m_handle, number);
    m_claimed.clear();
    m_api.close(m_handle);
    m_handle = nullptr;
}

} // namespace OndrixUsbLibrary
