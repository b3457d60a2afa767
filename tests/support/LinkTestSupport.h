#pragma once
// Receiving streams of the tests' own for the link layer: they record what they are given, size
// data kinds from a table the test fills, and refuse what the host never receives.

#include "link/BlenderInterfaces.h"
#include "link/InDeviceBlender.h"
#include "link/LinkTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ondrix::DeviceNetwork::Testing {

using Bytes = std::vector<uint8_t>;

struct ReceivedPacket {
    uint8_t address;
    uint8_t kind;
    Bytes payload;

    bool operator==(const ReceivedPacket& other) const {
        return address == other.address && kind == other.kind && payload == other.payload;
    }
};

class RecordingStream final : public IStreamBlender {
public:
    RecordingStream(uint8_t address, const StreamTable& table, std::vector<ReceivedPacket>& log)
        : m_address(address), m_table(table), m_log(log) {}

    bool accept(uint8_t kind, const uint8_t* payload, uint32_t size) override {
        if (kind == kindByte(PacketKind::ConnectRequest) || (kind >= 8 && kind < kControlKindCount))
            return false;
        m_log.push_back({m_address, kind, Bytes(payload, payload + size)});
        return true;
    }
    int payloadSize(uint8_t kind) const override {
        const StreamBlock* block = m_table.find(static_cast<uint8_t>(kind - kFirstDataKind));
        return block ? block->size : -1;
    }

private:
    uint8_t m_address;
    StreamTable m_table;
    std::vector<ReceivedPacket>& m_log;
};

// Makes a recording stream per address, all with the same data-kind table.
class RecordingSyncBlender final : public IDeviceSyncBlender {
public:
    std::shared_ptr<IStreamBlender> createStream(OutgoingStream& outgoing, IDeviceBlender&) override {
        ++created;
        return std::make_shared<RecordingStream>(outgoing.ownAddress(), table, log);
    }

    StreamTable table;
    std::vector<ReceivedPacket> log;
    int created = 0;
};

// Wire bytes of one packet.
inline Bytes fullPacket(uint8_t address, uint8_t kind, const Bytes& payload) {
    Bytes bytes{address, kind};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}
inline Bytes compressedPacket(uint8_t kind, const Bytes& payload) {
    Bytes bytes{static_cast<uint8_t>(kCompressedHeaderBit | kind)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}
inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
inline Bytes filled(std::size_t size, uint8_t first) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

inline StreamBlock eventBlock(uint8_t id, uint8_t size, uint32_t completeList = 0) {
    return StreamBlock{id, size, completeList};
}
inline StreamBlock stateBlock(uint8_t id, uint8_t size) {
    return StreamBlock{id, size, StreamBlock::kStateFlag};
}

inline Bytes blockBytes(const StreamBlock& block) {
    Bytes bytes(StreamBlock::kWireSize);
    block.toBytes(bytes.data());
    return bytes;
}

// A StatusTask payload: a task id of `fill` bytes, then the status.
inline Bytes statusTask(uint8_t status, uint8_t fill = 0xAB) {
    Bytes bytes(kStatusTaskStatusOffset, fill);
    bytes.push_back(status);
    return bytes;
}

} // namespace Ondrix::DeviceNetwork::Testing
