#pragma once

#include "link/BlenderInterfaces.h"
#include "link/LinkTypes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

namespace Ondrix::DeviceNetwork {

// The outgoing packet queue of one link address: a ring of slots over a fixed payload store, so
// nothing is allocated per packet. A newer value of a State stream replaces its queued older one.
// Every operation runs under the lock of the device whose address table holds the queue (given
// by init); a queue is used only once its device has initialised it.
template <std::size_t BufferSize, std::size_t SlotCount> class StreamBlender {
    static_assert(BufferSize <= std::numeric_limits<uint16_t>::max(), "store offsets are 16-bit");

public:
    enum class State : uint32_t { Open = 0, Closed = 1 };

    struct WriteResult {
        std::size_t bytes = 0;
        // False when the last packet touched did not fit: the next buffer must finish it first.
        bool finished = true;
    };

    static constexpr std::size_t kMaxQueued = SlotCount - 1;
    static constexpr uint64_t kAllPackets = std::numeric_limits<uint64_t>::max();

    // Back to the state of creation: open, empty, stale-state replacement on, compression off.
    // `deviceLock` is the lock of the device's address table; it outlives the queue.
    void init(uint8_t ownAddress, IDataUpdateListener* listener, std::recursive_mutex& deviceLock) {
        m_lock = &deviceLock;
        std::lock_guard<std::recursive_mutex> lock(*m_lock);
        m_ownAddress = ownAddress;
        m_listener = listener;
        m_state = State::Open;
        m_replaceStaleStates = true;
        m_compression = false;
        m_table.clear();
        emptyQueue();
    }

    // Queues one packet. True: queued, replaced a queued value, or dropped because the stream is
    // closed. False, with nothing queued: the queue or the store is full, a control payload is not
    // its kind's size, or a data kind has no descriptor of that size in the outgoing table.
    bool push(uint8_t kind, const uint8_t* payload, uint32_t size) {
        const OutgoingPacket packet{kind, payload, size};
        return push(&packet, 1) == 1;
    }

    // Queues packets in order under one lock, as push would one by one, up to the first that is
    // refused; answers how many were taken. The listener is told once.
    std::size_t push(const OutgoingPacket* packets, std::size_t count) {
        std::size_t taken = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(*m_lock);
            while (taken < count &&
                   pushLocked(packets[taken].kind, packets[taken].payload, packets[taken].size))
                ++taken;
        }
        if (taken > 0 && m_listener)
            m_listener->dataReady();
        return taken;
    }

    // Writes queued packets into `out` (room bytes): at most packetLimit packets, each header
    // compressed when compression is on and the previous packet on the link had this address.
    // The caller holds the device's lock.
    WriteResult writeLocked(uint8_t* out, std::size_t room, uint8_t lastAddress, uint64_t packetLimit) {
        WriteResult result;
        uint64_t done = 0;
        bool compressed = m_compression && m_ownAddress == lastAddress;
        while (m_head != m_tail) {
            const Slot& slot = m_slots[m_head];
            if (m_position == 0) {
                // A header is never started without room for a full one.
                if (room - result.bytes < kFullHeaderSize) {
                    result.finished = false;
                    return result;
                }
                if (compressed) {
                    out[result.bytes++] = static_cast<uint8_t>(kCompressedHeaderBit | slot.kind);
                } else {
                    out[result.bytes++] = m_ownAddress;
                    out[result.bytes++] = slot.kind;
                }
                m_position = 1;
            }
            const std::size_t sent = m_position - 1;
            const std::size_t n = std::min<std::size_t>(slot.size - sent, room - result.bytes);
            if (n > 0) {
                std::memcpy(out + result.bytes, m_store.data() + slot.offset + sent, n);
                result.bytes += n;
                m_position += n;
            }
            if (m_position - 1 < slot.size) {
                result.finished = false;
                return result;
            }
            releasePayload(slot.size);
            m_head = (m_head + 1) % SlotCount;
            m_position = 0;
            if (m_head == m_tail)
                emptyQueue();
            if (++done == packetLimit)
                return result;
            compressed = m_compression;
        }
        return result;
    }

    // After a link failure: closed, emptied, compression off; the stream table is kept.
    void reset() {
        std::lock_guard<std::recursive_mutex> lock(*m_lock);
        m_state = State::Closed;
        m_compression = false;
        emptyQueue();
    }

    void setReplaceStaleStates(bool on) {
        std::lock_guard<std::recursive_mutex> lock(*m_lock);
        m_replaceStaleStates = on;
    }

    State state() const {
        std::lock_guard<std::recursive_mutex> lock(*m_lock);
        return m_state;
    }
    bool compression() const {
        std::lock_guard<std::recursive_mutex> lock(*m_lock);
        return m_compression;
    }
    std::size_t queuedCount() const {
        std::lock_guard<std::recursive_mutex> lock(*m_lock);
        return (m_tail + SlotCount - m_head) % SlotCount;
    }
    StreamTable table() const {
        std::lock_guard<std::recursive_mutex> lock(*m_lock);
        return m_table;
    }
    uint8_t ownAddress() const { return m_ownAddress; }

private:
    struct Slot {
        uint16_t offset;
        uint8_t kind;
        uint8_t size;
    };
    struct Region {
        std::size_t start = 0;
        std::size_t end = 0;
    };

    bool pushLocked(uint8_t kind, const uint8_t* payload, uint32_t size) {
        if (isControlKind(kind)) {
            if (size != kControlPayloadSizes[kind])
                return false;
            applyControlEffects(kind, payload);
        } else if (!isDataKind(kind) || size > kMaxPayloadSize) {
            return false;
        }
        if (m_state == State::Closed)
            return true;
        if (isDataKind(kind)) {
            // The device sizes data packets by the descriptor the host registered; a packet of
            // another size would shift every later byte of the link.
            const StreamBlock* block = m_table.find(static_cast<uint8_t>(kind - kFirstDataKind));
            if (!block || block->size != size)
                return false;
            if (m_replaceStaleStates && block->isState() && replaceStaleState(kind, payload, size))
                return true;
        }
        return append(kind, payload, size);
    }

    void applyControlEffects(uint8_t kind, const uint8_t* payload) {
        switch (static_cast<PacketKind>(kind)) {
        case PacketKind::ConnectRequest:
            m_state = State::Open;
            break;
        case PacketKind::FeatureRequest:
            if (payload[0] == kFeatureHeaderCompression)
                m_compression = true;
            break;
        case PacketKind::StatusTask:
            if (m_state == State::Open && endsTaskStreams(payload[kStatusTaskStatusOffset]))
                m_table.clear();
            break;
        case PacketKind::Broadcast:
            if (m_state == State::Open) {
                const StreamBlock block = StreamBlock::fromBytes(payload);
                if (!block.hostWrites())
                    m_table.registerBlock(block);
            }
            break;
        default:
            break;
        }
    }

    // Overwrites the newest queued value of the same State kind, unless a control packet or an
    // Event that lists this stream in its complete list was queued after it: the Event must see
    // the older value delivered first.
    bool replaceStaleState(uint8_t kind, const uint8_t* payload, uint32_t size) {
        const uint8_t id = static_cast<uint8_t>(kind - kFirstDataKind);
        std::size_t count = (m_tail + SlotCount - m_head) % SlotCount;
        // The head is out of reach while part of it is on the link.
        if (m_position > 0 && count > 0)
            --count;
        std::size_t index = m_tail;
        for (std::size_t i = 0; i < count; ++i) {
            index = (index + SlotCount - 1) % SlotCount;
            const Slot& queued = m_slots[index];
            if (queued.kind == kind) {
                if (queued.size != size)
                    return false;
                if (size > 0)
                    std::memcpy(m_store.data() + queued.offset, payload, size);
                return true;
            }
            if (isControlKind(queued.kind))
                return false;
            const StreamBlock* block = m_table.find(static_cast<uint8_t>(queued.kind - kFirstDataKind));
            if (block && !block->isState() && block->completeListHas(id))
                return false;
        }
        return false;
    }

    bool append(uint8_t kind, const uint8_t* payload, uint32_t size) {
        if ((m_tail + 1) % SlotCount == m_head)
            return false;
        std::size_t offset = 0;
        if (size > 0) {
            if (!placePayload(size, offset))
                return false;
            std::memcpy(m_store.data() + offset, payload, size);
        }
        m_slots[m_tail] = Slot{static_cast<uint16_t>(offset), kind, static_cast<uint8_t>(size)};
        m_tail = (m_tail + 1) % SlotCount;
        return true;
    }

    // The store holds two regions (a bip buffer): each payload lies in one piece, appended to the
    // write region or, when that is full and also the read region, started at the other region.
    bool placePayload(std::size_t n, std::size_t& offset) {
        Region& write = m_regions[m_write];
        Region& other = m_regions[1 - m_write];
        const std::size_t limit = other.end > write.end ? other.start : BufferSize;
        if (write.end + n <= limit) {
            offset = write.end;
            write.end += n;
            return true;
        }
        if (m_write == m_read) {
            const std::size_t otherLimit = other.end <= write.start ? write.start : BufferSize;
            if (other.end + n <= otherLimit) {
                offset = other.end;
                other.end += n;
                m_write = 1 - m_write;
                return true;
            }
        }
        return false;
    }

    void releasePayload(std::size_t n) {
        if (n == 0)
            return;
        if (m_regions[m_read].end - m_regions[m_read].start < n)
            m_read = 1 - m_read;
        Region& read = m_regions[m_read];
        read.start += n;
        if (read.start >= read.end)
            read = Region{};
    }

    void emptyQueue() {
        m_head = m_tail = 0;
        m_position = 0;
        m_regions[0] = m_regions[1] = Region{};
        m_write = m_read = 0;
    }

    std::array<uint8_t, BufferSize> m_store{};
    std::array<Slot, SlotCount> m_slots{};
    std::size_t m_head = 0;
    std::size_t m_tail = 0;
    // 0: nothing of the head packet is on the link yet; otherwise 1 + its payload bytes sent.
    std::size_t m_position = 0;
    std::array<Region, 2> m_regions{};
    int m_write = 0;
    int m_read = 0;
    State m_state = State::Open;
    bool m_replaceStaleStates = true;
    bool m_compression = false;
    uint8_t m_ownAddress = 0;
    StreamTable m_table;
    IDataUpdateListener* m_listener = nullptr;
    std::recursive_mutex* m_lock = nullptr;
};

} // namespace Ondrix::DeviceNetwork
