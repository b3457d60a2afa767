#include "tcp/TcpServer.h"

#include <Network/NetworkException.h>
#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/ValueSet.h>

#include "store/BasicStorage.h"
#include "store/StorageCommands.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Ondrix::Storage {

using OndrixFramework::Network::IPAddress;
using OndrixFramework::Network::IPEndPoint;
using OndrixFramework::Network::NetworkException;
using OndrixFramework::Network::Socket;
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

void TcpServer::work() {
    std::unique_lock<std::mutex> lock(m_connectionMutex);
    for (;;) {
        ++m_idleWorkers;
        m_turn.wait(lock, [this] { return !m_running || !m_accepting; });
        --m_idleWorkers;
        if (!m_running) {
            return;
        }
        // This worker's turn: it accepts until a connection comes. A failure (no descriptor
        // left, say) is retried after a pause, still by this worker, so the log gets one line
        // per pause however many workers wait.
        m_accepting = true;
        std::unique_ptr<Socket> connection;
        while (!connection) {
            lock.unlock();
            try {
                connection = m_listener->accept();
            } catch (const std::exception& error) {
                // An accept that fails because stop shut the listener down is no failure.
                if (m_running) {
                    logLine(std::string("Exception: ") + error.what());
                }
            } catch (...) {
                if (m_running) {
                    logLine("Exception: unknown");
                }
            }
            lock.lock();
            if (!m_running) {
                m_accepting = false;
                if (connection) {
                    connection->close();
                }
                return;
            }
            if (!connection) {
                m_stopping.wait_for(lock, std::chrono::milliseconds(m_settings.acceptRetryPauseMs),
                                    [this] { return !m_running; });
            }
        }
        // Another worker takes the listener while this one serves what it accepted.
        m_accepting = false;
        if (m_idleWorkers > 0) {
            m_turn.notify_one();
        } else {
            addWorker();
        }
        m_inService.insert(connection.get());
        lock.unlock();
        try {
            handleConnection(*connection);
        } catch (const std::exception& error) {
            logLine(std::string("Exception: ") + error.what());
        } catch (...) {
            logLine("Exception: unknown");
        }
        lock.lock();
        m_inService.erase(connection.get());
        connection->close();
    }
}

void TcpServer::handleConnection(Socket& connection) {
    // The deadlines bound every transfer, and hold for the whole request and the whole reply
    // however the peer paces its bytes: no per-transfer time-out is needed on top.
    connection.setDeadline(std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(m_settings.receiveTimeoutMs));
    Serialization::Bytes body;
    const FrameReceiveResult received = receiveFrame(connection, body);
    if (received.status == FrameReceiveStatus::InvalidLength) {
        logLine("Exception: Invalid request length " + std::to_string(received.length) + " (limit " +
                std::to_string(kMaxFrameBodyLength) + ")");
        return;
    }
    if (received.status != FrameReceiveStatus::Received) {
        return;
    }

    StorageRequest request;
    try {
        request = StorageRequest::deserialize(body);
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
    connection.setDeadline(std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(m_settings.sendTimeoutMs));
    const FrameSendResult sent = sendFrame(connection, reply);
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
    const std::string line = text + "\r\n";
    if (m_settings.log) {
        m_settings.log(line);
    } else {
        Platform::debugOutput(line);
    }
}

} // namespace Ondrix::Storage
