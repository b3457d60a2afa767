#pragma once
// A host reduced to bytes, for tests of a device behind the USB seam: it opens the device, reads
// its transfers on a thread of its own and cuts what follows the device's first zero-length
// transfer into packets with the host's parser (data sized by the device's announcements, as the
// link rules say), and writes whatever the test gives it.

#include "link/InDeviceBlender.h"
#include "link/LinkParser.h"
#include "support/HangGuard.h"
#include "support/LinkTestSupport.h"
#include "usb/AbstractUsbManager.h"
#include "usb/UsbDevice.h"

#include <Ondrix/DeviceNetwork/Types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Ondrix::DeviceNetwork::Testing {

using DevicePacket = ReceivedPacket;

class RawHost {
public:
    RawHost(OndrixUsbLibrary::AbstractUsbManager& manager, const std::string& path);
    ~RawHost();

    // One transfer to the out endpoint; answers the count the device took (throws on failure).
    uint32_t write(const Bytes& bytes);
    uint32_t writePacket(uint8_t address, uint8_t kind, const Bytes& payload);

    std::vector<Bytes> transfers() const;
    std::vector<DevicePacket> packets() const;
    // The bytes after the device's first zero-length transfer.
    Bytes streamBytes() const;
    std::optional<std::string> readFailure() const;

    bool waitFor(const std::function<bool(const RawHost&)>& done,
                 std::chrono::milliseconds timeout = ::TestSupport::kHangGuard) const;
    bool waitForPackets(std::size_t count,
                        std::chrono::milliseconds timeout = ::TestSupport::kHangGuard) const;
    // The packets that arrived since `from` (an index into packets()).
    std::vector<DevicePacket> packetsFrom(std::size_t from) const;

    OndrixUsbLibrary::UsbDevice& device() { return *m_device; }
    void close();

private:
    class Receiver;
    void readLoop();

    std::unique_ptr<OndrixUsbLibrary::UsbDevice> m_device;
    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<DeviceBlender> m_blender;
    std::unique_ptr<LinkParser> m_parser;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Bytes> m_transfers;
    std::vector<DevicePacket> m_packets;
    Bytes m_stream;
    bool m_synchronised = false;
    std::optional<std::string> m_failure;
    std::thread m_reader;
};

// Payload helpers of the control packets.
Bytes taskIdPayload(const TaskId& task);
Bytes statusPayload(const TaskId& task, uint8_t status);
Bytes uint32Bytes(uint32_t value);
Bytes uint64Bytes(uint64_t value);

} // namespace Ondrix::DeviceNetwork::Testing
