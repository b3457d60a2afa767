// Storage over the TCP server of OndrixStorage: one request and one reply per connection, made on
// the caller's thread. No connection is kept between calls.
#pragma once

#include "client/BasicStorageClient.h"
#include "tcp/StorageProtocol.h"

#include <cstdint>
#include <string>

namespace Ondrix::StorageClient {

class RemoteStorageClient : public BasicStorageClient {
public:
    static constexpr int32_t kConnectTimeoutMs = 3000;
    static constexpr int32_t kSendTimeoutMs = 10000;
    static constexpr int32_t kReceiveTimeoutMs = 10000;

    // host: a dotted IPv4 address; host names are not resolved.
    RemoteStorageClient(std::string host, int32_t port);

    std::string read(const std::string& group, const std::string& key) override;
    void write(const std::string& group, const std::string& key, const std::string& data) override;
    void remove(const std::string& group, const std::string& key) override;
    std::string next(const std::string& group, const std::string& key) override;
    bool exists() override;

    using BasicStorageClient::exists;
    using BasicStorageClient::next;
    using BasicStorageClient::read;
    using BasicStorageClient::remove;
    using BasicStorageClient::write;

    // One exchange on a new connection.
    Storage::StorageResponse sendMessage(const Storage::StorageRequest& request);

private:
    Storage::StorageResponse exchange(Storage::StorageCommand command, const std::string& group,
                                      const std::string& key, const std::string& data = {});

    const std::string m_host;
    const int32_t m_port;
};

} // namespace Ondrix::StorageClient
