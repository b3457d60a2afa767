#include "TcpServer.h"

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
      m_listener(std::make_shared<TcpListener>(m_settings.endpoint)) {}

TcpServer::~TcpServer() {
    try {
        stop();
    } catch (...) {
        // Destroyed from its own serve thread (the last reference went there): nothing to join.
        if (m_serveThread.joinable()) {
            m_serveThread.detach();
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
        m_running = true;
        m_serveThread = std::thread(&TcpServer::serve, this);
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
    if (std::this_thread::get_id() == m_serveThread.get_id()) {
        throw std::runtime_error("TcpServer cannot be stopped from its serve thread");
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        m_running = false;
        // A peer that stalls would hold stop for its whole time-out.
        for (Socket* connection : m_inService) {
            connection->shutdown();
        }
        for (const auto& waiting : m_queue) {
            waiting->close();
        }
        m_queue.clear();
        m_stopping.notify_all();
        m_work.notify_all();
    }
    // A thread blocked in accept is not woken by close on Linux, and closing first would let
    // the handle number be reused under it: shut down, join, then close.
    m_listener->shutdown();
    if (m_serveThread.joinable()) {
        m_serveThread.join();
    }
    m_serveThread = std::thread();
    {
        // The serve thread has ended: no worker is started any more.
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        workers.swap(m_workers);
        m_idleWorkers = 0;
    }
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

void TcpServer::serve() {
    while (m_running) {
        std::unique_ptr<Socket> connection;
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
        std::unique_lock<std::mutex> lock(m_connectionMutex);
        if (!connection) {
            m_stopping.wait_for(lock, std::chrono::milliseconds(m_settings.acceptRetryPauseMs),
                                [this] { return !m_running; });
            continue;
        }
        if (!m_running) {
            connection->close();
            break;
        }
        m_queue.push_back(std::move(connection));
        if (static_cast<int32_t>(m_queue.size()) > m_idleWorkers &&
            static_cast<int32_t>(m_workers.size()) < m_settings.maxConcurrentConnections) {
            try {
                m_workers.emplace_back(&TcpServer::work, this);
                ++m_idleWorkers;
            } catch (const std::exception& error) {
                // No thread to be had: the connection waits for a worker that exists.
                logLine(std::string("Exception: ") + error.what());
            }
        }
        m_work.notify_one();
    }
}

void TcpServer::work() {
    std::unique_lock<std::mutex> lock(m_connectionMutex);
    for (;;) {
        m_work.wait(lock, [this] { return !m_running || !m_queue.empty(); });
        if (!m_running) {
            return;
        }
        std::unique_ptr<Socket> connection = std::move(m_queue.front());
        m_queue.pop_front();
        --m_idleWorkers;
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
        ++m_idleWorkers;
        connection->close();
    }
}

void TcpServer::handleConnection(Socket& connection) {
    connection.setReceiveTimeout(m_settings.receiveTimeoutMs);
    connection.setSendTimeout(m_settings.sendTimeoutMs);
    connection.setBlocking(true);

    // The time-outs above restart with every transfer; the deadlines hold for the whole request
    // and the whole reply, however the peer paces its bytes.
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
