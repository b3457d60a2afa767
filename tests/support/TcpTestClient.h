#pragma once
// A minimal client of the TCP storage protocol for tests and benchmarks: one request per
// connection, as the protocol has it, plus raw sends for malformed frames.

#include <Network/Socket.h>
#include <Network/SocketError.h>
#include <Network/TcpClient.h>

#include "support/HangGuard.h"
#include "tcp/StorageProtocol.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace TcpTest {

// The server answers on loopback: both time-outs are the hang guard.
constexpr int32_t kConnectTimeoutMs =
    static_cast<int32_t>(std::chrono::milliseconds(TestSupport::kHangGuard).count());
constexpr int32_t kReplyTimeoutMs = kConnectTimeoutMs;

// A connected client with a receive time-out, so a silent server fails a test instead of hanging it.
inline std::unique_ptr<OndrixFramework::Network::TcpClient> connectTo(int32_t port) {
    auto client = std::make_unique<OndrixFramework::Network::TcpClient>();
    if (!client->connect("127.0.0.1", port, kConnectTimeoutMs)) {
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    client->socket()->setReceiveTimeout(kReplyTimeoutMs);
    return client;
}

inline void sendAll(OndrixFramework::Network::Socket& socket,
                    const Ondrix::Records::Serialization::Bytes& bytes) {
    if (socket.send(bytes.data(), int64_t(bytes.size())) != 0) {
        throw std::runtime_error("send failed");
    }
}

// The reply frame's body, or nothing when the server closed the connection without one.
inline std::optional<Ondrix::Records::Serialization::Bytes>
receiveReply(OndrixFramework::Network::Socket& socket) {
    uint8_t length[Ondrix::Storage::kFrameLengthSize];
    const int32_t code = socket.receive(length, sizeof(length));
    if (code == OndrixFramework::Network::SocketError::kNotConnected ||
        code == OndrixFramework::Network::SocketError::kConnectionReset) {
        return std::nullopt;
    }
    if (code != 0) {
        throw std::runtime_error("reply length not received: " + std::to_string(code));
    }
    const uint64_t bodyLength = Ondrix::Storage::decodeFrameLength(length);
    if (bodyLength > Ondrix::Storage::kMaxFrameBodyLength) {
        throw std::runtime_error("reply too long");
    }
    Ondrix::Records::Serialization::Bytes body(bodyLength);
    if (socket.receive(body.data(), int64_t(body.size())) != 0) {
        throw std::runtime_error("reply body not received");
    }
    return body;
}

// Sends raw bytes on a fresh connection and returns the reply body, if any.
inline std::optional<Ondrix::Records::Serialization::Bytes>
exchangeRaw(int32_t port, const Ondrix::Records::Serialization::Bytes& bytes) {
    auto client = connectTo(port);
    sendAll(*client->socket(), bytes);
    return receiveReply(*client->socket());
}

inline Ondrix::Storage::StorageResponse request(int32_t port, Ondrix::Storage::StorageCommand command,
                                                const std::string& group, const std::string& key,
                                                const std::string& data = {}) {
    Ondrix::Storage::StorageRequest request;
    request.command = static_cast<uint8_t>(command);
    request.group = group;
    request.key = key;
    request.data = data;
    const auto reply = exchangeRaw(port, Ondrix::Storage::encodeFrame(request.serialize()));
    if (!reply) {
        throw std::runtime_error("connection closed without a reply");
    }
    return Ondrix::Storage::StorageResponse::deserialize(*reply);
}

} // namespace TcpTest
