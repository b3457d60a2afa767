#pragma once
// A scripted USB backend for tests: reads complete with queued transfers in the order they were
// issued, writes are recorded, failures are injected; the manager counts the starts and stops of
// its watching.

#include "usb/AbstractUsbManager.h"
#include "usb/InTransferQueue.h"
#include "usb/UsbDeviceImpl.h"
#include "usb/UsbTypes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Ondrix::DeviceNetwork::Testing {

using Bytes = std::vector<uint8_t>;

class LoopbackDevice : public std::enable_shared_from_this<LoopbackDevice> {
public:
    explicit LoopbackDevice(
        std::vector<OndrixUsbLibrary::UsbInterfaceInfo> interfaces = OndrixUsbLibrary::bulkPairInterface());

    // The next read completes with these bytes (none: a zero-length transfer). A transfer larger
    // than the read's buffer fills it and the rest completes the next read.
    void queueRead(Bytes bytes);
    // Pending and later reads fail with the text (an unplugged device), until the next open.
    void failReads(const std::string& text);
    // Later writes fail with the text.
    void failWrites(const std::string& text);
    // Later writes of n > 0 bytes answer n - 1.
    void setShortWrites(bool on);

    std::vector<Bytes> writes() const;
    // Waits until at least `count` writes were made; false on time-out.
    bool waitForWrites(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t pendingReads() const;
    bool isClosed() const;

    std::vector<OndrixUsbLibrary::UsbInterfaceInfo> interfaces() const { return m_interfaces; }
    std::unique_ptr<OndrixUsbLibrary::UsbDeviceImpl> open();

private:
    friend class LoopbackDeviceImpl;

    std::unique_ptr<OndrixUsbLibrary::IAsyncResult> startRead(uint8_t* buffer, uint32_t size);
    uint32_t write(const uint8_t* data, uint32_t size);
    void close();

    const std::vector<OndrixUsbLibrary::UsbInterfaceInfo> m_interfaces;
    std::shared_ptr<OndrixUsbLibrary::InTransferQueue> in() const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Replaced by an open after a close or a read failure.
    std::shared_ptr<OndrixUsbLibrary::InTransferQueue> m_in = OndrixUsbLibrary::InTransferQueue::create();
    std::vector<Bytes> m_writes;
    std::optional<std::string> m_writeFailure;
    bool m_shortWrites = false;
    bool m_closed = false;
};

class LoopbackUsbManager final : public OndrixUsbLibrary::AbstractUsbManager {
public:
    ~LoopbackUsbManager() override;

    // Attaches a device under a new path and posts the arrival; answers the path.
    std::string attach(uint16_t vendorId, uint16_t productId, std::shared_ptr<LoopbackDevice> device);
    // Removes the device and posts the removal; its reads fail as unplugged.
    void detach(const std::string& path);

    std::vector<std::string> getDevices(std::optional<uint16_t> vendorId,
                                        std::optional<uint16_t> productId) override;
    std::unique_ptr<OndrixUsbLibrary::UsbDeviceImpl> openDevice(const std::string& path) override;

    int starts() const { return m_starts.load(); }
    int stops() const { return m_stops.load(); }
    // Time the start of the watching takes, as a first enumeration would.
    void setStartDelay(std::chrono::microseconds delay) { m_startDelay = delay; }

protected:
    void startEventsListening() override;
    void stopEventsListening() override;

private:
    struct Attached {
        uint16_t vendorId;
        uint16_t productId;
        std::shared_ptr<LoopbackDevice> device;
    };
    std::mutex m_mutex;
    std::map<std::string, Attached> m_devices;
    int m_nextPath = 1;
    std::atomic<int> m_starts{0};
    std::atomic<int> m_stops{0};
    std::chrono::microseconds m_startDelay{0};
};

} // namespace Ondrix::DeviceNetwork::Testing
