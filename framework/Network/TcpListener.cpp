/*
 * Runs a listening socket through repeated starts and stops. One mutex guards the running flag,
 * the options and the socket pointer, but accepting happens outside it on a shared reference.
 * Since a closed socket is not used again, stop and a failed start each put a new one in place,
 * carrying the options set so far.
 */
#include "TcpListener.h"

#include "NetworkException.h"

namespace OndrixFramework::Network {

namespace {

constexpr int32_t kListenBacklog = -1; // the system's maximum

} // namespace

TcpListener::TcpListener(int32_t port) : TcpListener(IPEndPoint(IPAddress::any(), port)) {}

TcpListener::TcpListener(const IPEndPoint& endpoint)
    : m_endpoint(endpoint),
      m_socket(std::make_shared<Socket>(endpoint.addressFamily(), Socket::kStream, Socket::kTcp)) {}

TcpListener::~TcpListener() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_socket->close();
}

// Called with the mutex held, as it reads the option fields. NoDelay is set only when wanted,
// because a new TCP socket starts with it off.
std::shared_ptr<Socket> TcpListener::freshSocket() const {
    auto socket = std::make_shared<Socket>(m_endpoint.addressFamily(), Socket::kStream, Socket::kTcp);
    socket->setExclusiveAddressUse(m_exclusiveAddressUse);
    if (m_noDelay)
        socket->setOption(SocketOptionLevel::Tcp, SocketOptionName::NoDelay, 1);
    return socket;
}

// Starting a running listener does nothing.
void TcpListener::start() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running) {
        return;
    }
    try {
        m_socket->bind(m_endpoint);
        m_socket->listen(kListenBacklog);
    } catch (...) {
        // A socket left bound would make every later start fail with a misleading error.
        m_socket->close();
        m_socket = freshSocket();
        throw;
    }
    m_running = true;
}

void TcpListener::stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running) {
        return;
    }
    // An accept in progress has its own reference, so replacing the pointer below does not destroy
    // the socket under it.
    m_socket->close();
    m_running = false;
    m_socket = freshSocket();
}

void TcpListener::shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running) {
        m_socket->shutdown();
    }
}

// The lock ends with this call, so the accept that follows waits without it; holding it there
// would block stop and shutdown until a connection came.
std::shared_ptr<Socket> TcpListener::runningSocket() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running) {
        throw NetworkException("Can't accept socket! TCPListener is not running!");
    }
    return m_socket;
}

std::unique_ptr<Socket> TcpListener::accept() {
    return runningSocket()->accept();
}

std::unique_ptr<Socket> TcpListener::acceptPending(bool nonBlocking) {
    return runningSocket()->acceptPending(nonBlocking);
}

std::shared_ptr<const Socket> TcpListener::listeningSocket() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_socket;
}

IPEndPoint TcpListener::localEndpoint() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With port 0 the configured endpoint still says 0; only the running socket can tell which
    // port the system chose.
    return m_running ? m_socket->localEndpoint() : m_endpoint;
}

bool TcpListener::isRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void TcpListener::setExclusiveAddressUse(bool exclusive) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored for later sockets as well as applied to the present one, so the choice outlasts a
    // stop.
    m_exclusiveAddressUse = exclusive;
    m_socket->setExclusiveAddressUse(exclusive);
}

void TcpListener::setNoDelay(bool noDelay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noDelay = noDelay;
    m_socket->setOption(SocketOptionLevel::Tcp, SocketOptionName::NoDelay, noDelay ? 1 : 0);
}

} // namespace OndrixFramework::Network
