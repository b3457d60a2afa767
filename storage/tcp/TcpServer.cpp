#include "tcp/TcpServer.h"

#include <Log/Log.h>
#include <Network/NetworkException.h>
#include <Network/SocketError.h>
#include <Ondrix/Platform/ValueSet.h>

#include "store/BasicStorage.h"
#include "store/StorageCommands.h"

#include "Parallel/SpinWait.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

using namespace Ondrix::Records;

namespace Ondrix::Storage {

namespace {

// How long a worker back from serving looks for the accepting turn before sleeping, and how long
// the workers try for their shared lock, which each holds only for a moment, before sleeping on it.
constexpr std::chrono::microseconds kTurnSpin{50};
constexpr std::chrono::microseconds kLockSpin{2};

} // namespace

using OndrixFramework::Network::IPAddress;
using OndrixFramework::Network::IPEndPoint;
using OndrixFramework::Network::NetworkException;
using OndrixFramework::Network::Socket;
using OndrixFramework::Network::SocketWait;
using OndrixFramework::Network::TcpListener;

TcpServerSettings TcpServerSettings::fromEnvironment() {
    TcpServerSettings settings;
    const char* address = std::getenv(kTcpAddressVariable);
    if (address != nullptr && *address != '\0') {
        const auto parsed = IPAddress::parse(address);
        if (!parsed) {
            throw NetworkException(std::string("Invalid address in ") + kTcpAddressVariable + ": " + address);
        }
        settings.endpoint = IPEndPoint(*parsed, 0);
    }
    return settings;
}

TcpServer::TcpServer(BasicStorage& store, TcpServerSettings settings)
    : m_store(store), m_settings(std::move(settings)),
      m_listener(std::make_shared<TcpListener>(m_settings.endpoint)) {
    // A reply leaves in one send; nothing is gained by holding its last segment back.
    m_listener->setNoDelay(true);
}

TcpServer::~TcpServer() {
    try {
        stop();
    } catch (...) {
        // Destroyed on one of its own workers (the last reference went there): that thread cannot
        // be joined; the others were.
        for (std::thread& worker : m_workers) {
            if (worker.joinable()) {
                worker.detach();
            }
        }
    }
}

void TcpServer::start() {
    std::lock_guard<std::mutex> control(m_controlMutex);
    if (m_running) {
        return;
    }
    // Running is set only once the listener listens: a failed start leaves the server stopped,
    // so the next start tries again instead of "succeeding" without a listener.
    m_listener->start();
    try {
        const int32_t port = m_listener->localEndpoint().port();
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        m_running = true;
        m_workers.emplace_back(&TcpServer::work, this);
        m_port = port;
    } catch (...) {
        m_running = false;
        m_listener->stop();
        throw;
    }
}

void TcpServer::stop() {
    std::lock_guard<std::mutex> control(m_controlMutex);
    if (!m_running) {
        return;
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        for (const std::thread& worker : m_workers) {
            if (worker.get_id() == std::this_thread::get_id()) {
                throw std::runtime_error("TcpServer cannot be stopped from its own worker");
            }
        }
        m_running = false;
        // A peer that stalls would hold stop for its whole time-out.
        for (Socket* connection : m_inService) {
            connection->shutdown();
        }
        m_stopping.notify_all();
        m_turn.notify_all();
        // No worker is added once the server stops.
        workers.swap(m_workers);
    }
    // A thread blocked in accept is not woken by close on Linux, and closing first would let
    // the handle number be reused under it: shut down (which also drops the connections still
    // waiting in the listener's queue), join, then close.
    m_listener->shutdown();
    // Each worker leaves the idle count and the accepting turn as it ends: nothing to reset.
    for (std::thread& worker : workers) {
        worker.join();
    }
    m_listener->stop();
    // No worker is left to take in the requests still arriving: they are closed unanswered.
    for (std::unique_ptr<Arriving>& connection : std::exchange(m_arriving, {})) {
        drop(std::move(connection));
    }
}

void TcpServer::getPort(int32_t* port) {
    if (port == nullptr) {
        throw InterfaceContract::Exception(InterfaceContract::E_POINTER_RESULT, "port is null");
    }
    *port = m_port.load();
}

void TcpServer::addWorker() {
    if (!m_running || static_cast<int32_t>(m_workers.size()) >= m_settings.maxConcurrentConnections) {
        return;
    }
    try {
        m_workers.emplace_back(&TcpServer::work, this);
    } catch (const std::exception& error) {
        // No thread to be had: connections wait for a worker that exists.
        logLine(std::string("Exception: ") + error.what());
    }
}

struct TcpServer::Arriving {
    std::unique_ptr<Socket> socket;
    std::chrono::steady_clock::time_point deadline;
    FrameAssembler frame;
    std::size_t reserved = 0; // of m_requestMemory
};

void TcpServer::work() {
    std::unique_lock<std::mutex> lock(m_connectionMutex);
    for (;;) {
        ++m_idleWorkers;
        if (m_accepting && m_running) {
            // Under load the turn comes back within microseconds: a worker that has just served
            // looks for it for a moment before sleeping, and the one handing it over then needs
            // to wake nobody.
            ++m_spinningWorkers;
            lock.unlock();
            OndrixFramework::spinUntil(
                [this] { return m_turnOpen.load(std::memory_order_acquire) || !m_running; }, kTurnSpin);
            lock = OndrixFramework::lockSpinning(m_connectionMutex, kLockSpin);
            --m_spinningWorkers;
        }
        m_turn.wait(lock, [this] { return !m_running || !m_accepting; });
        --m_idleWorkers;
        if (!m_running) {
            return;
        }
        // This worker's turn: it waits until a request is whole. A failed accept (no descriptor
        // left, say) is retried after a pause, still by this worker, so the log gets one line per
        // pause however many workers wait.
        m_accepting = true;
        m_turnOpen.store(false, std::memory_order_release);
        std::unique_ptr<Arriving> request;
        while (!request) {
            lock.unlock();
            bool acceptFailed = false;
            try {
                request = nextRequest(acceptFailed);
            } catch (const std::exception& error) {
                logLine(std::string("Exception: ") + error.what());
                acceptFailed = true;
            }
            lock = OndrixFramework::lockSpinning(m_connectionMutex, kLockSpin);
            if (!m_running) {
                m_accepting = false;
                if (request) {
                    drop(std::move(request));
                }
                return;
            }
            if (acceptFailed) {
                m_stopping.wait_for(lock, std::chrono::milliseconds(m_settings.acceptRetryPauseMs),
                                    [this] { return !m_running; });
            }
        }
        // Another worker takes over the waiting while this one serves the request: one that is
        // looking for the turn takes it by itself; else a sleeping one is woken, or one is added.
        m_accepting = false;
        m_turnOpen.store(true, std::memory_order_release);
        if (m_idleWorkers == 0) {
            addWorker();
        } else if (m_spinningWorkers == 0) {
            m_turn.notify_one();
        }
        m_inService.insert(request->socket.get());
        lock.unlock();
        try {
            serve(*request);
        } catch (const std::exception& error) {
            logLine(std::string("Exception: ") + error.what());
        } catch (...) {
            logLine("Exception: unknown");
        }
        lock = OndrixFramework::lockSpinning(m_connectionMutex, kLockSpin);
        m_inService.erase(request->socket.get());
        // Closed outside the lock: out of service, stop no longer reaches it.
        lock.unlock();
        drop(std::move(request));
        lock = OndrixFramework::lockSpinning(m_connectionMutex, kLockSpin);
    }
}

std::unique_ptr<TcpServer::Arriving> TcpServer::nextRequest(bool& acceptFailed) {
    using Clock = std::chrono::steady_clock;
    std::vector<SocketWait> waits;
    for (;;) {
        // A peer whose request has not arrived whole by its deadline is cut, without a reply.
        const auto now = Clock::now();
        std::optional<Clock::time_point> nearest;
        for (std::size_t i = 0; i < m_arriving.size();) {
            if (m_arriving[i]->deadline <= now) {
                drop(std::move(m_arriving[i]));
                m_arriving.erase(m_arriving.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            nearest = nearest ? std::min(*nearest, m_arriving[i]->deadline) : m_arriving[i]->deadline;
            ++i;
        }

        // The listener stays in the wait even when no connection is taken in (at the bound):
        // stop shuts it down, and its hang-up ends the wait.
        const std::shared_ptr<const Socket> listening = m_listener->listeningSocket();
        const bool accepting =
            static_cast<int32_t>(m_arriving.size()) < std::max(m_settings.maxArrivingConnections, 1);
        waits.assign(1, SocketWait{listening.get(), accepting});
        for (const auto& connection : m_arriving) {
            waits.push_back({connection->socket.get(), true});
        }
        const auto timeout = nearest ? std::chrono::ceil<std::chrono::milliseconds>(*nearest - now)
                                     : std::chrono::milliseconds(-1);
        if (const int32_t code = Socket::waitForAny(waits, timeout); code != 0) {
            throw NetworkException("Failed to wait for connections. Error code" + std::to_string(code));
        }
        if (!m_running) {
            return nullptr;
        }

        // The connections in the order they came, then new ones. The wait reports what is ready
        // now, so a connection still ready when a request is found is found again by the next.
        std::size_t kept = 0;
        std::unique_ptr<Arriving> whole;
        for (std::size_t i = 0; i < m_arriving.size(); ++i) {
            std::unique_ptr<Arriving>& connection = m_arriving[i];
            if (!whole && waits[i + 1].ready) {
                const Progress progress = takeIn(*connection);
                if (progress == Progress::Whole) {
                    whole = std::move(connection);
                    continue;
                }
                if (progress == Progress::Dropped) {
                    drop(std::move(connection));
                    continue;
                }
            }
            m_arriving[kept++] = std::move(connection);
        }
        m_arriving.resize(kept);
        if (whole) {
            return whole;
        }
        if (waits[0].ready) {
            try {
                if (std::unique_ptr<Arriving> first = acceptPending()) {
                    return first;
                }
            } catch (const std::exception& error) {
                // An accept that fails because stop shut the listener down is no failure.
                if (m_running) {
                    logLine(std::string("Exception: ") + error.what());
                }
                acceptFailed = true;
                return nullptr;
            }
        }
    }
}

std::unique_ptr<TcpServer::Arriving> TcpServer::acceptPending() {
    while (static_cast<int32_t>(m_arriving.size()) < std::max(m_settings.maxArrivingConnections, 1)) {
        // Reads take what has come and never wait: the waiting is done for all connections at
        // once. The connection comes non-blocking from the accept itself.
        std::unique_ptr<Socket> socket = m_listener->acceptPending(true);
        if (!socket) {
            return nullptr;
        }
        ++m_acceptedConnections;
        auto connection = std::make_unique<Arriving>();
        // The whole request must arrive within the receive time-out from the connection on,
        // however the peer paces its bytes.
        connection->deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.receiveTimeoutMs);
        connection->socket = std::move(socket);
        // A client sends its request as soon as it is connected, so it has often arrived by now:
        // taken in at once, without another wait. The connections still pending stay in the
        // listener's queue for the next wait.
        switch (takeIn(*connection)) {
        case Progress::Whole:
            return connection;
        case Progress::Dropped:
            drop(std::move(connection));
            break;
        case Progress::Waiting:
            m_arriving.push_back(std::move(connection));
            break;
        }
    }
    return nullptr;
}

TcpServer::Progress TcpServer::takeIn(Arriving& connection) {
    for (;;) {
        if (!reserveMemory(connection)) {
            logLine("Exception: Request of " + std::to_string(connection.frame.length()) +
                    " bytes refused: the requests in flight hold their memory bound of " +
                    std::to_string(m_settings.maxRequestMemory) + " bytes");
            return Progress::Dropped;
        }
        const auto [at, room] = connection.frame.room();
        int64_t received = 0;
        const int32_t code = connection.socket->receiveSome(at, static_cast<int64_t>(room), &received);
        if (code == OndrixFramework::Network::SocketError::kWouldBlock) {
            return Progress::Waiting;
        }
        // An error, or the peer closed before its whole request: closed without a reply.
        if (code != 0 || received == 0) {
            return Progress::Dropped;
        }
        switch (connection.frame.add(static_cast<std::size_t>(received))) {
        case FrameAssembler::State::Incomplete:
            break;
        case FrameAssembler::State::Complete:
            return Progress::Whole;
        case FrameAssembler::State::InvalidLength:
            logLine("Exception: Invalid request length " + std::to_string(connection.frame.length()) +
                    " (limit " + std::to_string(kMaxFrameBodyLength) + ")");
            return Progress::Dropped;
        }
    }
}

bool TcpServer::reserveMemory(Arriving& connection) {
    const std::size_t held = connection.frame.heldAfterRoom();
    const std::size_t needed = held > kFrameBodyFirstStep ? held - kFrameBodyFirstStep : 0;
    if (needed <= connection.reserved) {
        return true;
    }
    const std::size_t more = needed - connection.reserved;
    std::size_t inUse = m_requestMemory.load();
    do {
        if (inUse > m_settings.maxRequestMemory || more > m_settings.maxRequestMemory - inUse) {
            return false;
        }
    } while (!m_requestMemory.compare_exchange_weak(inUse, inUse + more));
    connection.reserved += more;
    return true;
}

void TcpServer::drop(std::unique_ptr<Arriving> connection) {
    connection->socket->close();
    m_requestMemory -= connection->reserved;
}

void TcpServer::serve(Arriving& connection) {
    StorageRequest request;
    try {
        request = StorageRequest::deserialize(connection.frame.body());
    } catch (const std::exception& error) {
        logLine(std::string("Exception: ") + error.what());
        return;
    }

    Serialization::Bytes reply = execute(request).serialize();
    if (reply.size() > kMaxFrameBodyLength) {
        // The client would refuse the frame; say why instead.
        reply =
            StorageResponse{StorageResponse::kFailure, "Value too large for the TCP protocol"}.serialize();
    }
    // The deadline bounds the whole reply however the peer takes its bytes: no per-transfer
    // time-out is needed on top.
    connection.socket->setDeadline(std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(m_settings.sendTimeoutMs));
    const FrameSendResult sent = sendFrame(*connection.socket, reply);
    if (sent.failedPart == FramePart::Length) {
        logLine("TcpServer failed to send response size. Error code" + std::to_string(sent.code));
    } else if (sent.failedPart == FramePart::Body) {
        logLine("TcpServer failed to send response. Error code" + std::to_string(sent.code));
    }
}

// The protocol's command byte is the store's operation number.
static_assert(static_cast<uint8_t>(StorageCommand::Read) == static_cast<uint8_t>(StorageOperation::Read) &&
              static_cast<uint8_t>(StorageCommand::Write) == static_cast<uint8_t>(StorageOperation::Write) &&
              static_cast<uint8_t>(StorageCommand::Remove) ==
                  static_cast<uint8_t>(StorageOperation::Remove) &&
              static_cast<uint8_t>(StorageCommand::Next) == static_cast<uint8_t>(StorageOperation::Next) &&
              static_cast<uint8_t>(StorageCommand::Exists) == static_cast<uint8_t>(StorageOperation::Exists));

StorageResponse TcpServer::execute(const StorageRequest& request) {
    // Any other byte is no command.
    std::optional<StorageOperation> operation;
    if (request.command <= static_cast<uint8_t>(StorageOperation::Exists))
        operation = static_cast<StorageOperation>(request.command);
    StorageOutcome outcome = runStorageCommand(m_store, operation, request.group, request.key, request.data);
    return {outcome.success ? StorageResponse::kSuccess : StorageResponse::kFailure, std::move(outcome.text)};
}

void TcpServer::logLine(const std::string& text) {
    if (m_settings.log) {
        m_settings.log(text);
    } else {
        OndrixFramework::Log::warning("storage.tcp", text);
    }
}

} // namespace Ondrix::Storage
