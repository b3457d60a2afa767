#include "UwpLocalStorageClient.h"

#include "ClientFailure.h"
#include "service/StorageServiceIdentity.h"

#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/ValueSet.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace Ondrix::StorageClient {

using Platform::AppServiceBroker;
using Platform::AppServiceConnection;
using Platform::AppServiceConnectionStatus;
using Platform::AppServiceResponseStatus;
using Platform::ValueSet;

namespace {

constexpr const char* kConnect = "Ondrix::StorageClient::UwpLocalStorageClient::connect";
constexpr const char* kExecuteWinRT = "Ondrix::StorageClient::UwpLocalStorageClient::executeWinRT";
constexpr const char* kExecuteCommand = "Ondrix::StorageClient::UwpLocalStorageClient::executeCommand";
constexpr const char* kTransportFailure =
    "response.Status() != TResponseStatus::Success in UwpLocalStorageClient::sendMessage";
constexpr const char* kUnknownError = "executeWinRT: unknown error";

template <class R> struct RunOutcome {
    bool succeeded = false;
    bool timedOut = false;
    R value{};
    std::string failure;
};

// Runs body on a new thread and waits for it at most timeout. A failure is kept, not raised.
// On time-out the thread is left to finish by itself (the broker bounds its own waits), so body
// must own everything it touches.
template <class R>
RunOutcome<R> runOnThread(std::function<R()> body, std::chrono::milliseconds timeout, const char* function) {
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        RunOutcome<R> outcome;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, body = std::move(body)] {
        RunOutcome<R> outcome;
        try {
            outcome.value = body();
            outcome.succeeded = true;
        } catch (const std::exception& error) {
            outcome.failure = error.what();
        } catch (...) {
            outcome.failure = kUnknownError;
        }
        std::lock_guard lock(state->mutex);
        state->outcome = std::move(outcome);
        state->finished = true;
        state->done.notify_all();
    });
    std::unique_lock lock(state->mutex);
    if (state->done.wait_for(lock, timeout, [&] { return state->finished; })) {
        lock.unlock();
        worker.join();
        return std::move(state->outcome);
    }
    lock.unlock();
    worker.detach();
    RunOutcome<R> timedOut;
    timedOut.timedOut = true;
    timedOut.failure =
        failureText(__FILE__, function, __LINE__,
                    "The storage service did not answer within " + std::to_string(timeout.count()) + " ms");
    return timedOut;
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

// The connection and everything that must outlive a client while handlers and workers run.
class UwpLocalStorageClient::Link : public std::enable_shared_from_this<Link> {
public:
    struct Current {
        std::shared_ptr<AppServiceConnection> connection;
        uint64_t generation = 0;
    };

    explicit Link(AppServiceBroker& broker) : m_broker(broker) {}

    // How long the client waits for an open and for a reply: the broker's own limit and a margin.
    std::chrono::milliseconds openWait() const {
        return m_broker.settings().openTimeout + kBrokerAnswerMargin;
    }
    std::chrono::milliseconds replyWait() const {
        return m_broker.settings().requestTimeout + kBrokerAnswerMargin;
    }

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

        const RunOutcome<AppServiceConnectionStatus> opened = runOnThread<AppServiceConnectionStatus>(
            [connection] { return connection->open(); }, openWait(), kConnect);
        if (opened.timedOut)
            Platform::debugOutput("UwpLocalStorageClient: the storage service did not open within " +
                                  std::to_string(openWait().count()) + " ms\r\n");
        if (!opened.succeeded || opened.value != AppServiceConnectionStatus::Success)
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
    auto run = [&](const std::shared_ptr<AppServiceConnection>& connection) {
        return runOnThread<std::string>(
            [connection, command, message] { return executeCommand(*connection, command, message); },
            m_link->replyWait(), kExecuteWinRT);
    };

    const Link::Current first = m_link->current();
    RunOutcome<std::string> outcome = run(first.connection);
    if (outcome.succeeded)
        return std::move(outcome.value);
    // At most one reconnection per call; a connection that does not open ends the call.
    m_link->connect(first.generation);
    outcome = run(m_link->current().connection);
    if (outcome.succeeded)
        return std::move(outcome.value);
    throw std::runtime_error(outcome.failure);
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
        const RunOutcome<bool> outcome = runOnThread<bool>(
            [connection] {
                sendMessage(*connection, ValueSet{});
                return true;
            },
            m_link->replyWait(), kExecuteWinRT);
        if (outcome.succeeded)
            return true;
    } catch (...) {
    }
    Platform::debugOutput("exception in UwpLocalStorageClient::exists()\r\n");
    return false;
}

} // namespace Ondrix::StorageClient
