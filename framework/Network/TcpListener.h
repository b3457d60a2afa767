#pragma once
// Listens for TCP connections on one endpoint. stop (or shutdown) may be called from another
// thread while accept waits; the waiting accept then fails.

#include "IPEndPoint.h"
#include "Socket.h"

#include <memory>
#include <mutex>

namespace OndrixFramework::Network {

class TcpListener {
public:
    // The IPv4 any address and the given port (0: the system chooses).
    explicit TcpListener(int32_t port);
    explicit TcpListener(const IPEndPoint& endpoint);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds and listens; on failure the listener stays stopped with a fresh socket.
    void start();
    // Closes the socket and prepares a fresh one for a later start.
    void stop();
    // Wakes a thread waiting in accept without closing the handle under it; stop still follows.
    void shutdown();
    // Throws "Can't accept socket! TCPListener is not running!" unless started.
    std::unique_ptr<Socket> accept();
    // A connection that is waiting already, null at once when none is (Socket::acceptPending):
    // for a server whose one accepting thread waits on listeningSocket() among its connections.
    std::unique_ptr<Socket> acceptPending(bool nonBlocking = false);
    // The listening socket, to wait on (Socket::waitForAny). Stop, or a failed start, replaces it.
    std::shared_ptr<const Socket> listeningSocket() const;
    IPEndPoint localEndpoint() const;
    bool isRunning() const;
    void setExclusiveAddressUse(bool exclusive);
    // Small writes of accepted connections go out at once (TCP_NODELAY): set once here, since
    // Linux gives accepted sockets the listening socket's setting.
    void setNoDelay(bool noDelay);

private:
    std::shared_ptr<Socket> freshSocket() const;
    // The socket of a started listener (kept alive through a stop by the caller's reference).
    std::shared_ptr<Socket> runningSocket() const;

    const IPEndPoint m_endpoint;
    mutable std::mutex m_mutex;
    // Shared so that an accept in progress keeps the socket object alive through a stop.
    std::shared_ptr<Socket> m_socket;
    bool m_running = false;
    bool m_exclusiveAddressUse = false;
    bool m_noDelay = false;
};

} // namespace OndrixFramework::Network
