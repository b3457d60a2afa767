// Storage through the local storage app service ("ondrixapp.ondrixstorage"), reached through the
// app-service broker. The connection is opened at construction and replaced whenever the service
// side closes it or a call's first run fails. Every call runs on the caller's thread: the broker
// answers each open and each request within its own time-outs, so that a wedged service cannot
// freeze the caller (the program's GUI thread).
#pragma once

#include "client/BasicStorageClient.h"

#include <Ondrix/Platform/AppServiceBroker.h>

#include <chrono>
#include <memory>
#include <string>

namespace Ondrix::StorageClient {

// The longest one call can hold its caller (the program's GUI thread) with the broker's default
// time-outs: a run that gets no reply, one reconnection that does not open in time, and the
// second run that gets no reply either.
inline constexpr std::chrono::milliseconds kLongestLocalStorageCallWait =
    2 * Platform::kDefaultRequestTimeout + Platform::kDefaultOpenTimeout;

class UwpLocalStorageClient : public BasicStorageClient {
public:
    // Connects at once; raises "Failed to connect to service" (in the failure layout) when the
    // connection does not open. The broker must outlive the client (the process's broker does).
    explicit UwpLocalStorageClient(
        Platform::AppServiceBroker& broker = Platform::AppServiceBroker::instance());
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

    // Shared with the closed handlers, which may outlive the client.
    std::shared_ptr<Link> m_link;
};

} // namespace Ondrix::StorageClient
