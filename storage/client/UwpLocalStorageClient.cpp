#include "client/UwpLocalStorageClient.h"

#include "ClientFailure.h"
#include "service/StorageServiceIdentity.h"

#include <Log/Log.h>
#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/ValueSet.h>

#include <mutex>
#include <optional>

namespace Ondrix::StorageClient {

namespace {
constexpr std::string_view kLogName = "storageclient";
} // namespace

using Platform::AppServiceBroker;
using Platform::AppServiceConnection;
using Platform::AppServiceConnectionStatus;
using Platform::AppServiceResponseStatus;
using Platform::ValueSet;

namespace {

constexpr const char* kConnect = "Ondrix::StorageClient::UwpLocalStorageClient::connect";
constexpr const char* kExecuteCommand = "Ondrix::StorageClient::UwpLocalStorageClient::executeCommand";
constexpr const char* kTransportFailure =
    "response.Status() != TResponseStatus::Success in UwpLocalStorageClient::sendMessage";
constexpr const char* kUnknownError = "executeWinRT: unknown error";

// One run of a call on the caller's own thread, its failure kept rather than raised. The broker
// answers every request within its request time-out (a failure status once it passes), so the
// run is bounded without a thread of its own.
template <class F> std::optional<std::string> runOnce(F body, std::string& failure) {
    try {
        return body();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = kUnknownError;
    }
    return std::nullopt;
}

// Sends one message on the connection and waits for the reply.
ValueSet sendMessage(AppServiceConnection& connection, const ValueSet& message) {
    Platform::AppServiceResponse response = connection.sendMessage(message);
    if (response.status != AppServiceResponseStatus::Success)
        throw std::runtime_error(kTransportFailure);
    return std::move(response.message);
}

// Carries out one command and reads the service's reply.
std::string executeCommand(AppServiceConnection& connection, const std::string& command,
                           const ValueSet& message) {
    const ValueSet reply = sendMessage(connection, message);
    if (reply.lookupString("status") == "success") {
        if (command == "read" || command == "next")
            return reply.lookupString("response");
        return {};
    }
    ONDRIX_CLIENT_RAISE(kExecuteCommand, reply.lookupString("response"));
}

} // namespace

// The connection and everything that must outlive a client while its closed handlers run.
class UwpLocalStorageClient::Link : public std::enable_shared_from_this<Link> {
public:
    struct Current {
        std::shared_ptr<AppServiceConnection> connection;
        uint64_t generation = 0;
    };

    explicit Link(AppServiceBroker& broker) : m_broker(broker) {}

    // The connection in use, with a reference of the caller's own: a replacement never releases a
    // connection that a call is still using.
    Current current() {
        std::lock_guard lock(m_mutex);
        if (!m_connection)
            ONDRIX_CLIENT_RAISE(kConnect, "Failed to connect to service");
        return {m_connection, m_generation};
    }

    // Opens a new connection in place of the current one. replacing: the generation that failed;
    // when another caller has already replaced it with an open connection, that one is kept.
    // Raises "Failed to connect to service" when the new connection does not open. Reconnects
    // are serialised; each waits at most the open time-out.
    void connect(std::optional<uint64_t> replacing) {
        std::lock_guard connecting(m_connectMutex);
        uint64_t generation = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_shutDown)
                return;
            if (replacing && *replacing != m_generation && m_currentOpen)
                return;
            generation = ++m_generation;
        }
        auto connection = std::make_shared<AppServiceConnection>(m_broker);
        connection->setAppServiceName(Storage::kStorageAppServiceName);
        connection->setPackageFamilyName(Storage::kStoragePackageFamilyName);
        std::weak_ptr<Link> weak = shared_from_this();
        const int64_t token =
            connection->addServiceClosed([weak, generation](Platform::AppServiceClosedStatus) {
                if (auto link = weak.lock())
                    link->onServiceClosed(generation);
            });

        std::shared_ptr<AppServiceConnection> previous;
        int64_t previousToken = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_shutDown)
                return;
            previous = std::move(m_connection);
            previousToken = m_closedToken;
            m_connection = connection;
            m_closedToken = token;
            m_currentOpen = false;
            ++m_connections;
        }
        if (previous) {
            previous->removeServiceClosed(previousToken);
            previous.reset(); // closes it once no call uses it any more
        }

        // The broker gives up an open that takes longer than its open time-out.
        AppServiceConnectionStatus opened = AppServiceConnectionStatus::Unknown;
        try {
            opened = connection->open();
        } catch (...) {
        }
        if (opened != AppServiceConnectionStatus::Success)
            ONDRIX_CLIENT_RAISE(kConnect, "Failed to connect to service");
        std::lock_guard lock(m_mutex);
        if (m_generation == generation)
            m_currentOpen = true;
    }

    // The service side went away: one attempt to reconnect. A failure leaves the next call to
    // reconnect.
    void onServiceClosed(uint64_t generation) {
        {
            std::lock_guard lock(m_mutex);
            if (m_shutDown || generation != m_generation)
                return; // a connection already replaced
        }
        try {
            connect(generation);
        } catch (...) {
        }
    }

    void shutDown() {
        std::shared_ptr<AppServiceConnection> connection;
        int64_t token = 0;
        {
            std::lock_guard lock(m_mutex);
            m_shutDown = true;
            connection = std::move(m_connection);
            token = m_closedToken;
        }
        if (connection)
            connection->removeServiceClosed(token);
    }

    int connections() const {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }

private:
    AppServiceBroker& m_broker;
    std::mutex m_connectMutex;
    mutable std::mutex m_mutex;
    std::shared_ptr<AppServiceConnection> m_connection;
    int64_t m_closedToken = 0;
    uint64_t m_generation = 0;
    bool m_currentOpen = false;
    bool m_shutDown = false;
    int m_connections = 0;
};

UwpLocalStorageClient::UwpLocalStorageClient(AppServiceBroker& broker)
    : m_link(std::make_shared<Link>(broker)) {
    try {
        m_link->connect(std::nullopt);
    } catch (...) {
        m_link->shutDown();
        throw;
    }
}

UwpLocalStorageClient::~UwpLocalStorageClient() {
    m_link->shutDown();
}

int UwpLocalStorageClient::connectionCount() const {
    return m_link->connections();
}

// Runs the command; when that fails, reconnects once and runs it once more.
std::string UwpLocalStorageClient::execute(const std::string& command, const std::string& group,
                                           const std::string& key, const std::string* data) {
    ValueSet message{{"command", command},
                     {"group", Platform::untilFirstZero(group)},
                     {"key", Platform::untilFirstZero(key)}};
    if (data)
        message.insert("data", Platform::untilFirstZero(*data));
    std::string failure;
    auto run = [&](const std::shared_ptr<AppServiceConnection>& connection) {
        return runOnce([&] { return executeCommand(*connection, command, message); }, failure);
    };

    const Link::Current first = m_link->current();
    if (std::optional<std::string> result = run(first.connection))
        return std::move(*result);
    // At most one reconnection per call; a connection that does not open ends the call.
    m_link->connect(first.generation);
    if (std::optional<std::string> result = run(m_link->current().connection))
        return std::move(*result);
    throw std::runtime_error(failure);
}

std::string UwpLocalStorageClient::read(const std::string& group, const std::string& key) {
    return execute("read", group, key, nullptr);
}

void UwpLocalStorageClient::write(const std::string& group, const std::string& key, const std::string& data) {
    execute("write", group, key, &data);
}

void UwpLocalStorageClient::remove(const std::string& group, const std::string& key) {
    execute("remove", group, key, nullptr);
}

std::string UwpLocalStorageClient::next(const std::string& group, const std::string& key) {
    return execute("next", group, key, nullptr);
}

// A ping, without a retry; the reply's status is not examined.
bool UwpLocalStorageClient::exists() {
    try {
        const std::shared_ptr<AppServiceConnection> connection = m_link->current().connection;
        sendMessage(*connection, ValueSet{});
        return true;
    } catch (...) {
    }
    OndrixFramework::Log::warning(kLogName, "exception in UwpLocalStorageClient::exists()");
    return false;
}

} // namespace Ondrix::StorageClient
