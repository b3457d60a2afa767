/*
 * Plays libusb in memory: the context, device and handle pointers it gives out are its own objects
 * under a cast. A submitted transfer waits in m_inFlight; completion, failure, cancel, timeout or
 * unplugging moves it to m_ready, and handleEvents then runs its callback. Hotplug events queue in
 * m_hotplugEvents and are delivered by the same call. Tests drive the device side while the code
 * under test uses the function table, both meeting at m_mutex and m_changed. Wrong use of the API
 * is counted for the test to read.
 */
#include "support/FakeLibusb.h"

#include "support/HangGuard.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace Ondrix::DeviceNetwork::Testing {

using Clock = std::chrono::steady_clock;

namespace {

// The fake used by calls whose arguments lead to none, such as init and allocTransfer. It is null
// until a fake is constructed, and init then fails.
std::atomic<FakeLibusb*> g_current{nullptr};

// Transfers are freed after their handle may be gone, so their fake is found by address.
std::mutex g_transfersMutex;
// A null value means that the fake is gone or that none existed at allocation; cancelling then
// reports not found, and freeing only releases the memory.
std::map<libusb_transfer*, FakeLibusb*> g_transfers;

// The lock ends with this function. No code here holds g_transfersMutex and a fake's m_mutex
// together, so the two need no locking order.
FakeLibusb* ownerOf(libusb_transfer* transfer) {
    std::lock_guard<std::mutex> lock(g_transfersMutex);
    const auto it = g_transfers.find(transfer);
    return it == g_transfers.end() ? nullptr : it->second;
}

// The direction is the top bit of the address: 0x81 is an IN endpoint, 0x01 an OUT endpoint with
// the same number.
bool isIn(const libusb_transfer* transfer) {
    return (transfer->endpoint & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
}

} // namespace

// A device and the descriptors built from its spec. It stays in m_devices after detach, so
// pointers held by the code under test, and the queued departure event, still lead to a live
// object.
struct FakeLibusb::Device {
    FakeLibusb* owner = nullptr;
    int id = 0;
    FakeDeviceSpec spec;
    bool attached = true;
    std::vector<std::vector<libusb_endpoint_descriptor>> endpoints;
    std::vector<libusb_interface_descriptor> settings;
    std::vector<libusb_interface> interfaces;
    libusb_config_descriptor config{};

    // Works from the inside out: endpoints, interface settings, then the configuration. Each
    // vector has its final size before a pointer into it is stored; growing one afterwards would
    // leave the descriptors pointing at freed memory.
    void build() {
        endpoints.clear();
        for (const FakeInterface& interface : spec.interfaces) {
            std::vector<libusb_endpoint_descriptor> described;
            for (const FakeEndpoint& endpoint : interface.endpoints) {
                libusb_endpoint_descriptor d{};
                d.bLength = LIBUSB_DT_ENDPOINT_SIZE;
                d.bDescriptorType = LIBUSB_DT_ENDPOINT;
                d.bEndpointAddress = endpoint.address;
                d.bmAttributes = endpoint.attributes;
                d.wMaxPacketSize = endpoint.maxPacketSize;
                described.push_back(d);
            }
            endpoints.push_back(std::move(described));
        }
        settings.assign(spec.interfaces.size(), libusb_interface_descriptor{});
        interfaces.assign(spec.interfaces.size(), libusb_interface{});
        for (std::size_t i = 0; i < spec.interfaces.size(); ++i) {
            libusb_interface_descriptor& s = settings[i];
            s.bLength = LIBUSB_DT_INTERFACE_SIZE;
            s.bDescriptorType = LIBUSB_DT_INTERFACE;
            s.bInterfaceNumber = spec.interfaces[i].number;
            s.bInterfaceClass = spec.interfaces[i].classCode;
            s.bInterfaceSubClass = spec.interfaces[i].subclassCode;
            s.bNumEndpoints = static_cast<uint8_t>(endpoints[i].size());
            // An interface without endpoints gets a null pointer and bNumEndpoints 0, so readers
            // must go by the count.
            s.endpoint = endpoints[i].empty() ? nullptr : endpoints[i].data();
            interfaces[i].altsetting = &s;
            interfaces[i].num_altsetting = 1;
        }
        config = libusb_config_descriptor{};
        config.bLength = LIBUSB_DT_CONFIG_SIZE;
        config.bDescriptorType = LIBUSB_DT_CONFIG;
        config.bNumInterfaces = static_cast<uint8_t>(interfaces.size());
        config.bConfigurationValue = 1;
        config.interface = interfaces.empty() ? nullptr : interfaces.data();
    }

    // An endpoint counts only while its interface is claimed. If 0x81 belongs to interface 1
    // alone, it is found with {0, 1} claimed and not with {0}.
    bool hasEndpoint(uint8_t address, const std::set<int>& claimed) const {
        for (std::size_t i = 0; i < spec.interfaces.size(); ++i) {
            if (claimed.count(spec.interfaces[i].number) == 0)
                continue;
            for (const FakeEndpoint& endpoint : spec.interfaces[i].endpoints)
                if (endpoint.address == address)
                    return true;
        }
        return false;
    }
};

// Closing only clears `open` and the claims; the object stays in m_handles. A second close or a
// late submit therefore still reads live memory and can be counted as misuse.
struct FakeLibusb::Handle {
    FakeLibusb* owner = nullptr;
    Device* device = nullptr;
    bool open = true;
    std::set<int> claimed;
};

struct FakeLibusb::InFlight {
    libusb_transfer* transfer = nullptr;
    Handle* handle = nullptr;
    // Empty for a transfer submitted with timeout 0, which never expires by itself.
    std::optional<Clock::time_point> deadline;
};

// A finished transfer whose callback has not run yet. `bytes` matters only for IN transfers that
// are not control transfers; control data comes from m_controlReply.
struct FakeLibusb::Ready {
    libusb_transfer* transfer = nullptr;
    libusb_transfer_status status = LIBUSB_TRANSFER_COMPLETED;
    Bytes bytes;
};

struct FakeLibusb::Hotplug {
    int handle = 0;
    // A bit mask of the events wanted, tested against each event on delivery.
    int events = 0;
    int vendorId = LIBUSB_HOTPLUG_MATCH_ANY;
    libusb_hotplug_callback_fn callback = nullptr;
    void* user = nullptr;
};

// These overloads undo the casts made when the pointers were given out. Nothing can be checked
// here, so the argument must come from this table.
FakeLibusb* FakeLibusb::of(libusb_context* context) {
    return reinterpret_cast<FakeLibusb*>(context);
}
FakeLibusb* FakeLibusb::of(libusb_device* device) {
    return reinterpret_cast<Device*>(device)->owner;
}
FakeLibusb* FakeLibusb::of(libusb_device_handle* handle) {
    return reinterpret_cast<Handle*>(handle)->owner;
}

// The table's functions: each finds its fake from the context, device, handle or transfer it is
// given, so a context that outlives its test keeps talking to its own fake.
struct FakeLibusb::Api {
    static int init(libusb_context** context) {
        FakeLibusb* fake = g_current.load();
        if (!fake)
            return LIBUSB_ERROR_OTHER;
        *context = reinterpret_cast<libusb_context*>(fake);
        return LIBUSB_SUCCESS;
    }
    // Only marks the fake, which the test still owns and reads. Each handle still open counts as
    // one misuse, because libusb wants handles closed before exit.
    static void exit(libusb_context* context) {
        FakeLibusb* fake = of(context);
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        fake->m_exited = true;
        for (const auto& handle : fake->m_handles)
            if (handle->open)
                ++fake->m_misuses;
    }
    // Capabilities other than hotplug are always reported as present. Hotplug follows the test's
    // setting and is absent when there is no fake.
    static int hasCapability(uint32_t capability) {
        FakeLibusb* fake = g_current.load();
        if (capability != LIBUSB_CAP_HAS_HOTPLUG)
            return 1;
        if (!fake)
            return 0;
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        return fake->m_hotplugCapability ? 1 : 0;
    }

    static ssize_t getDeviceList(libusb_context* context, libusb_device*** list) {
        FakeLibusb* fake = of(context);
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        std::vector<libusb_device*> devices;
        for (const auto& device : fake->m_devices)
            if (device->attached)
                devices.push_back(reinterpret_cast<libusb_device*>(device.get()));
        // Slot 0 carries the fake, so the list can be freed without a device in it.
        auto** storage = new libusb_device*[devices.size() + 2];
        // With two devices attached the array has four slots: fake, device, device, null. The
        // caller's list starts at the second, and the result is 2.
        storage[0] = reinterpret_cast<libusb_device*>(fake);
        std::copy(devices.begin(), devices.end(), storage + 1);
        storage[devices.size() + 1] = nullptr;
        *list = storage + 1;
        // m_openLists falls again when a list is freed, while m_listsTaken only grows, so one
        // shows leaks and the other how often the bus was scanned.
        ++fake->m_openLists;
        ++fake->m_listsTaken;
        return static_cast<ssize_t>(devices.size());
    }
    // The unref flag is ignored, since devices here carry no reference count.
    static void freeDeviceList(libusb_device** list, int) {
        if (!list)
            return;
        auto* fake = reinterpret_cast<FakeLibusb*>(list[-1]);
        {
            std::lock_guard<std::mutex> lock(fake->m_mutex);
            --fake->m_openLists;
        }
        // The caller's pointer is one slot into the allocation, and delete[] needs its start.
        delete[](list - 1);
    }
    // Reads the spec without the lock: attach fills it before the device is listed, and nothing
    // here changes it later.
    static int getDeviceDescriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
        const Device& d = *reinterpret_cast<Device*>(device);
        *descriptor = libusb_device_descriptor{};
        descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
        descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
        descriptor->bcdUSB = 0x0200;
        descriptor->bDeviceClass = d.spec.deviceClass;
        descriptor->bMaxPacketSize0 = 64;
        descriptor->idVendor = d.spec.vendorId;
        descriptor->idProduct = d.spec.productId;
        descriptor->bNumConfigurations = 1;
        return LIBUSB_SUCCESS;
    }
    // Copies only the top structure. Its interface pointer still leads into the device's own
    // vectors, so freeing the copy deletes one object and nothing below it.
    static int getActiveConfigDescriptor(libusb_device* device, libusb_config_descriptor** config) {
        Device& d = *reinterpret_cast<Device*>(device);
        std::lock_guard<std::mutex> lock(d.owner->m_mutex);
        *config = new libusb_config_descriptor(d.config);
        ++d.owner->m_openConfigs;
        return LIBUSB_SUCCESS;
    }
    static void freeConfigDescriptor(libusb_config_descriptor* config) {
        if (!config)
            return;
        delete config;
        if (FakeLibusb* fake = g_current.load()) {
            std::lock_guard<std::mutex> lock(fake->m_mutex);
            --fake->m_openConfigs;
        }
    }
    static uint8_t getBusNumber(libusb_device* device) { return reinterpret_cast<Device*>(device)->spec.bus; }
    // Three ports with room for two give LIBUSB_ERROR_OVERFLOW and leave the buffer untouched. An
    // empty chain gives 0.
    static int getPortNumbers(libusb_device* device, uint8_t* ports, int length) {
        const auto& chain = reinterpret_cast<Device*>(device)->spec.ports;
        if (static_cast<int>(chain.size()) > length)
            return LIBUSB_ERROR_OVERFLOW;
        std::copy(chain.begin(), chain.end(), ports);
        return static_cast<int>(chain.size());
    }
    static uint8_t getDeviceAddress(libusb_device* device) {
        return reinterpret_cast<Device*>(device)->spec.address;
    }

    static int open(libusb_device* device, libusb_device_handle** handle) {
        Device& d = *reinterpret_cast<Device*>(device);
        FakeLibusb* fake = d.owner;
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        // The error set in the spec comes first, so a device can refuse to open whether or not it
        // is attached.
        if (d.spec.openError != 0)
            return d.spec.openError;
        if (!d.attached)
            return LIBUSB_ERROR_NO_DEVICE;
        auto created = std::make_unique<Handle>();
        created->owner = fake;
        created->device = &d;
        *handle = reinterpret_cast<libusb_device_handle*>(created.get());
        fake->m_handles.push_back(std::move(created));
        return LIBUSB_SUCCESS;
    }
    // Every transfer of this handle still in flight or waiting for its callback counts as one
    // misuse, because libusb wants them finished before the close. One of each adds two, and
    // closing an already closed handle adds another.
    static void close(libusb_device_handle* handle) {
        Handle& h = *reinterpret_cast<Handle*>(handle);
        FakeLibusb* fake = h.owner;
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        if (!h.open)
            ++fake->m_misuses;
        for (const InFlight& entry : fake->m_inFlight)
            if (entry.handle == &h)
                ++fake->m_misuses;
        for (const Ready& entry : fake->m_ready)
            if (entry.transfer->dev_handle == handle)
                ++fake->m_misuses;
        h.open = false;
        h.claimed.clear();
    }
    static int setAutoDetachKernelDriver(libusb_device_handle* handle, int enable) {
        FakeLibusb* fake = of(handle);
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        if (enable)
            ++fake->m_detachRequests;
        return LIBUSB_SUCCESS;
    }
    // Claims are kept per handle in a set, so claiming the same interface twice succeeds and one
    // release undoes both. Another handle's claims are not looked at.
    static int claimInterface(libusb_device_handle* handle, int number) {
        Handle& h = *reinterpret_cast<Handle*>(handle);
        std::lock_guard<std::mutex> lock(h.owner->m_mutex);
        if (h.device->spec.claimError != 0)
            return h.device->spec.claimError;
        for (const FakeInterface& interface : h.device->spec.interfaces) {
            if (interface.number == number) {
                h.claimed.insert(number);
                return LIBUSB_SUCCESS;
            }
        }
        return LIBUSB_ERROR_NOT_FOUND;
    }
    static int releaseInterface(libusb_device_handle* handle, int number) {
        Handle& h = *reinterpret_cast<Handle*>(handle);
        std::lock_guard<std::mutex> lock(h.owner->m_mutex);
        return h.claimed.erase(number) ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
    }

    // The isochronous packet count is ignored and no room is made for packets. The memory is
    // zeroed, and the transfer belongs to whichever fake is current now.
    static libusb_transfer* allocTransfer(int) {
        FakeLibusb* fake = g_current.load();
        auto* transfer = static_cast<libusb_transfer*>(std::calloc(1, sizeof(libusb_transfer)));
        {
            std::lock_guard<std::mutex> lock(g_transfersMutex);
            g_transfers[transfer] = fake;
        }
        if (fake) {
            std::lock_guard<std::mutex> lock(fake->m_mutex);
            ++fake->m_liveTransfers;
        }
        return transfer;
    }
    static void freeTransfer(libusb_transfer* transfer) {
        if (!transfer)
            return;
        FakeLibusb* fake = ownerOf(transfer);
        {
            // The entry goes before the memory does. Otherwise a new transfer given the same
            // address by another thread could lose its fresh entry.
            std::lock_guard<std::mutex> lock(g_transfersMutex);
            g_transfers.erase(transfer);
        }
        if (fake) {
            std::lock_guard<std::mutex> lock(fake->m_mutex);
            // Transfers in m_ready count as in flight too, since their callback is still to come
            // and would use the freed memory.
            const bool inFlight =
                std::any_of(fake->m_inFlight.begin(), fake->m_inFlight.end(),
                            [&](const InFlight& entry) { return entry.transfer == transfer; }) ||
                std::any_of(fake->m_ready.begin(), fake->m_ready.end(),
                            [&](const Ready& entry) { return entry.transfer == transfer; });
            if (inFlight)
                ++fake->m_freedInFlight;
            --fake->m_liveTransfers;
        }
        // Freed even when in flight: AddressSanitizer then reports the completion that touches it.
        std::free(transfer);
    }
    static int submitTransfer(libusb_transfer* transfer) {
        Handle& h = *reinterpret_cast<Handle*>(transfer->dev_handle);
        FakeLibusb* fake = h.owner;
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        // Exchanging with 0 makes the injected error hit a single submit. It comes before every
        // other check, so such a submit neither counts as misuse nor records its timeout.
        if (fake->m_nextSubmitError != 0)
            return std::exchange(fake->m_nextSubmitError, 0);
        if (!h.open) {
            ++fake->m_misuses;
            return LIBUSB_ERROR_NO_DEVICE;
        }
        if (!h.device->attached)
            return LIBUSB_ERROR_NO_DEVICE;
        // Only bulk transfers are checked. Control transfers use endpoint 0, which belongs to no
        // interface and needs no claim.
        if (transfer->type == LIBUSB_TRANSFER_TYPE_BULK &&
            !h.device->hasEndpoint(transfer->endpoint, h.claimed)) {
            ++fake->m_misuses;
            return LIBUSB_ERROR_NOT_FOUND;
        }
        InFlight entry{transfer, &h, std::nullopt};
        if (transfer->timeout > 0)
            entry.deadline = Clock::now() + std::chrono::milliseconds(transfer->timeout);
        fake->m_timeouts[transfer->endpoint].push_back(transfer->timeout);
        fake->m_inFlight.push_back(entry);
        // Control transfers, and writes while auto-completion is on, finish at once; a read waits
        // for the test to call complete or fail. Even then the transfer only moves to m_ready, so
        // its callback never runs inside submit.
        const bool completeNow =
            transfer->type == LIBUSB_TRANSFER_TYPE_CONTROL || (!isIn(transfer) && fake->m_autoCompleteWrites);
        if (completeNow)
            fake->completeLocked(std::prev(fake->m_inFlight.end()), LIBUSB_TRANSFER_COMPLETED, {});
        fake->m_changed.notify_all();
        return LIBUSB_SUCCESS;
    }
    // A transfer that has already finished is no longer in m_inFlight: the cancel reports not
    // found, and the callback sees the earlier status.
    static int cancelTransfer(libusb_transfer* transfer) {
        FakeLibusb* fake = ownerOf(transfer);
        if (!fake)
            return LIBUSB_ERROR_NOT_FOUND;
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        const auto it = std::find_if(fake->m_inFlight.begin(), fake->m_inFlight.end(),
                                     [&](const InFlight& entry) { return entry.transfer == transfer; });
        if (it == fake->m_inFlight.end())
            return LIBUSB_ERROR_NOT_FOUND;
        // Claims success but leaves the transfer in flight, so a test can see how the caller copes
        // with a cancellation that never arrives.
        if (fake->m_ignoreCancel)
            return LIBUSB_SUCCESS;
        fake->completeLocked(it, LIBUSB_TRANSFER_CANCELLED, {});
        fake->m_changed.notify_all();
        return LIBUSB_SUCCESS;
    }

    // Adds both parts of the time: 1 s and 500000 us wait 1500000 us. A null timeout counts as
    // zero, which handles what is ready and returns.
    static int handleEventsTimeoutCompleted(libusb_context* context, timeval* timeout, int*) {
        const auto wait = std::chrono::seconds(timeout ? timeout->tv_sec : 0) +
                          std::chrono::microseconds(timeout ? timeout->tv_usec : 0);
        return of(context)->handleEvents(std::chrono::duration_cast<std::chrono::microseconds>(wait));
    }
    static void interruptEventHandler(libusb_context* context) {
        FakeLibusb* fake = of(context);
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        // The flag stays set until handleEvents takes it, so an interrupt sent between two calls
        // ends the next one early.
        fake->m_interrupted = true;
        fake->m_changed.notify_all();
    }
    // Flags, product id and device class are ignored, and devices already present are not
    // announced again. An arrival still queued does reach the new registration.
    static int hotplugRegisterCallback(libusb_context* context, int events, int, int vendorId, int, int,
                                       libusb_hotplug_callback_fn callback, void* user,
                                       libusb_hotplug_callback_handle* handle) {
        FakeLibusb* fake = of(context);
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        Hotplug registration{fake->m_nextHotplugHandle++, events, vendorId, callback, user};
        fake->m_hotplugs.push_back(registration);
        if (handle)
            *handle = registration.handle;
        return LIBUSB_SUCCESS;
    }
    static void hotplugDeregisterCallback(libusb_context* context, libusb_hotplug_callback_handle handle) {
        FakeLibusb* fake = of(context);
        std::lock_guard<std::mutex> lock(fake->m_mutex);
        fake->m_hotplugs.erase(std::remove_if(fake->m_hotplugs.begin(), fake->m_hotplugs.end(),
                                              [&](const Hotplug& h) { return h.handle == handle; }),
                               fake->m_hotplugs.end());
    }
};

const OndrixUsbLibrary::LibusbApi& FakeLibusb::api() {
    // The entries are positional and must keep the order of LibusbApi's fields. Only the error
    // names come from the real library.
    static const OndrixUsbLibrary::LibusbApi table{
        &Api::init,
        &Api::exit,
        &Api::hasCapability,
        &::libusb_error_name,
        &Api::getDeviceList,
        &Api::freeDeviceList,
        &Api::getDeviceDescriptor,
        &Api::getActiveConfigDescriptor,
        &Api::freeConfigDescriptor,
        &Api::getBusNumber,
        &Api::getPortNumbers,
        &Api::getDeviceAddress,
        &Api::open,
        &Api::close,
        &Api::setAutoDetachKernelDriver,
        &Api::claimInterface,
        &Api::releaseInterface,
        &Api::allocTransfer,
        &Api::freeTransfer,
        &Api::submitTransfer,
        &Api::cancelTransfer,
        &Api::handleEventsTimeoutCompleted,
        &Api::interruptEventHandler,
        &Api::hotplugRegisterCallback,
        &Api::hotplugDeregisterCallback,
    };
    return table;
}

// Becomes the current fake and remembers the one before it, so fakes can nest when they are
// destroyed in reverse order.
FakeLibusb::FakeLibusb() : m_previous(g_current.exchange(this)) {}

FakeLibusb::~FakeLibusb() {
    FakeLibusb* self = this;
    // Puts the previous fake back only if this one is still current. The copy in `self` is needed
    // because a failed exchange writes to its first argument.
    g_current.compare_exchange_strong(self, m_previous);
    std::lock_guard<std::mutex> lock(g_transfersMutex);
    // Transfers that outlive this fake lose their link to it, so freeing them later does not touch
    // a destroyed object.
    for (auto& entry : g_transfers)
        if (entry.second == this)
            entry.second = nullptr;
}

// The caller holds m_mutex and notifies m_changed where a waiter may need it. The erase
// invalidates iterators into m_inFlight, so `it` must not be used afterwards. The first outcome
// wins, since a moved transfer is no longer found by a cancel, a timeout or a detach.
void FakeLibusb::completeLocked(std::deque<InFlight>::iterator it, libusb_transfer_status status,
                                Bytes bytes) {
    m_ready.push_back(Ready{it->transfer, status, std::move(bytes)});
    m_inFlight.erase(it);
}

void FakeLibusb::expireLocked(Clock::time_point now) {
    // After a removal the next entry slides into the same index, so the index advances only past
    // entries that stay. With expired, live, expired it goes 0, 0, 1 and removes both expired
    // ones.
    for (std::size_t i = 0; i < m_inFlight.size();) {
        if (m_inFlight[i].deadline && *m_inFlight[i].deadline <= now)
            completeLocked(m_inFlight.begin() + static_cast<std::ptrdiff_t>(i), LIBUSB_TRANSFER_TIMED_OUT,
                           {});
        else
            ++i;
    }
}

// Waits for work, an interrupt or the end of the timeout, then delivers one batch: hotplug events
// first, then finished transfers. After a detach the departure callback therefore runs before the
// callbacks with LIBUSB_TRANSFER_NO_DEVICE.
int FakeLibusb::handleEvents(std::chrono::microseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_eventThread = std::this_thread::get_id();
    const auto until = Clock::now() + timeout;
    for (;;) {
        const auto now = Clock::now();
        expireLocked(now);
        if (!m_ready.empty() || !m_hotplugEvents.empty() || m_interrupted)
            break;
        // Tested after the ready check, so a call with timeout 0 still delivers what is waiting.
        if (now >= until)
            return LIBUSB_SUCCESS;
        // Nothing notifies when a deadline passes, so the wait ends at the nearest one. With a
        // timeout of 100 ms and a deadline in 30 ms it wakes after 30 ms and expires that
        // transfer.
        auto wake = until;
        for (const InFlight& entry : m_inFlight)
            if (entry.deadline)
                wake = std::min(wake, *entry.deadline);
        m_changed.wait_until(lock, wake);
    }
    const bool interrupted = std::exchange(m_interrupted, false);
    std::deque<Ready> ready;
    // Taking the whole queue bounds the call: a transfer that a callback submits again and that
    // finishes at once waits for the next call instead of extending this loop.
    ready.swap(m_ready);
    std::deque<std::pair<libusb_device*, libusb_hotplug_event>> events;
    events.swap(m_hotplugEvents);
    // An interrupt is reported only when there was nothing else to do. Together with work it is
    // used up and the call returns success.
    if (interrupted && ready.empty() && events.empty())
        return LIBUSB_ERROR_INTERRUPTED;

    for (const auto& [device, event] : events) {
        const auto* d = reinterpret_cast<const Device*>(device);
        // A copy, because the callbacks run without the lock and may add or remove registrations
        // during the loop.
        const std::vector<Hotplug> registrations = m_hotplugs;
        for (const Hotplug& registration : registrations) {
            if ((registration.events & event) == 0 || (registration.vendorId != LIBUSB_HOTPLUG_MATCH_ANY &&
                                                       registration.vendorId != d->spec.vendorId))
                continue;
            m_hotplugThread = std::this_thread::get_id();
            // The callback may call back into the table, whose functions take m_mutex; holding it
            // here would deadlock.
            lock.unlock();
            const int done = registration.callback(reinterpret_cast<libusb_context*>(this), device, event,
                                                   registration.user);
            lock.lock();
            // As in libusb, a nonzero return from the callback ends its registration. It is looked
            // up by handle, since the list may have changed meanwhile.
            if (done)
                m_hotplugs.erase(
                    std::remove_if(m_hotplugs.begin(), m_hotplugs.end(),
                                   [&](const Hotplug& h) { return h.handle == registration.handle; }),
                    m_hotplugs.end());
        }
        // Raised after the callbacks have returned, and also for an event that no registration
        // wanted.
        ++m_hotplugEventsHandled;
        m_changed.notify_all();
    }

    for (Ready& entry : ready) {
        libusb_transfer* transfer = entry.transfer;
        libusb_transfer_status status = entry.status;
        int actual = 0;
        if (transfer->type == LIBUSB_TRANSFER_TYPE_CONTROL) {
            FakeControl control;
            // The first eight bytes of a control buffer are the setup packet, with 16-bit fields
            // low byte first: 0x34 then 0x12 gives 0x1234.
            const uint8_t* setup = transfer->buffer;
            control.requestType = setup[0];
            control.request = setup[1];
            control.value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
            control.index = static_cast<uint16_t>(setup[4] | setup[5] << 8);
            control.length = static_cast<uint16_t>(setup[6] | setup[7] << 8);
            if (status == LIBUSB_TRANSFER_COMPLETED) {
                uint8_t* data = transfer->buffer + LIBUSB_CONTROL_SETUP_SIZE;
                if (control.requestType & LIBUSB_ENDPOINT_IN) {
                    // Neither the reply nor the requested length is exceeded: a 10-byte reply to a
                    // request for 4 bytes delivers 4. The reply is not used up and serves later
                    // requests as well.
                    actual = static_cast<int>(std::min<std::size_t>(m_controlReply.size(), control.length));
                    std::copy_n(m_controlReply.begin(), actual, data);
                } else {
                    control.data.assign(data, data + control.length);
                    actual = control.length;
                }
            }
            // Recorded whatever the status; `data` is filled only for an OUT request that
            // completed.
            m_controls.push_back(std::move(control));
        } else if (isIn(transfer)) {
            if (status == LIBUSB_TRANSFER_COMPLETED) {
                // Copies no more than the buffer holds. 70 bytes for a 64-byte buffer deliver the
                // first 64, and the status becomes LIBUSB_TRANSFER_OVERFLOW.
                actual = static_cast<int>(std::min<std::size_t>(entry.bytes.size(), transfer->length));
                if (entry.bytes.size() > static_cast<std::size_t>(transfer->length))
                    status = LIBUSB_TRANSFER_OVERFLOW;
                std::copy_n(entry.bytes.begin(), actual, transfer->buffer);
            }
        } else if (status == LIBUSB_TRANSFER_COMPLETED) {
            // Read at completion, as the controller would: a buffer freed in flight shows here.
            Bytes sent(transfer->buffer, transfer->buffer + transfer->length);
            actual = transfer->length;
            // Stored before the callback runs, so a test woken by that callback already finds the
            // write.
            m_writes[transfer->endpoint].push_back(std::move(sent));
        }
        lock.unlock();
        transfer->status = status;
        transfer->actual_length = actual;
        // The transfer is not touched after this call, because the callback may free it or submit
        // it again. The lock is released for the same reason as with hotplug callbacks.
        transfer->callback(transfer);
        lock.lock();
    }
    return LIBUSB_SUCCESS;
}

void FakeLibusb::setHotplugCapability(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hotplugCapability = on;
}

// The arrival is queued even when nobody is registered yet. The queued pointer stays valid after
// the move into m_devices, as only the owning pointer moves.
int FakeLibusb::attach(FakeDeviceSpec spec) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto device = std::make_unique<Device>();
    device->owner = this;
    device->id = m_nextDeviceId++;
    device->spec = std::move(spec);
    device->build();
    m_hotplugEvents.emplace_back(reinterpret_cast<libusb_device*>(device.get()),
                                 LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    const int id = device->id;
    m_devices.push_back(std::move(device));
    m_changed.notify_all();
    return id;
}

// An unknown id or a device already detached changes nothing. Otherwise its transfers end with
// LIBUSB_TRANSFER_NO_DEVICE and later opens and submits fail.
void FakeLibusb::detach(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& device : m_devices) {
        if (device->id != id || !device->attached)
            continue;
        device->attached = false;
        for (std::size_t i = 0; i < m_inFlight.size();) {
            if (m_inFlight[i].handle->device == device.get())
                completeLocked(m_inFlight.begin() + static_cast<std::ptrdiff_t>(i), LIBUSB_TRANSFER_NO_DEVICE,
                               {});
            else
                ++i;
        }
        m_hotplugEvents.emplace_back(reinterpret_cast<libusb_device*>(device.get()),
                                     LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);
    }
    m_changed.notify_all();
}

// Waits for a bulk transfer on the endpoint, so a test may call this before the code under test
// has submitted its read. The oldest one takes the bytes; if none comes within the hang guard,
// they are dropped without an error.
void FakeLibusb::complete(uint8_t endpointAddress, Bytes bytes) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = [&] {
        return std::find_if(m_inFlight.begin(), m_inFlight.end(), [&](const InFlight& entry) {
            return entry.transfer->endpoint == endpointAddress &&
                   entry.transfer->type == LIBUSB_TRANSFER_TYPE_BULK;
        });
    };
    m_changed.wait_for(lock, ::TestSupport::kHangGuard, [&] { return found() != m_inFlight.end(); });
    // Searched again because the wait yields only a truth value, not the position.
    const auto it = found();
    if (it == m_inFlight.end())
        return;
    completeLocked(it, LIBUSB_TRANSFER_COMPLETED, std::move(bytes));
    m_changed.notify_all();
}

// Like complete, but takes any transfer type on the endpoint and delivers no bytes.
void FakeLibusb::fail(uint8_t endpointAddress, libusb_transfer_status status) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = [&] {
        return std::find_if(m_inFlight.begin(), m_inFlight.end(), [&](const InFlight& entry) {
            return entry.transfer->endpoint == endpointAddress;
        });
    };
    m_changed.wait_for(lock, ::TestSupport::kHangGuard, [&] { return found() != m_inFlight.end(); });
    const auto it = found();
    if (it == m_inFlight.end())
        return;
    completeLocked(it, status, {});
    m_changed.notify_all();
}

// Affects only writes submitted from now on; those already in flight still need complete or fail.
void FakeLibusb::setAutoCompleteWrites(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_autoCompleteWrites = on;
}

// Read when handleEvents delivers a control transfer, not at its submit, so a change in between
// still applies.
void FakeLibusb::setControlReply(Bytes bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controlReply = std::move(bytes);
}

void FakeLibusb::failNextSubmit(int error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nextSubmitError = error;
}

void FakeLibusb::setIgnoreCancel(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ignoreCancel = on;
}

// Leaves out finished transfers whose callback is still due, which pendingTotal includes.
std::size_t FakeLibusb::pending(uint8_t endpointAddress) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_inFlight.begin(), m_inFlight.end(),
                      [&](const InFlight& entry) { return entry.transfer->endpoint == endpointAddress; }));
}

std::size_t FakeLibusb::pendingTotal() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inFlight.size() + m_ready.size();
}

// Passes with more than `count` as well. Returns false when the hang guard's limit is over first.
bool FakeLibusb::waitForPending(uint8_t endpointAddress, std::size_t count) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, ::TestSupport::kHangGuard, [&] {
        return static_cast<std::size_t>(
                   std::count_if(m_inFlight.begin(), m_inFlight.end(), [&](const InFlight& entry) {
                       return entry.transfer->endpoint == endpointAddress;
                   })) >= count;
    });
}

// Returns a copy, which the event thread cannot change while the test reads it. An endpoint
// without completed writes gives an empty list.
std::vector<Bytes> FakeLibusb::writes(uint8_t endpointAddress) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_writes.find(endpointAddress);
    return it == m_writes.end() ? std::vector<Bytes>{} : it->second;
}

std::vector<FakeControl> FakeLibusb::controls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controls;
}

// Holds one entry per accepted submit, in order, with 0 for no limit; rejected submits leave none.
std::vector<unsigned int> FakeLibusb::submittedTimeouts(uint8_t endpointAddress) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_timeouts.find(endpointAddress);
    return it == m_timeouts.end() ? std::vector<unsigned int>{} : it->second;
}

int FakeLibusb::freedInFlight() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_freedInFlight;
}

int FakeLibusb::misuses() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_misuses;
}

int FakeLibusb::openHandles() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_handles.begin(), m_handles.end(), [](const auto& handle) { return handle->open; }));
}

// The union over all handles: one holding 0 and another holding 1 give {0, 1}. Closed handles add
// nothing, since close clears their claims.
std::set<int> FakeLibusb::claimedInterfaces() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::set<int> claimed;
    for (const auto& handle : m_handles)
        claimed.insert(handle->claimed.begin(), handle->claimed.end());
    return claimed;
}

int FakeLibusb::liveTransfers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_liveTransfers;
}

int FakeLibusb::openDeviceLists() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openLists;
}

int FakeLibusb::deviceListsTaken() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_listsTaken;
}

int FakeLibusb::openConfigDescriptors() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openConfigs;
}

int FakeLibusb::hotplugRegistrations() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_hotplugs.size());
}

// Reports the newest registration still in place; one without a vendor filter gives
// LIBUSB_HOTPLUG_MATCH_ANY, not an empty result.
std::optional<int> FakeLibusb::hotplugVendorId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_hotplugs.empty())
        return std::nullopt;
    return m_hotplugs.back().vendorId;
}

int FakeLibusb::detachRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_detachRequests;
}

// The thread of the latest handleEvents call, or a default id that matches no thread before the
// first.
std::thread::id FakeLibusb::eventThread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eventThread;
}

std::thread::id FakeLibusb::hotplugThread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hotplugThread;
}

int FakeLibusb::hotplugEventsHandled() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hotplugEventsHandled;
}

bool FakeLibusb::exited() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exited;
}

} // namespace Ondrix::DeviceNetwork::Testing
