#pragma once
// A scripted stand-in for libusb-1.0 behind the backend's function table. Devices are attached
// and detached by the test; transfers stay pending until the test completes or fails them, a
// write may complete at once, a transfer with a time-out fails when it passes, and cancelled
// transfers come back cancelled. Like libusb, every completion and hot-plug callback runs inside
// the event handling call, on the backend's event thread.
//
// It records how the backend used it: transfers freed while in flight (their memory is freed
// anyway, so AddressSanitizer sees a later completion touch it), submits on closed handles,
// handles closed with transfers in flight, handles and device lists left open.

#include "usb/Libusb/LibusbApi.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace Ondrix::DeviceNetwork::Testing {

using Bytes = std::vector<uint8_t>;

struct FakeEndpoint {
    uint8_t address = 0x81;
    uint16_t maxPacketSize = 512;
    uint8_t attributes = LIBUSB_TRANSFER_TYPE_BULK;
};

struct FakeInterface {
    uint8_t number = 0;
    uint8_t classCode = LIBUSB_CLASS_VENDOR_SPEC;
    uint8_t subclassCode = 0;
    std::vector<FakeEndpoint> endpoints;
};

struct FakeDeviceSpec {
    uint16_t vendorId = 0x1234;
    uint16_t productId = 0x0001;
    uint8_t deviceClass = LIBUSB_CLASS_PER_INTERFACE;
    uint8_t bus = 1;
    std::vector<uint8_t> ports{2};
    uint8_t address = 5;
    std::vector<FakeInterface> interfaces{
        FakeInterface{0, LIBUSB_CLASS_VENDOR_SPEC, 0, {FakeEndpoint{0x81, 512}, FakeEndpoint{0x01, 512}}}};
    // libusb's answer to an open or a claim of this device (0: success).
    int openError = 0;
    int claimError = 0;
};

// One completed control transfer, as the device saw it.
struct FakeControl {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    Bytes data; // what the host sent (out transfers)
};

class FakeLibusb {
public:
    FakeLibusb();
    ~FakeLibusb();
    FakeLibusb(const FakeLibusb&) = delete;
    FakeLibusb& operator=(const FakeLibusb&) = delete;

    // The function table. Calls without a context, device, handle or transfer to go by reach the
    // fake created last that still exists.
    static const OndrixUsbLibrary::LibusbApi& api();

    // --- script
    void setHotplugCapability(bool on);
    // Attaches a device and raises its arrival; answers its id.
    int attach(FakeDeviceSpec spec);
    // Detaches a device and raises its removal; its transfers in flight end with "no device".
    void detach(int id);
    // The oldest pending transfer on the endpoint address completes: an in transfer with these
    // bytes (more than it asked for: overflow), an out transfer with all its bytes taken.
    void complete(uint8_t endpointAddress, Bytes bytes = {});
    // The oldest pending transfer on the endpoint address ends with the status.
    void fail(uint8_t endpointAddress, libusb_transfer_status status);
    // Bulk writes complete as soon as they are submitted (the default); else they stay pending.
    void setAutoCompleteWrites(bool on);
    // Control transfers complete at once; an in transfer with these bytes.
    void setControlReply(Bytes bytes);
    // The next submit answers this libusb error.
    void failNextSubmit(int error);
    // Cancellations are accepted but never handed back (a controller that hangs).
    void setIgnoreCancel(bool on);

    // --- observe
    std::size_t pending(uint8_t endpointAddress) const;
    std::size_t pendingTotal() const;
    // Waits until at least `count` transfers are pending on the endpoint; false on time-out.
    bool waitForPending(uint8_t endpointAddress, std::size_t count) const;
    std::vector<Bytes> writes(uint8_t endpointAddress) const;
    std::vector<FakeControl> controls() const;
    std::vector<unsigned int> submittedTimeouts(uint8_t endpointAddress) const;
    int freedInFlight() const;
    int misuses() const;
    int openHandles() const;
    std::set<int> claimedInterfaces() const;
    int liveTransfers() const;
    int openDeviceLists() const;
    // Device lists taken so far: each poll of a manager without hot-plug takes one.
    int deviceListsTaken() const;
    int openConfigDescriptors() const;
    int hotplugRegistrations() const;
    std::optional<int> hotplugVendorId() const;
    // Arrivals and removals the event handling has delivered (to callbacks or to nobody).
    int hotplugEventsHandled() const;
    int detachRequests() const;
    std::thread::id eventThread() const;
    std::thread::id hotplugThread() const;
    bool exited() const;

private:
    struct Device;
    struct Handle;
    struct InFlight;
    struct Ready;
    struct Hotplug;
    struct Api;
    friend struct Api;

    static FakeLibusb* of(libusb_context* context);
    static FakeLibusb* of(libusb_device* device);
    static FakeLibusb* of(libusb_device_handle* handle);

    void completeLocked(std::deque<InFlight>::iterator it, libusb_transfer_status status, Bytes bytes);
    void expireLocked(std::chrono::steady_clock::time_point now);
    int handleEvents(std::chrono::microseconds timeout);

    // The fake created before this one is current again when this one goes.
    FakeLibusb* const m_previous;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_hotplugCapability = true;
    bool m_autoCompleteWrites = true;
    bool m_ignoreCancel = false;
    Bytes m_controlReply;
    int m_nextSubmitError = 0;
    bool m_interrupted = false;
    bool m_exited = false;

    std::list<std::unique_ptr<Device>> m_devices; // detached ones too: handles may point at them
    std::list<std::unique_ptr<Handle>> m_handles;
    int m_nextDeviceId = 1;
    std::deque<InFlight> m_inFlight;
    std::deque<Ready> m_ready;
    std::vector<Hotplug> m_hotplugs;
    std::deque<std::pair<libusb_device*, libusb_hotplug_event>> m_hotplugEvents;
    int m_nextHotplugHandle = 1;

    std::map<uint8_t, std::vector<Bytes>> m_writes;
    std::map<uint8_t, std::vector<unsigned int>> m_timeouts;
    std::vector<FakeControl> m_controls;
    int m_freedInFlight = 0;
    int m_misuses = 0;
    int m_liveTransfers = 0;
    int m_openLists = 0;
    int m_listsTaken = 0;
    int m_openConfigs = 0;
    int m_detachRequests = 0;
    int m_hotplugEventsHandled = 0;
    std::thread::id m_eventThread;
    std::thread::id m_hotplugThread;
};

} // namespace Ondrix::DeviceNetwork::Testing
