#include "support/RawHost.h"

#include "link/LinkTypes.h"

#include <algorithm>
#include <cstring>

namespace Ondrix::DeviceNetwork::Testing {

// The receiving streams of every address: they register the device's announcements and forget
// them at ending statuses, and hand each packet to the host.
class RawHost::Receiver final : public IDeviceSyncBlender {
public:
    explicit Receiver(RawHost& host) : m_host(host) {}

    class Stream final : public IStreamBlender {
    public:
        Stream(RawHost& host, uint8_t address) : m_host(host), m_address(address) {}
        bool accept(uint8_t kind, const uint8_t* payload, uint32_t size) override {
            if (kind == kindByte(PacketKind::Broadcast)) {
                const StreamBlock block = StreamBlock::fromBytes(payload);
                if (!block.hostWrites())
                    m_table.registerBlock(block);
            }
            if (kind == kindByte(PacketKind::StatusTask) && endsTaskStreams(payload[kStatusTaskStatusOffset]))
                m_table.clear();
            std::lock_guard<std::mutex> lock(m_host.m_mutex);
            m_host.m_packets.push_back({m_address, kind, Bytes(payload, payload + size)});
            return true;
        }
        int payloadSize(uint8_t kind) const override {
            const StreamBlock* block = m_table.find(static_cast<uint8_t>(kind - kFirstDataKind));
            return block ? block->size : -1;
        }

    private:
        RawHost& m_host;
        uint8_t m_address;
        StreamTable m_table;
    };

    std::shared_ptr<IStreamBlender> createStream(OutgoingStream& outgoing, IDeviceBlender&) override {
        return std::make_shared<Stream>(m_host, outgoing.ownAddress());
    }

private:
    RawHost& m_host;
};

RawHost::RawHost(OndrixUsbLibrary::AbstractUsbManager& manager, const std::string& path)
    : m_device(std::make_unique<OndrixUsbLibrary::UsbDevice>(manager, path)),
      m_receiver(std::make_unique<Receiver>(*this)), m_blender(std::make_unique<DeviceBlender>(*m_receiver)),
      m_parser(std::make_unique<LinkParser>(*m_blender)) {
    m_reader = std::thread([this] { readLoop(); });
}

RawHost::~RawHost() {
    close();
}

void RawHost::close() {
    m_device->close();
    if (m_reader.joinable())
        m_reader.join();
}

void RawHost::readLoop() {
    const auto& in = m_device->interfaces().front().bulkIn.front();
    Bytes buffer(in.maxPacketSize);
    for (;;) {
        uint32_t n;
        try {
            n = m_device->readAsync(in.key, buffer.data(), static_cast<uint32_t>(buffer.size()))->wait();
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = e.what();
            m_changed.notify_all();
            return;
        }
        // Only this thread writes the stream state; the lock is for the readers of it.
        const bool parse = m_synchronised && n > 0;
        if (n == 0)
            m_synchronised = true;
        if (parse) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stream.insert(m_stream.end(), buffer.begin(), buffer.begin() + n);
        }
        std::optional<std::string> failure;
        if (parse) {
            try {
                m_parser->parse(buffer.data(), n);
            } catch (const std::exception& e) {
                failure = std::string("unreadable device bytes: ") + e.what();
            }
        }
        {
            // A transfer counts as read once its packets are listed: a test that waits for the
            // transfers and then takes the packets' count must not see a packet of them come later.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_transfers.emplace_back(buffer.begin(), buffer.begin() + n);
            if (failure)
                m_failure = failure;
        }
        m_changed.notify_all();
        if (failure)
            return;
    }
}

uint32_t RawHost::write(const Bytes& bytes) {
    const auto& out = m_device->interfaces().front().bulkOut.front();
    return m_device->write(out.key, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

uint32_t RawHost::writePacket(uint8_t address, uint8_t kind, const Bytes& payload) {
    Bytes bytes{address, kind};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return write(bytes);
}

std::vector<Bytes> RawHost::transfers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transfers;
}

std::vector<DevicePacket> RawHost::packets() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
}

std::vector<DevicePacket> RawHost::packetsFrom(std::size_t from) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (from >= m_packets.size())
        return {};
    return std::vector<DevicePacket>(m_packets.begin() + static_cast<std::ptrdiff_t>(from), m_packets.end());
}

Bytes RawHost::streamBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stream;
}

std::optional<std::string> RawHost::readFailure() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

bool RawHost::waitFor(const std::function<bool(const RawHost&)>& done,
                      std::chrono::milliseconds timeout) const {
    // done runs without the lock (it reads the host through its own locking) and may read state
    // that wakes nobody here, such as the device's own records: a change can come between it and
    // the wait, so the wait is cut into short slices and done asked again after each.
    constexpr auto kRecheck = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        lock.unlock();
        const bool ok = done(*this);
        lock.lock();
        if (ok)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            lock.unlock();
            return done(*this);
        }
        m_changed.wait_until(lock, std::min(deadline, now + kRecheck));
    }
}

bool RawHost::waitForPackets(std::size_t count, std::chrono::milliseconds timeout) const {
    return waitFor([count](const RawHost& host) { return host.packets().size() >= count; }, timeout);
}

Bytes taskIdPayload(const TaskId& task) {
    Bytes bytes(16);
    std::memcpy(bytes.data(), &task, 16);
    return bytes;
}

Bytes statusPayload(const TaskId& task, uint8_t status) {
    Bytes bytes = taskIdPayload(task);
    bytes.push_back(status);
    return bytes;
}

Bytes uint32Bytes(uint32_t value) {
    Bytes bytes(4);
    writeUint32(bytes.data(), value);
    return bytes;
}

Bytes uint64Bytes(uint64_t value) {
    Bytes bytes(8);
    writeUint64(bytes.data(), value);
    return bytes;
}

} // namespace Ondrix::DeviceNetwork::Testing
