#include "TcpServer.h"

#include <Network/NetworkException.h>
#include <Ondrix/Platform/AppModel.h>
#include <Ondrix/Platform/ValueSet.h>

#include "store/BasicStorage.h"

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

namespace {

StorageResponse success(std::string message = {}) {
    return {StorageResponse::kSuccess, std::move(message)};
}

} // namespace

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
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        m_running = false;
        // A peer that stalls would hold stop for its whole time-out.
        if (m_connection != nullptr) {
            m_connection->shutdown();
        }
        m_stopping.notify_all();
    }
    // A thread blocked in accept is not woken by close on Linux, and closing first would let
    // the handle number be reused under it: shut down, join, then close.
    m_listener->shutdown();
    if (m_serveThread.joinable()) {
        m_serveThread.join();
    }
    m_serveThread = std::thread();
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
            {
                std::lock_guard<std::mutex> lock(m_connectionMutex);
                if (!m_running) {
                    connection->close();
                    break;
                }
                m_connection = connection.get();
            }
            handleConnection(*connection);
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
        if (connection) {
            {
                std::lock_guard<std::mutex> lock(m_connectionMutex);
                m_connection = nullptr;
            }
            connection->close();
        } else {
            std::unique_lock<std::mutex> lock(m_connectionMutex);
            m_stopping.wait_for(lock, std::chrono::milliseconds(m_settings.acceptRetryPauseMs),
                                [this] { return !m_running; });
        }
    }
}

void TcpServer::handleConnection(Socket& connection) {
    connection.setReceiveTimeout(m_settings.receiveTimeoutMs);
    connection.setSendTimeout(m_settings.sendTimeoutMs);
    connection.setBlocking(true);

    uint8_t lengthBytes[kFrameLengthSize];
    if (connection.receive(lengthBytes, kFrameLengthSize) != 0) {
        return;
    }
    const uint64_t length = decodeFrameLength(lengthBytes);
    if (length == 0 || length > kMaxFrameBodyLength) {
        logLine("Exception: Invalid request length " + std::to_string(length) + " (limit " +
                std::to_string(kMaxFrameBodyLength) + ")");
        return;
    }
    Serialization::Bytes body(length);
    if (connection.receive(body.data(), int64_t(length)) != 0) {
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
    const auto replyLength = encodeFrameLength(reply.size());
    if (const int32_t code = connection.send(replyLength.data(), kFrameLengthSize); code != 0) {
        logLine("TcpServer failed to send response size. Error code" + std::to_string(code));
        return;
    }
    if (const int32_t code = connection.send(reply.data(), int64_t(reply.size())); code != 0) {
        logLine("TcpServer failed to send response. Error code" + std::to_string(code));
    }
}

StorageResponse TcpServer::execute(const StorageRequest& request) {
    try {
        switch (static_cast<StorageCommand>(request.command)) {
        case StorageCommand::Read:
            return success(Platform::untilFirstZero(m_store.read(request.group, request.key)));
        case StorageCommand::Write:
            m_store.write(request.group, request.key, request.data);
            return success();
        case StorageCommand::Remove:
            m_store.remove(request.group, request.key);
            return success();
        case StorageCommand::Next:
            return success(Platform::untilFirstZero(m_store.next(request.group, request.key)));
        case StorageCommand::Exists:
            return success();
        }
        return {StorageResponse::kFailure, "Unknown command"};
    } catch (const std::exception& error) {
        return {StorageResponse::kFailure, error.what()};
    } catch (...) {
        return {StorageResponse::kFailure, "Unknown error"};
    }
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
