/*
 * Carries out storage operations by exchanging one framed request and reply with a TCP server. The
 * operations go through exchange(), which fills in the request, and sendMessage(), which connects,
 * sends and receives. Transport failures raise in sendMessage(); a reply whose status is not
 * kSuccess is returned normally and judged by the calling operation, which raises with the
 * server's message or, in exists(), answers false.
 */
#include "client/RemoteStorageClient.h"

#include "ClientFailure.h"

#include <Network/Socket.h>
#include <Network/TcpClient.h>

using namespace Ondrix::Records;

namespace Ondrix::StorageClient {

using Storage::StorageCommand;
using Storage::StorageRequest;
using Storage::StorageResponse;

namespace {
constexpr const char* kSendMessage = "Ondrix::StorageClient::RemoteStorageClient::sendMessage";
} // namespace

RemoteStorageClient::RemoteStorageClient(std::string host, int32_t port)
    : m_host(std::move(host)), m_port(port) {}

StorageResponse RemoteStorageClient::sendMessage(const StorageRequest& request) {
    // Released on every path when the exchange ends.
    OndrixFramework::Network::TcpClient client;
    if (!client.connect(m_host, m_port, kConnectTimeoutMs))
        ONDRIX_CLIENT_RAISE(kSendMessage, "Failed to connect to tcp server");
    // The socket is reached through client, so the reference must not outlive it. The time-outs
    // are set before the first byte goes out, so that they are in place for the request as well as
    // the reply.
    OndrixFramework::Network::Socket& socket = *client.socket();
    socket.setReceiveTimeout(kReceiveTimeoutMs);
    socket.setSendTimeout(kSendTimeoutMs);
    socket.setBlocking(true);

    const Storage::FrameSendResult sent = Storage::sendFrame(socket, request.serialize());
    if (sent.failedPart == Storage::FramePart::Length)
        ONDRIX_CLIENT_RAISE(kSendMessage, "Failed to send message size");
    if (sent.failedPart == Storage::FramePart::Body)
        ONDRIX_CLIENT_RAISE(kSendMessage, "Failed to send message");

    // The length is bounded before anything is allocated: a peer cannot make us reserve what it
    // never sends.
    Serialization::Bytes reply;
    // The reason for a failed receive is not passed on: each status other than Received ends in
    // this one message.
    if (Storage::receiveFrame(socket, reply).status != Storage::FrameReceiveStatus::Received)
        ONDRIX_CLIENT_RAISE(kSendMessage, "Failed to get response");
    return StorageResponse::deserialize(reply);
}

// Commands without data leave it at its empty default; exists() sends an empty group and key too.
StorageResponse RemoteStorageClient::exchange(StorageCommand command, const std::string& group,
                                              const std::string& key, const std::string& data) {
    StorageRequest request;
    request.command = static_cast<uint8_t>(command);
    request.group = group;
    request.key = key;
    request.data = data;
    return sendMessage(request);
}

bool RemoteStorageClient::exists() {
    try {
        return exchange(StorageCommand::Exists, {}, {}).status == StorageResponse::kSuccess;
    } catch (...) {
        return false;
    }
}

std::string RemoteStorageClient::read(const std::string& group, const std::string& key) {
    // An unreachable server reads as an empty value, not as a failure: hosts rely on that.
    if (!exists())
        return {};
    // This is a second connection, after the one that exists() used: if the server goes away in
    // between, the call raises instead of returning an empty value.
    StorageResponse response = exchange(StorageCommand::Read, group, key);
    if (response.status != StorageResponse::kSuccess)
        ONDRIX_CLIENT_RAISE("Ondrix::StorageClient::RemoteStorageClient::read", response.message);
    // message is a member, so a plain return would copy it; moving from it is why response is not
    // const here.
    return std::move(response.message);
}

void RemoteStorageClient::write(const std::string& group, const std::string& key, const std::string& data) {
    // No exists() probe comes first, so an unreachable server raises here, as it does in remove()
    // and next(), where read() would return an empty string.
    const StorageResponse response = exchange(StorageCommand::Write, group, key, data);
    if (response.status != StorageResponse::kSuccess)
        ONDRIX_CLIENT_RAISE("Ondrix::StorageClient::RemoteStorageClient::write", response.message);
}

void RemoteStorageClient::remove(const std::string& group, const std::string& key) {
    const StorageResponse response = exchange(StorageCommand::Remove, group, key);
    if (response.status != StorageResponse::kSuccess)
        ONDRIX_CLIENT_RAISE("Ondrix::StorageClient::RemoteStorageClient::remove", response.message);
}

std::string RemoteStorageClient::next(const std::string& group, const std::string& key) {
    StorageResponse response = exchange(StorageCommand::Next, group, key);
    if (response.status != StorageResponse::kSuccess)
        ONDRIX_CLIENT_RAISE("Ondrix::StorageClient::RemoteStorageClient::next", response.message);
    return std::move(response.message);
}

} // namespace Ondrix::StorageClient
