#pragma once
// The TCP storage protocol: one request frame and one reply frame per connection. A frame is the
// body length (unsigned 64-bit, little-endian) followed by the body, a record of the codec.
// Shared by the server and by the remote storage client.

#include "records/Serialization.h"

#include <Network/Socket.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace Ondrix::Storage {

inline constexpr std::size_t kFrameLengthSize = 8;
// The largest body either side accepts. Checked before anything is allocated; a longer frame
// closes the connection. Far above the records that clients store (kilobytes of Base64url).
inline constexpr uint64_t kMaxFrameBodyLength = 16u * 1024u * 1024u;

enum class StorageCommand : uint8_t {
    Read = 0,
    Write = 1,
    Remove = 2,
    Next = 3,
    Exists = 4,
};

// Versioned record, version 0: command, group, key, data (the value for write, else empty).
struct StorageRequest {
    static constexpr uint64_t kVersion = 0;

    uint8_t command = 0; // a StorageCommand; kept as the byte received so unknown ones can be answered
    std::string group;
    std::string key;
    std::string data;

    Ondrix::Records::Serialization::Bytes serialize() const;
    // Fails with "need VersionConverter implementation" for another version and with the codec's
    // malformed-record error for a body that ends early. Bytes after the last field are ignored.
    static StorageRequest deserialize(const Ondrix::Records::Serialization::Bytes& body);
};

// Versioned record, version 0: status (1 success, 0 failure) and the result or failure text.
struct StorageResponse {
    static constexpr uint64_t kVersion = 0;
    static constexpr uint8_t kFailure = 0;
    static constexpr uint8_t kSuccess = 1;

    uint8_t status = kFailure;
    std::string message;

    Ondrix::Records::Serialization::Bytes serialize() const;
    static StorageResponse deserialize(const Ondrix::Records::Serialization::Bytes& body);
};

std::array<uint8_t, kFrameLengthSize> encodeFrameLength(uint64_t bodyLength);
uint64_t decodeFrameLength(const uint8_t* bytes);
// The whole frame: length, then body.
Ondrix::Records::Serialization::Bytes encodeFrame(const Ondrix::Records::Serialization::Bytes& body);

// One frame over a connected socket, blocking within the socket's own time-outs. Both ends of
// the protocol use these, so the framing and its length bound exist once. A frame goes out in one
// gathered send, and comes in with as few reads as its length allows (a connection carries one
// frame each way: what follows a received frame is dropped).
enum class FramePart { None, Length, Body };
struct FrameSendResult {
    FramePart failedPart = FramePart::None; // None: the whole frame went out
    int32_t code = 0;                       // the socket's error code for the part that failed
};
FrameSendResult sendFrame(OndrixFramework::Network::Socket& socket,
                          const Ondrix::Records::Serialization::Bytes& body);

enum class FrameReceiveStatus {
    Received,
    Failed,        // an error, a time-out or the peer closing, before the whole frame arrived
    InvalidLength, // 0 or above kMaxFrameBodyLength: refused before anything is allocated
};

// The body memory a frame takes at once when its length is known; beyond it the body grows
// with the bytes that arrive, so an announced length alone pins no more than this.
inline constexpr std::size_t kFrameBodyFirstStep = 64u * 1024u;

// Puts one frame together from bytes as they come, with as few reads as its length allows: the
// first read takes the length and the start of the body; then the body's memory grows with what
// arrives (doubling from kFrameBodyFirstStep, never past the length), not to the announced
// length at once. Bytes after the frame are dropped: a connection carries one frame each way.
class FrameAssembler {
public:
    enum class State { Incomplete, Complete, InvalidLength };

    // Where the next read goes and how much it may bring; grows the body when it is full.
    std::pair<uint8_t*, std::size_t> room();
    // The body memory the frame will hold once `room` has been called: what a bound on memory
    // must grant first.
    std::size_t heldAfterRoom() const;
    // `count` bytes were read into the last room.
    State add(std::size_t count);

    State state() const { return m_state; }
    bool lengthKnown() const { return m_lengthKnown; }
    uint64_t length() const { return m_length; }
    // The body memory the frame holds now.
    std::size_t held() const { return m_body.capacity(); }
    // The whole body, once Complete.
    const Ondrix::Records::Serialization::Bytes& body() const { return m_body; }
    Ondrix::Records::Serialization::Bytes takeBody() { return std::move(m_body); }

private:
    std::array<uint8_t, kFrameLengthSize + 8192> m_head{};
    std::size_t m_headReceived = 0;
    bool m_lengthKnown = false;
    uint64_t m_length = 0;
    Ondrix::Records::Serialization::Bytes m_body;
    std::size_t m_bodyReceived = 0;
    State m_state = State::Incomplete;
};
struct FrameReceiveResult {
    FrameReceiveStatus status = FrameReceiveStatus::Failed;
    uint64_t length = 0; // the length the frame announced, once it was read
};
FrameReceiveResult receiveFrame(OndrixFramework::Network::Socket& socket,
                                Ondrix::Records::Serialization::Bytes& body);

} // namespace Ondrix::Storage
