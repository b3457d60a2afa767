#pragma once
// A TCP client: connects to a dotted IPv4 address with a time-out. Host names are not resolved.

#include "Socket.h"

#include <memory>
#include <string>

namespace OndrixFramework::Network {

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // Throws NetworkException for a closed client, a null or unusable host and a second connect;
    // returns false when the connection is not made within the time-out.
    bool connect(const char* host, int32_t port, int32_t timeoutMilliseconds);
    bool connect(const std::string& host, int32_t port, int32_t timeoutMilliseconds);

    // The connection's socket; null before the first connect.
    Socket* socket() { return m_socket.get(); }
    bool isConnected() const { return m_connected; }
    // Closes the socket; the client cannot connect again.
    void close();

private:
    std::unique_ptr<Socket> m_socket;
    bool m_connected = false;
    int32_t m_family = IPAddress::kInterNetwork;
    bool m_closed = false;
};

} // namespace OndrixFramework::Network
