/*
 * Lists, opens and probes USB devices and watches for arrivals and removals of one vendor's
 * devices. Each query takes a fresh DeviceList and names devices by paths made of bus, ports and
 * address, so a path is looked up anew on every call and no device pointer is kept beyond its
 * list. Watching uses libusb's hot-plug events where they are available; elsewhere the last set of
 * paths is kept under m_pollMutex and compared at each poll.
 */
#include "usb/Libusb/LibusbUsbManager.h"

#include "usb/Libusb/LibusbUsbDeviceImpl.h"
#include "usb/UsbFailure.h"
#include "usb/UsbSettings.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace OndrixUsbLibrary {

namespace {

// The device list of one moment, held (and each device referenced) while it is in use.
class DeviceList {
public:
    DeviceList(const LibusbContext& context, const char* function) : m_api(context.api()) {
        const ssize_t count = m_api.getDeviceList(context.handle(), &m_list);
        if (count < 0)
            ONDRIX_USB_FAIL(function,
                            "Couldn't list USB devices: " + libusbErrorName(m_api, static_cast<int>(count)));
        m_count = static_cast<std::size_t>(count);
    }
    ~DeviceList() {
        // The 1 also drops the list's reference on each device, so a pointer from find is good
        // only while the list lives, unless something else holds a reference.
        if (m_list)
            m_api.freeDeviceList(m_list, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    libusb_device* const* begin() const { return m_list; }
    libusb_device* const* end() const { return m_list + m_count; }

    // The listed device with the path, or null.
    libusb_device* find(const std::string& path) const;

private:
    const LibusbApi& m_api;
    libusb_device** m_list = nullptr;
    std::size_t m_count = 0;
};

// USB allows seven tiers of hubs below the root.
constexpr int kMaxPortChain = 7;

// Names a device by bus, port chain and address: bus 1, ports 2 and 4, address 7 give usb:1-2.4:7.
// An error from getPortNumbers is negative, so the loop does not run and the chain becomes 0, as
// for a root hub.
std::string pathOf(const LibusbApi& api, libusb_device* device) {
    uint8_t ports[kMaxPortChain] = {};
    const int depth = api.getPortNumbers(device, ports, kMaxPortChain);
    std::string chain;
    for (int i = 0; i < depth; ++i)
        chain += (i ? "." : "") + std::to_string(ports[i]);
    if (chain.empty())
        chain = "0"; // a root hub
    return "usb:" + std::to_string(api.getBusNumber(device)) + "-" + chain + ":" +
           std::to_string(api.getDeviceAddress(device));
}

struct Described {
    std::string path;
    libusb_device_descriptor descriptor{};
    bool valid = false;
};

// The path is filled in only when the descriptor could be read, so callers test valid before they
// use either.
Described describe(const LibusbApi& api, libusb_device* device) {
    Described described;
    described.valid = api.getDeviceDescriptor(device, &described.descriptor) == LIBUSB_SUCCESS;
    if (described.valid)
        described.path = pathOf(api, device);
    return described;
}

libusb_device* DeviceList::find(const std::string& path) const {
    for (libusb_device* device : *this) {
        const Described described = describe(m_api, device);
        if (described.valid && described.path == path)
            return device;
    }
    return nullptr;
}

// Class 0xff on the device settles it at once; class 0 defers to the interfaces, where one with
// 0xff in its first setting is enough. Other device classes, such as hubs, and class 0 devices
// whose configuration can't be read count as not vendor-specific.
bool isVendorSpecific(const LibusbApi& api, libusb_device* device,
                      const libusb_device_descriptor& descriptor) {
    if (descriptor.bDeviceClass == LIBUSB_CLASS_VENDOR_SPEC)
        return true;
    if (descriptor.bDeviceClass != LIBUSB_CLASS_PER_INTERFACE)
        return false;
    libusb_config_descriptor* config = nullptr;
    if (api.getActiveConfigDescriptor(device, &config) != LIBUSB_SUCCESS || !config)
        return false;
    const std::unique_ptr<libusb_config_descriptor, decltype(api.freeConfigDescriptor)> owned(
        config, api.freeConfigDescriptor);
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        if (interface.num_altsetting > 0 && interface.altsetting &&
            interface.altsetting[0].bInterfaceClass == LIBUSB_CLASS_VENDOR_SPEC)
            return true;
    }
    return false;
}

} // namespace

// Shared ownership, since every opened device keeps a pointer to the context and may outlive the
// manager.
LibusbUsbManager::LibusbUsbManager(const LibusbApi& api, const LibusbSettings& settings)
    : m_context(std::make_shared<LibusbContext>(api, settings)) {}

// Listening is ended here because m_context and the poll state are already gone when a base class
// destructor runs.
LibusbUsbManager::~LibusbUsbManager() {
    stopListeningForDestruction();
}

std::vector<LibusbUsbManager::AttachedDevice> LibusbUsbManager::attachedDevices() {
    const LibusbApi& api = m_context->api();
    std::vector<AttachedDevice> attached;
    DeviceList list(*m_context, "OndrixUsbLibrary::LibusbUsbManager::attachedDevices");
    for (libusb_device* device : list) {
        const Described described = describe(api, device);
        if (!described.valid)
            continue;
        attached.push_back(AttachedDevice{described.path, described.descriptor.idVendor,
                                          described.descriptor.idProduct,
                                          isVendorSpecific(api, device, described.descriptor)});
    }
    return attached;
}

std::vector<std::string> LibusbUsbManager::getDevices(std::optional<uint16_t> vendorId,
                                                      std::optional<uint16_t> productId) {
    const LibusbApi& api = m_context->api();
    std::vector<std::string> paths;
    DeviceList list(*m_context, "OndrixUsbLibrary::LibusbUsbManager::getDevices");
    for (libusb_device* device : list) {
        const Described described = describe(api, device);
        if (!described.valid)
            continue;
        // The ids count only as a pair: if just one is given, it is ignored and the
        // vendor-specific test decides.
        const bool matches = vendorId && productId ? described.descriptor.idVendor == *vendorId &&
                                                         described.descriptor.idProduct == *productId
                                                   : isVendorSpecific(api, device, described.descriptor);
        if (matches)
            paths.push_back(described.path);
    }
    return paths;
}

std::unique_ptr<UsbDeviceImpl> LibusbUsbManager::openDevice(const std::string& path) {
    constexpr const char* function = "OndrixUsbLibrary::LibusbUsbManager::openDevice";
    const LibusbApi& api = m_context->api();
    // The list must stay alive until the constructor below has opened the device, as it holds the
    // reference that keeps the pointer valid.
    DeviceList list(*m_context, function);
    libusb_device* device = list.find(path);
    libusb_device_descriptor descriptor{};
    const bool ours = device && api.getDeviceDescriptor(device, &descriptor) == LIBUSB_SUCCESS &&
                      (descriptor.idVendor == usbVendorId() || isVendorSpecific(api, device, descriptor));
    if (!ours)
        ONDRIX_USB_FAIL(function, " Open device error: " + path + " not found.");
    return std::make_unique<LibusbUsbDeviceImpl>(m_context, device, path);
}

std::vector<UsbInterfaceInfo> LibusbUsbManager::describeDevice(const std::string& path) {
    constexpr const char* function = "OndrixUsbLibrary::LibusbUsbManager::describeDevice";
    DeviceList list(*m_context, function);
    libusb_device* device = list.find(path);
    if (!device)
        ONDRIX_USB_FAIL(function, " Open device error: " + path + " not found.");
    return LibusbUsbDeviceImpl::readInterfaces(m_context->api(), device, path, function, nullptr);
}

// Tries a real open and closes it at once, claiming no interface. An empty string means that it
// worked; a missing device or a refused open comes back as text, while a failed listing still
// throws.
std::string LibusbUsbManager::probeAccess(const std::string& path) {
    const LibusbApi& api = m_context->api();
    DeviceList list(*m_context, "OndrixUsbLibrary::LibusbUsbManager::probeAccess");
    libusb_device* device = list.find(path);
    if (!device)
        return " Open device error: " + path + " not found.";
    libusb_device_handle* handle = nullptr;
    const int rc = api.open(device, &handle);
    if (rc != LIBUSB_SUCCESS)
        return libusbErrorName(api, rc);
    api.close(handle);
    return {};
}

// Returned as a sorted set, because pollDeviceChanges compares two of these with
// std::set_symmetric_difference, which needs sorted input.
std::set<std::string> LibusbUsbManager::vendorPaths(uint16_t vendorId) {
    std::set<std::string> paths;
    const LibusbApi& api = m_context->api();
    DeviceList list(*m_context, "OndrixUsbLibrary::LibusbUsbManager::vendorPaths");
    for (libusb_device* device : list) {
        const Described described = describe(api, device);
        if (described.valid && described.descriptor.idVendor == vendorId)
            paths.insert(described.path);
    }
    return paths;
}

void LibusbUsbManager::startEventsListening() {
    const uint16_t vendorId = usbVendorId();
    if (m_context->hasHotplug()) {
        m_context->startHotplug(vendorId, *this);
        return;
    }
    // The first listing is the enumeration that the watching starts from.
    std::set<std::string> paths = vendorPaths(vendorId);
    {
        // The baseline is stored before the interval is set; with an empty one the first poll
        // would count every attached device of the vendor as new.
        std::lock_guard<std::mutex> lock(m_pollMutex);
        m_pollVendorId = vendorId;
        m_polledPaths = std::move(paths);
    }
    setPollInterval(m_context->settings().pollInterval);
}

void LibusbUsbManager::stopEventsListening() {
    m_context->stopHotplug();
    setPollInterval(std::nullopt);
}

int LibusbUsbManager::pollDeviceChanges() {
    std::lock_guard<std::mutex> lock(m_pollMutex);
    std::set<std::string> paths;
    try {
        paths = vendorPaths(m_pollVendorId);
    } catch (const std::exception&) {
        // m_polledPaths is left as it was, so changes missed here are counted by the next poll
        // that succeeds.
        return 0; // tried again at the next poll
    }
    // Collects the paths present in just one of the sets: going from {A, B} to {B, C} gives 2. A
    // device replugged under a new address between polls also counts as 2, its old path and its
    // new one.
    std::vector<std::string> changed;
    std::set_symmetric_difference(paths.begin(), paths.end(), m_polledPaths.begin(), m_polledPaths.end(),
                                  std::back_inserter(changed));
    m_polledPaths = std::move(paths);
    return static_cast<int>(changed.size());
}

} // namespace OndrixUsbLibrary
