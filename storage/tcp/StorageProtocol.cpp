/*
 * Turns requests and replies into record bytes and back, and moves those bytes over a socket
 * behind a length prefix. On the way in, a loop asks the assembler for room, reads into it and
 * reports the count, until the frame is whole or refused; the body is then moved out for
 * deserializing. Room must be asked for before each read, because the assembler may have to grow
 * its buffer first.
 */
#include "tcp/StorageProtocol.h"

#include <algorithm>

using namespace Ondrix::Records;

namespace Ondrix::Storage {

Serialization::Bytes StorageRequest::serialize() const {
    Serialization::Bytes out;
    // An upper estimate that spares regrowth: one byte each for version 0 and the command, and up
    // to ten for each string's length, the most a 64-bit varint takes.
    out.reserve(1 + 1 + 10 * 3 + group.size() + key.size() + data.size());
    Serialization::writeVarint(out, kVersion);
    Serialization::writeUint8(out, command);
    Serialization::writeString(out, group);
    Serialization::writeString(out, key);
    Serialization::writeString(out, data);
    return out;
}

StorageRequest StorageRequest::deserialize(const Serialization::Bytes& body) {
    Serialization::Reader reader(body);
    // Checked before any other field is read, since the layout that follows belongs to this
    // version alone.
    if (reader.readVarint() != kVersion) {
        Serialization::throwNeedVersionConverter();
    }
    StorageRequest request;
    request.command = reader.readUint8();
    request.group = reader.readString();
    request.key = reader.readString();
    request.data = reader.readString();
    return request;
}

Serialization::Bytes StorageResponse::serialize() const {
    Serialization::Bytes out;
    out.reserve(1 + 1 + 10 + message.size());
    Serialization::writeVarint(out, kVersion);
    Serialization::writeUint8(out, status);
    Serialization::writeString(out, message);
    return out;
}

StorageResponse StorageResponse::deserialize(const Serialization::Bytes& body) {
    Serialization::Reader reader(body);
    if (reader.readVarint() != kVersion) {
        Serialization::throwNeedVersionConverter();
    }
    StorageResponse response;
    response.status = reader.readUint8();
    response.message = reader.readString();
    return response;
}

std::array<uint8_t, kFrameLengthSize> encodeFrameLength(uint64_t bodyLength) {
    std::array<uint8_t, kFrameLengthSize> bytes{};
    for (std::size_t i = 0; i < kFrameLengthSize; ++i) {
        // The lowest byte goes first whatever the host's byte order: 300 (0x012C) becomes 2C 01
        // and six zero bytes.
        bytes[i] = static_cast<uint8_t>(bodyLength >> (8 * i));
    }
    return bytes;
}

uint64_t decodeFrameLength(const uint8_t* bytes) {
    uint64_t length = 0;
    for (std::size_t i = 0; i < kFrameLengthSize; ++i) {
        // Widened before the shift: a plain byte promotes to int, too narrow for shifts up to 56.
        length |= uint64_t(bytes[i]) << (8 * i);
    }
    return length;
}

Serialization::Bytes encodeFrame(const Serialization::Bytes& body) {
    const auto length = encodeFrameLength(body.size());
    Serialization::Bytes frame(kFrameLengthSize + body.size());
    std::copy(length.begin(), length.end(), frame.begin());
    std::copy(body.begin(), body.end(), frame.begin() + kFrameLengthSize);
    return frame;
}

FrameSendResult sendFrame(OndrixFramework::Network::Socket& socket, const Serialization::Bytes& body) {
    const auto length = encodeFrameLength(body.size());
    int64_t sent = 0;
    const int32_t code = socket.send({{length.data(), static_cast<int64_t>(length.size())},
                                      {body.data(), static_cast<int64_t>(body.size())}},
                                     &sent);
    if (code == 0)
        return {};
    // The count runs over both pieces, so 5 bytes sent means the length was cut short, while 8 or
    // more means the body was.
    return {sent < static_cast<int64_t>(kFrameLengthSize) ? FramePart::Length : FramePart::Body, code};
}

std::size_t FrameAssembler::heldAfterRoom() const {
    if (!m_lengthKnown || m_bodyReceived < m_body.size())
        return m_body.capacity();
    const std::size_t length = static_cast<std::size_t>(m_length);
    // For a length of 200000, a full body of 65536 grows to 131072, then to 200000, where the
    // length caps the doubling.
    return std::max(m_body.capacity(), std::min(length, std::max(kFrameBodyFirstStep, 2 * m_body.size())));
}

std::pair<uint8_t*, std::size_t> FrameAssembler::room() {
    if (!m_lengthKnown)
        return {m_head.data() + m_headReceived, m_head.size() - m_headReceived};
    if (m_bodyReceived == m_body.size()) {
        const std::size_t grown = heldAfterRoom();
        m_body.reserve(grown);
        m_body.resize(grown);
    }
    // The pointer holds only until the next call, as growing can move the buffer.
    return {m_body.data() + m_bodyReceived, m_body.size() - m_bodyReceived};
}

FrameAssembler::State FrameAssembler::add(std::size_t count) {
    if (m_state != State::Incomplete)
        return m_state;
    if (m_lengthKnown) {
        m_bodyReceived += count;
        if (m_bodyReceived == m_length)
            m_state = State::Complete;
        return m_state;
    }
    m_headReceived += count;
    // The length itself may come in pieces, say 3 bytes and then 5; nothing is decoded until all 8
    // are there.
    if (m_headReceived < kFrameLengthSize)
        return m_state;
    m_length = decodeFrameLength(m_head.data());
    m_lengthKnown = true;
    // Tested on the 64-bit value, before the cast to size_t below could shorten it.
    if (m_length == 0 || m_length > kMaxFrameBodyLength) {
        m_state = State::InvalidLength;
        return m_state;
    }
    const std::size_t length = static_cast<std::size_t>(m_length);
    // Body bytes that came along with the length. With a length of 100 and 158 bytes in the head,
    // 150 follow the prefix but only 100 are taken, and the frame is already complete.
    const std::size_t early = std::min(m_headReceived - kFrameLengthSize, length);
    const std::size_t first = std::min(length, kFrameBodyFirstStep);
    m_body.reserve(first);
    m_body.assign(m_head.begin() + kFrameLengthSize, m_head.begin() + kFrameLengthSize + early);
    // Extends the body past the early bytes, giving the next reads somewhere to land.
    m_body.resize(first);
    m_bodyReceived = early;
    if (m_bodyReceived == length)
        m_state = State::Complete;
    return m_state;
}

FrameReceiveResult receiveFrame(OndrixFramework::Network::Socket& socket, Serialization::Bytes& body) {
    FrameAssembler frame;
    for (;;) {
        const auto [at, room] = frame.room();
        int64_t received = 0;
        // Zero bytes without an error means the peer closed, so the frame can no longer be
        // completed; the caller's body stays untouched.
        if (socket.receiveSome(at, static_cast<int64_t>(room), &received) != 0 || received == 0)
            return {FrameReceiveStatus::Failed, frame.length()};
        switch (frame.add(static_cast<std::size_t>(received))) {
        case FrameAssembler::State::Incomplete:
            break;
        case FrameAssembler::State::InvalidLength:
            return {FrameReceiveStatus::InvalidLength, frame.length()};
        case FrameAssembler::State::Complete:
            body = frame.takeBody();
            return {FrameReceiveStatus::Received, frame.length()};
        }
    }
}

} // namespace Ondrix::Storage
