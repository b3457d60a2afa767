#pragma once
// The implementation behind Socket: the handle and its state, and the platform operations.

#include "IPEndPoint.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace OndrixFramework::Network {

class SocketPrivateCommon {
public:
    virtual ~SocketPrivateCommon();

    // Atomic because a listener's stop shuts the handle down while another thread accepts.
    std::atomic<int> handle{-1};
    int32_t family = IPAddress::kInterNetwork;
    int32_t type = 1;
    int32_t protocol = -1;
    IPEndPoint localEndpoint;
    IPEndPoint remoteEndpoint;
    bool blocking = false; // given to the sockets that accept produces
    std::atomic<bool> connected{false};
    bool listening = false;
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

class SocketPrivateNativeBase : public SocketPrivateCommon {
public:
    virtual void setReceiveTimeout(int32_t milliseconds);
    virtual int32_t getReceiveTimeout() const;
    virtual void setSendTimeout(int32_t milliseconds);
    virtual int32_t getSendTimeout() const;

private:
    void setTimeout(int optionName, int32_t milliseconds);
    int32_t getTimeout(int optionName) const;
};

class SocketPrivate : public SocketPrivateNativeBase {
public:
    // Creates the platform socket; throws NetworkException "Failed to create socket".
    SocketPrivate(int32_t family, int32_t type, int32_t protocol);
    ~SocketPrivate() override;

    virtual bool setBlocking(bool blocking);
    // A new implementation around an accepted handle; -1 throws "Socket handle invalid".
    virtual std::unique_ptr<SocketPrivate> fromHandle(int acceptedHandle) const;
    virtual bool connect(const SocketAddress& address, int32_t timeoutMilliseconds);
    virtual void closeHandle(int handleToClose);
    // The calling thread's last socket error, translated (SocketError).
    virtual int32_t lastError() const;
    // The error of a failed send or receive; one that ends the connection marks it closed.
    int32_t transferFailed();
    // With a deadline set: waits until the handle is ready for events (POLLIN, POLLOUT) within
    // what is left of it. 0 when ready, kTimedOut past the deadline, else the socket error.
    int32_t waitWithinDeadline(short events);

    bool isBlocking() const;

private:
    struct AdoptHandle {};
    SocketPrivate(AdoptHandle, int acceptedHandle);
};

} // namespace OndrixFramework::Network
