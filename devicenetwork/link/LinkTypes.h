#pragma once
// The packet format of a device's USB byte stream: header forms, packet kinds and their payload
// sizes, stream descriptors and the table of a stream's registered descriptors.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Ondrix::DeviceNetwork {

enum class PacketKind : uint8_t {
    Connect = 0,
    ConnectRequest = 1,
    ConnectResponse = 2,
    Disconnect = 3,
    StatusTask = 4,
    SupportedTask = 5,
    Broadcast = 6,
    FeatureRequest = 7,
};

constexpr uint8_t kindByte(PacketKind kind) {
    return static_cast<uint8_t>(kind);
}

// Link addresses are 7 bits; the host side starts as if the last packet went to 127.
constexpr unsigned kAddressCount = 128;
constexpr uint8_t kInitialSendAddress = 127;
// A full header is {address (bit 7 clear), kind}; a compressed one is 0x80 | kind and repeats
// the previous packet's address.
constexpr uint8_t kCompressedHeaderBit = 0x80;
constexpr unsigned kFullHeaderSize = 2;

// Kinds 0-15 are control packets of fixed size (8-15 carry nothing and mean nothing); kinds
// 16-45 are data of stream id kind - 16, sized by the stream's registered descriptor.
constexpr uint8_t kControlKindCount = 16;
constexpr uint8_t kFirstDataKind = 16;
constexpr uint8_t kStreamIdCount = 30;
constexpr uint8_t kDataKindEnd = kFirstDataKind + kStreamIdCount; // 46: first kind with no size
constexpr unsigned kMaxPayloadSize = 255;
constexpr unsigned kMaxPacketSize = kFullHeaderSize + kMaxPayloadSize;

constexpr std::array<uint8_t, kControlKindCount> kControlPayloadSizes{13, 8, 20, 0, 17, 16, 6, 1,
                                                                      0,  0, 0,  0, 0,  0,  0, 0};

constexpr bool isControlKind(uint8_t kind) {
    return kind < kControlKindCount;
}
constexpr bool isDataKind(uint8_t kind) {
    return kind >= kFirstDataKind && kind < kDataKindEnd;
}

// StatusTask payload: a 16-byte task id, then the status byte.
constexpr unsigned kStatusTaskStatusOffset = 16;
// A task status of Created (0), Finished (2) or Fail (3) ends the streams of the previous task
// (Run, 1, keeps them; anything above 3 means nothing).
constexpr bool endsTaskStreams(uint8_t status) {
    return status == 0 || status == 2 || status == 3;
}
// FeatureRequest byte 0: header compression.
constexpr uint8_t kFeatureHeaderCompression = 0;

// A stream descriptor, the 6-byte payload of Broadcast: id, payload size, flags.
struct StreamBlock {
    // Set: a State stream (a newer value replaces a queued older one); clear: an Event stream.
    static constexpr uint32_t kStateFlag = 1u << 31;
    // Set: the host writes the stream; clear: the device writes it.
    static constexpr uint32_t kHostWritesFlag = 1u << 30;
    // Bits 0-29: the complete list, a set of stream ids.
    static constexpr uint32_t kCompleteListMask = (1u << 30) - 1;
    static constexpr unsigned kWireSize = 6;

    uint8_t id = 0;
    uint8_t size = 0;
    uint32_t flags = 0;

    bool isState() const { return (flags & kStateFlag) != 0; }
    bool hostWrites() const { return (flags & kHostWritesFlag) != 0; }
    bool completeListHas(uint8_t streamId) const {
        return streamId < kStreamIdCount && (flags & (1u << streamId)) != 0;
    }

    static StreamBlock fromBytes(const uint8_t* bytes);
    void toBytes(uint8_t* bytes) const;
};

inline bool operator==(const StreamBlock& a, const StreamBlock& b) {
    return a.id == b.id && a.size == b.size && a.flags == b.flags;
}

// The descriptors registered for one direction of one address, by stream id.
class StreamTable {
public:
    // Ids of 30 and above are not streams and are ignored.
    void registerBlock(const StreamBlock& block);
    void clear() { m_registered = 0; }
    bool has(uint8_t id) const { return id < kStreamIdCount && (m_registered & (1u << id)) != 0; }
    // Null when the id is not registered.
    const StreamBlock* find(uint8_t id) const { return has(id) ? &m_blocks[id] : nullptr; }
    uint32_t registered() const { return m_registered; }

private:
    std::array<StreamBlock, kStreamIdCount> m_blocks{};
    uint32_t m_registered = 0;
};

// A link protocol error that the receiving side cannot go on from: a data kind without a
// registered descriptor, a kind of 46 or more, one address too many on a device.
class LinkProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Little-endian fields of payloads.
inline uint32_t readUint32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
inline uint64_t readUint64(const uint8_t* bytes) {
    return static_cast<uint64_t>(readUint32(bytes)) | static_cast<uint64_t>(readUint32(bytes + 4)) << 32;
}
inline void writeUint32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void writeUint64(uint8_t* bytes, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace Ondrix::DeviceNetwork
