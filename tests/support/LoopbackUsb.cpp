/*
 * Plays USB devices and their bus in memory for tests. An opened LoopbackDeviceImpl forwards the
 * library's transfers to a shared LoopbackDevice: writes are recorded and answered at once, while
 * reads go to an InTransferQueue that the test feeds through queueRead. The test and the transfers
 * can run on different threads, so the device's changing state sits behind one mutex, and reads,
 * deliveries and failures reach the queue after that mutex is released. The manager maps paths to
 * devices, posts a change on attach and detach, and counts the starts and stops of its watching.
 */
#include "support/LoopbackUsb.h"

#include "usb/UsbFailure.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace Ondrix::DeviceNetwork::Testing {

using namespace OndrixUsbLibrary;

class LoopbackDeviceImpl final : public UsbDeviceImpl {
public:
    explicit LoopbackDeviceImpl(std::shared_ptr<LoopbackDevice> device) : m_device(std::move(device)) {}

    std::unique_ptr<IAsyncResult> writeAsync(uint8_t, const uint8_t* data, uint32_t size) override {
        return std::make_unique<CompletedAsyncResult>(m_device->write(data, size));
    }
    std::unique_ptr<IAsyncResult> readAsync(uint8_t, uint8_t* buffer, uint32_t size) override {
        return m_device->startRead(buffer, size);
    }
    std::unique_ptr<IAsyncResult> controlTransferAsync(uint8_t, uint8_t, uint8_t*, uint16_t, uint16_t,
                                                       uint16_t) override {
        return std::make_unique<CompletedAsyncResult>(0);
    }
    void close() override { m_device->close(); }
    std::vector<UsbInterfaceInfo> interfaces() const override { return m_device->interfaces(); }

private:
    std::shared_ptr<LoopbackDevice> m_device;
};

LoopbackDevice::LoopbackDevice(std::vector<UsbInterfaceInfo> interfaces)
    : m_interfaces(std::move(interfaces)) {}

// Neither a close nor a read failure outlasts the next open, but recorded writes, a write failure
// and the short-write setting do. A queue that has not failed is kept, along with what the test
// queued before opening. The device must be owned by a shared_ptr, as shared_from_this() throws
// otherwise.
std::unique_ptr<UsbDeviceImpl> LoopbackDevice::open() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = false;
        if (m_in->failure())
            m_in = InTransferQueue::create();
    }
    return std::make_unique<LoopbackDeviceImpl>(shared_from_this());
}

// Hands out a shared copy, so a caller can go on using its queue after the lock is released, even
// if open() replaces m_in meanwhile.
std::shared_ptr<InTransferQueue> LoopbackDevice::in() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_in;
}

void LoopbackDevice::queueRead(Bytes bytes) {
    in()->deliver(std::move(bytes));
}

void LoopbackDevice::failReads(const std::string& text) {
    in()->fail(text);
}

void LoopbackDevice::failWrites(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeFailure = text;
}

void LoopbackDevice::setShortWrites(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shortWrites = on;
}

std::vector<Bytes> LoopbackDevice::writes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

bool LoopbackDevice::waitForWrites(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_writes.size() >= count; });
}

std::size_t LoopbackDevice::pendingReads() const {
    return in()->pendingReads();
}

bool LoopbackDevice::isClosed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

std::unique_ptr<IAsyncResult> LoopbackDevice::startRead(uint8_t* buffer, uint32_t size) {
    std::shared_ptr<InTransferQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            ONDRIX_USB_FAIL("LoopbackDevice::readAsync", "device closed");
        queue = m_in;
    }
    return queue->read(buffer, size);
}

uint32_t LoopbackDevice::write(const uint8_t* data, uint32_t size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        ONDRIX_USB_FAIL("LoopbackDevice::write", "device closed");
    // Refused writes throw before the recording below, so writes() and waitForWrites() count
    // accepted transfers only.
    if (m_writeFailure)
        throw std::runtime_error(*m_writeFailure);
    m_writes.emplace_back(data, data + size);
    m_changed.notify_all();
    // Only the answer is short, not the record: of 64 bytes, all 64 are stored and 63 reported. A
    // zero-length write answers 0, since size - 1 would wrap around.
    return m_shortWrites && size > 0 ? size - 1 : size;
}

void LoopbackDevice::close() {
    // in() takes m_mutex itself, and the mutex is not recursive, so this has to come before the
    // lock below.
    in()->fail("device closed");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
}

LoopbackUsbManager::~LoopbackUsbManager() {
    // Called here because virtual calls no longer reach this class's overrides once the base
    // destructor runs.
    stopListeningForDestruction();
}

std::string LoopbackUsbManager::attach(uint16_t vendorId, uint16_t productId,
                                       std::shared_ptr<LoopbackDevice> device) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Numbers are not reused: a device attached as "loopback:1", detached and attached again
        // gets a new path.
        path = "loopback:" + std::to_string(m_nextPath++);
        m_devices[path] = Attached{vendorId, productId, std::move(device)};
    }
    postDevicesChanged();
    return path;
}

void LoopbackUsbManager::detach(const std::string& path) {
    std::shared_ptr<LoopbackDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_devices.find(path);
        if (it == m_devices.end())
            return;
        device = it->second.device;
        m_devices.erase(it);
    }
    // The path is already gone when the reads fail, so code that answers the failure by reopening
    // it finds nothing.
    device->failReads("device unplugged");
    postDevicesChanged();
}

std::vector<std::string> LoopbackUsbManager::getDevices(std::optional<uint16_t> vendorId,
                                                        std::optional<uint16_t> productId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> paths;
    for (const auto& [path, attached] : m_devices) {
        // The ids filter only as a pair; with just one of them given, every device is listed.
        if (vendorId && productId && (attached.vendorId != *vendorId || attached.productId != *productId))
            continue;
        paths.push_back(path);
    }
    return paths;
}

std::unique_ptr<UsbDeviceImpl> LoopbackUsbManager::openDevice(const std::string& path) {
    std::shared_ptr<LoopbackDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_devices.find(path);
        if (it == m_devices.end())
            ONDRIX_USB_FAIL("LoopbackUsbManager::openDevice", " Open device error: " + path + " not found.");
        device = it->second.device;
    }
    return device->open();
}

void LoopbackUsbManager::startEventsListening() {
    if (m_startDelay.count() > 0)
        std::this_thread::sleep_for(m_startDelay);
    // Counted after the delay, so starts() tells of starts that have finished.
    ++m_starts;
}

void LoopbackUsbManager::stopEventsListening() {
    ++m_stops;
}

} // namespace Ondrix::DeviceNetwork::Testing
