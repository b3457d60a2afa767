#include "tcp/StorageProtocol.h"

#include <algorithm>

namespace Ondrix::Storage {

Serialization::Bytes StorageRequest::serialize() const {
    Serialization::Bytes out;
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
        bytes[i] = static_cast<uint8_t>(bodyLength >> (8 * i));
    }
    return bytes;
}

uint64_t decodeFrameLength(const uint8_t* bytes) {
    uint64_t length = 0;
    for (std::size_t i = 0; i < kFrameLengthSize; ++i) {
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
    return {sent < static_cast<int64_t>(kFrameLengthSize) ? FramePart::Length : FramePart::Body, code};
}

FrameReceiveResult receiveFrame(OndrixFramework::Network::Socket& socket, Serialization::Bytes& body) {
    // The length and, usually, the whole body arrive in one read.
    uint8_t head[kFrameLengthSize + 8192];
    int64_t got = 0;
    while (got < static_cast<int64_t>(kFrameLengthSize)) {
        int64_t received = 0;
        if (socket.receiveSome(head + got, static_cast<int64_t>(sizeof head) - got, &received) != 0 ||
            received == 0)
            return {FrameReceiveStatus::Failed, 0};
        got += received;
    }
    const uint64_t length = decodeFrameLength(head);
    if (length == 0 || length > kMaxFrameBodyLength)
        return {FrameReceiveStatus::InvalidLength, length};
    body.resize(static_cast<std::size_t>(length));
    // Bytes after the frame are dropped: a connection carries one frame each way.
    const std::size_t early =
        std::min(static_cast<std::size_t>(got) - kFrameLengthSize, static_cast<std::size_t>(length));
    std::copy(head + kFrameLengthSize, head + kFrameLengthSize + early, body.begin());
    if (early < length && socket.receive(body.data() + early, static_cast<int64_t>(length - early)) != 0)
        return {FrameReceiveStatus::Failed, length};
    return {FrameReceiveStatus::Received, length};
}

} // namespace Ondrix::Storage
