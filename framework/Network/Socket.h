#pragma once
// A socket with time-outs, blocking mode and a connect with a time-out. Used by one thread at a
// time, except that shutdown and close may come from another thread to wake a blocked accept.

#include "IPEndPoint.h"
#include "SocketOption.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace OndrixFramework::Network {

class SocketPrivate;

// One piece of a gathered send.
struct SendPart {
    const void* data;
    int64_t length;
};

class Socket;

// One socket of a wait for several (Socket::waitForAny).
struct SocketWait {
    const Socket* socket = nullptr;
    // Whether data (a connection to accept, for a listening socket) ends the wait; a failure, or
    // the socket shut down both ways, always does.
    bool readable = true;
    bool ready = false; // the answer
};

class Socket {
public:
    static constexpr int32_t kStream = 1;
    static constexpr int32_t kTcp = 6;

    // Throws NetworkException "Failed to create socket".
    Socket(int32_t family, int32_t type, int32_t protocol = -1);
    ~Socket();
    Socket(Socket&&) noexcept;
    Socket& operator=(Socket&&) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    void bind(const IPEndPoint& endpoint);
    void listen(int32_t backlog);
    // A connected socket in the listener's blocking mode (non-blocking: switch before use).
    std::unique_ptr<Socket> accept();
    // The same for a connection that is waiting already; null at once when none is. Meant for a
    // listener that only the calling thread accepts from, after a wait said it is readable.
    // `nonBlocking`: the connection comes non-blocking whatever the listener's mode, in the same
    // call.
    std::unique_ptr<Socket> acceptPending(bool nonBlocking = false);

    // Waits until one of the sockets is ready or `timeout` passes (negative: no limit), and marks
    // the ready ones. 0 (also when none became ready) or a SocketError code.
    static int32_t waitForAny(std::vector<SocketWait>& sockets, std::chrono::milliseconds timeout);
    IPEndPoint localEndpoint() const;
    IPEndPoint remoteEndpoint() const;

    void setReceiveTimeout(int32_t milliseconds);
    int32_t getReceiveTimeout() const;
    void setSendTimeout(int32_t milliseconds);
    int32_t getSendTimeout() const;
    bool setBlocking(bool blocking);
    void setExclusiveAddressUse(bool exclusive);
    void setOption(SocketOptionLevel level, SocketOptionName name, int32_t value);
    int32_t getOption(SocketOptionLevel level, SocketOptionName name) const;

    // Ends every receive and send with kTimedOut once this moment has passed, however the peer
    // paces its bytes: the receive and send time-outs restart on every transfer, a deadline does
    // not. Until then a transfer also waits no longer than the deadline allows.
    void setDeadline(std::chrono::steady_clock::time_point deadline);
    void clearDeadline();

    // False when the connection is refused, fails or is not made within the time-out.
    bool connect(const IPAddress& address, int32_t port, int32_t timeoutMilliseconds);
    // Exactly length bytes; 0 or a SocketError code (time-outs, peer closed: kNotConnected).
    int32_t receive(void* buffer, int64_t length);
    // What one read brings, at most capacity bytes, into *received: 0, with *received 0 once the
    // peer has closed, or a SocketError code (time-outs included).
    int32_t receiveSome(void* buffer, int64_t capacity, int64_t* received);
    // Exactly length bytes; 0 or a SocketError code. Never raises SIGPIPE.
    int32_t send(const void* data, int64_t length);
    // The parts one after another, handed to the system together (one call when the socket takes
    // them all at once); 0 or a SocketError code. *sent: the bytes that went, also on a failure.
    int32_t send(std::initializer_list<SendPart> parts, int64_t* sent = nullptr);

    // Shuts both directions down but keeps the handle: wakes a thread blocked in accept or
    // receive, which then fails, without the handle number being reused under it.
    void shutdown();
    void close();

    bool isConnected() const;
    bool isListening() const;
    bool isValid() const;

private:
    std::unique_ptr<Socket> acceptWithMode(bool blocking);

    explicit Socket(std::unique_ptr<SocketPrivate> implementation);

    std::unique_ptr<SocketPrivate> m_d;
};

} // namespace OndrixFramework::Network
