#pragma once

#include "link/BlenderInterfaces.h"
#include "link/LinkTypes.h"
#include "link/StreamBlender.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ondrix::DeviceNetwork {

// The address table of one device with the outgoing queue of every address, reserved in one
// block, and the multiplexer that fills each USB buffer from the queues in turn. A packet that
// does not fit a buffer is finished first in the next one, so no other address's bytes ever come
// between its parts.
//
// One recursive lock per device guards the table, every queue of the device and the fill: pushes
// from caller threads and the read thread, the send thread's fills and resets. Nothing is done
// for two devices under one lock, so devices never wait for each other. Callers may hold their
// own locks when they push (a node's link and task locks come first); under this lock only the
// stream maker of a new address is called (and it takes the network's own locks after it).
// Received packets and the listener are told with the lock released.
template <std::size_t MaxAddresses, std::size_t BufferSize, std::size_t SlotCount>
class InDeviceBlender final : public IDeviceBlender, public IDataUpdateListener {
    static_assert(MaxAddresses <= kAddressCount, "an address table holds at most 128 addresses");

public:
    using Outgoing = StreamBlender<BufferSize, SlotCount>;

    explicit InDeviceBlender(IDeviceSyncBlender& syncBlender) : m_syncBlender(syncBlender) {
        m_index.fill(-1);
    }
    InDeviceBlender(const InDeviceBlender&) = delete;
    InDeviceBlender& operator=(const InDeviceBlender&) = delete;

    // Told after every push (the transmitter wakes its send thread).
    void setDataListener(IDataUpdateListener* listener) { m_dataListener.store(listener); }

    IStreamBlender* getStream(uint8_t address) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return entryFor(address).receiving.get();
    }

    // The outgoing queue of an address, made with its receiving stream if the address is new.
    Outgoing& outgoing(uint8_t address) {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return entryFor(address).outgoing;
    }

    std::size_t write(uint8_t* buffer, std::size_t capacity) override {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_count == 0)
            return 0;
        std::size_t written = 0;
        for (std::size_t visit = 0; visit <= m_count && written < capacity; ++visit) {
            Entry& entry = m_entries[m_cursor];
            const auto result = entry.outgoing.writeLocked(buffer + written, capacity - written,
                                                           m_lastAddress, m_packetLimit);
            if (result.bytes > 0) {
                written += result.bytes;
                m_lastAddress = entry.address;
            }
            if (!result.finished) {
                // The cursor stays: the next buffer finishes this packet before anything else.
                m_packetLimit = 1;
                break;
            }
            m_cursor = (m_cursor + 1) % m_count;
            m_packetLimit = Outgoing::kAllPackets;
        }
        return written;
    }

    void reset() override {
        std::vector<IStreamBlender*> receiving;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_lastAddress = kInitialSendAddress;
            m_cursor = 0;
            m_packetLimit = Outgoing::kAllPackets;
            receiving.reserve(m_count);
            for (std::size_t i = 0; i < m_count; ++i) {
                m_entries[i].outgoing.reset();
                receiving.push_back(m_entries[i].receiving.get());
            }
        }
        // Told outside the blender lock: ending a node releases callers' receivers, whose own
        // locks may be held by threads that are waiting to push.
        for (IStreamBlender* stream : receiving)
            stream->accept(kindByte(PacketKind::Disconnect), nullptr, 0);
    }

    void dataReady() override {
        if (IDataUpdateListener* listener = m_dataListener.load())
            listener->dataReady();
    }

    std::size_t addressCount() const {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_count;
    }

private:
    struct Entry {
        uint8_t address = 0;
        std::shared_ptr<IStreamBlender> receiving;
        Outgoing outgoing;
    };

    Entry& entryFor(uint8_t address) {
        if (address >= kAddressCount)
            throw LinkProtocolError("Link address " + std::to_string(address) + " out of range");
        if (m_index[address] >= 0)
            return m_entries[static_cast<std::size_t>(m_index[address])];
        if (m_count == MaxAddresses)
            throw LinkProtocolError("Too many link addresses on one device: " +
                                    std::to_string(MaxAddresses + 1));
        Entry& entry = m_entries[m_count];
        entry.address = address;
        entry.outgoing.init(address, this, m_mutex);
        entry.receiving = m_syncBlender.createStream(entry.outgoing, *this);
        m_index[address] = static_cast<int16_t>(m_count);
        ++m_count;
        return entry;
    }

    IDeviceSyncBlender& m_syncBlender;
    mutable std::recursive_mutex m_mutex;
    // Read after every push; atomic so that pushes take no second lock for it.
    std::atomic<IDataUpdateListener*> m_dataListener{nullptr};
    std::array<Entry, MaxAddresses> m_entries;
    std::array<int16_t, kAddressCount> m_index;
    std::size_t m_count = 0;
    std::size_t m_cursor = 0;
    uint64_t m_packetLimit = Outgoing::kAllPackets;
    uint8_t m_lastAddress = kInitialSendAddress;
};

using DeviceBlender = InDeviceBlender<127, 512, 32>;

} // namespace Ondrix::DeviceNetwork
