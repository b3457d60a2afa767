// Storage through the local storage app service ("ondrixapp.ondrixstorage"), reached through the
// app-service broker. The connection is opened at construction and replaced whenever the service
// side closes it or a call's first run fails. Every call runs on a short-lived thread of its own
// and is waited for with a time-out, so that a wedged service cannot freeze the caller (the
// program's GUI thread).
#pragma once

#include "BasicStorageClient.h"

#include <Ondrix/Platform/AppServiceBroker.h>

#include <chrono>
#include <memory>
#include <string>

namespace Ondrix::StorageClient {

// Generous: the service answers in milliseconds; these only stop a wedged one from hanging a call.
inline constexpr std::chrono::milliseconds kServiceOpenTimeout{30000};
inline constexpr std::chrono::milliseconds kServiceReplyTimeout{30000};

struct LocalStorageClientSettings {
    // How long opening a connection may take.
    std::chrono::milliseconds openTimeout = kServiceOpenTimeout;
    // How long one run of an operation (send and wait for the reply) may take.
    std::chrono::milliseconds replyTimeout = kServiceReplyTimeout;
};

class UwpLocalStorageClient : public BasicStorageClient {
public:
    // Connects at once; raises "Failed to connect to service" (in the failure layout) when the
    // connection does not open. The broker must outlive the client (the process's broker does).
    explicit UwpLocalStorageClient(
        Platform::AppServiceBroker& broker = Platform::AppServiceBroker::instance(),
        LocalStorageClientSettings settings = {});
    ~UwpLocalStorageClient() override;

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

    // How many connections were opened since construction (the first one included); for tests.
    int connectionCount() const;

    class Link;

private:
    std::string execute(const std::string& command, const std::string& group, const std::string& key,
                        const std::string* data);

    // Shared with the closed handlers and the worker threads, which may outlive the client.
    std::shared_ptr<Link> m_link;
};

} // namespace Ondrix::StorageClient
