/*
 * Makes a single outgoing IPv4 connection over a Socket that is created on the first attempt. A
 * failed attempt drops that socket, so connect may be called again, while a successful one blocks
 * further calls. Closing is final, even for a client that never connected.
 */
#include "TcpClient.h"

#include "NetworkException.h"

#include <arpa/inet.h>

namespace OndrixFramework::Network {

TcpClient::~TcpClient() {
    close();
}

bool TcpClient::connect(const std::string& host, int32_t port, int32_t timeoutMilliseconds) {
    return connect(host.c_str(), port, timeoutMilliseconds);
}

bool TcpClient::connect(const char* host, int32_t port, int32_t timeoutMilliseconds) {
    if (m_closed) {
        throw NetworkException("Client closed, cannot reuse client!");
    }
    if (host == nullptr) {
        throw NetworkException("hostname is null");
    }
    if (m_connected) {
        throw NetworkException("Already connected");
    }
    const auto address = IPAddress::parse(host);
    if (!address || address->ipv4Address() == htonl(INADDR_ANY) ||
        address->ipv4Address() == htonl(INADDR_BROADCAST)) {
        throw NetworkException("hostname is invalid or requires DNS lookup, which is not supported yet");
    }
    if (!m_socket) {
        m_socket = std::make_unique<Socket>(IPAddress::kInterNetwork, Socket::kStream, Socket::kTcp);
    }
    if (!m_socket->connect(*address, port, timeoutMilliseconds)) {
        // A failed attempt can leave the socket half-way (still connecting); start afresh next time.
        m_socket.reset();
        return false;
    }
    m_family = address->family();
    m_connected = true;
    return true;
}

// The socket object is kept after closing, so a pointer from socket() stays valid until the client
// is destroyed.
void TcpClient::close() {
    if (m_socket) {
        m_socket->close();
    }
    m_connected = false;
    m_closed = true;
}

} // namespace OndrixFramework::Network
