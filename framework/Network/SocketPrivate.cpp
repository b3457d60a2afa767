/*
 * Owns one POSIX socket descriptor and turns the platform calls on it into booleans, framework
 * error codes or exceptions. A descriptor is either created here or adopted after an accept, and
 * the destructor closes whatever is still held. Connecting switches the descriptor to
 * non-blocking, polls until a time limit and then switches it back. Transfers use the shared
 * deadline and connected fields: waitWithinDeadline waits for readiness and transferFailed
 * translates a failure, and both can mark the connection as ended. Error translation starts from
 * errno, so it has to follow the failing call directly.
 */
#include "SocketPrivate.h"

#include "NetworkException.h"
#include "SocketError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

namespace OndrixFramework::Network {

SocketPrivateCommon::~SocketPrivateCommon() = default;

void SocketPrivateNativeBase::setReceiveTimeout(int32_t milliseconds) {
    setTimeout(SO_RCVTIMEO, milliseconds);
}

int32_t SocketPrivateNativeBase::getReceiveTimeout() const {
    return getTimeout(SO_RCVTIMEO);
}

void SocketPrivateNativeBase::setSendTimeout(int32_t milliseconds) {
    setTimeout(SO_SNDTIMEO, milliseconds);
}

int32_t SocketPrivateNativeBase::getSendTimeout() const {
    return getTimeout(SO_SNDTIMEO);
}

// Splits the milliseconds into whole seconds and the rest in microseconds: 1500 becomes 1 s and
// 500000 us. Zero gives an all-zero timeval, which the system takes as no time-out.
void SocketPrivateNativeBase::setTimeout(int optionName, int32_t milliseconds) {
    timeval value{};
    value.tv_sec = milliseconds / 1000;
    value.tv_usec = (milliseconds % 1000) * 1000;
    if (::setsockopt(handle.load(), SOL_SOCKET, optionName, &value, sizeof(value)) != 0) {
        throw SocketErrorException(SocketError::fromErrno(errno, true), "Failed to set socket option");
    }
}

// The reverse of setTimeout: 2 s and 250000 us come back as 2250. Fractions of a millisecond are
// dropped.
int32_t SocketPrivateNativeBase::getTimeout(int optionName) const {
    timeval value{};
    socklen_t length = sizeof(value);
    if (::getsockopt(handle.load(), SOL_SOCKET, optionName, &value, &length) != 0) {
        throw SocketErrorException(SocketError::fromErrno(errno, true), "Failed to get socket option");
    }
    return static_cast<int32_t>(value.tv_sec * 1000 + value.tv_usec / 1000);
}

SocketPrivate::SocketPrivate(int32_t socketFamily, int32_t socketType, int32_t socketProtocol) {
    family = socketFamily;
    type = socketType;
    // The field keeps a negative protocol as given, while the call below passes 0 for it, so that
    // the system picks the usual protocol for the type.
    protocol = socketProtocol;
    // The framework's type and protocol numbers (1 stream, 6 TCP) are Linux's too.
    const int created = ::socket(familyToNative(socketFamily), socketType | SOCK_CLOEXEC,
                                 socketProtocol < 0 ? 0 : socketProtocol);
    if (created < 0) {
        throw NetworkException("Failed to create socket");
    }
    handle = created;
}

// Takes ownership: the destructor closes this handle. Family, type and protocol keep their class
// defaults, so a caller that needs other values has to set them.
SocketPrivate::SocketPrivate(AdoptHandle, int acceptedHandle) {
    handle = acceptedHandle;
}

SocketPrivate::~SocketPrivate() {
    // Swapping in -1 hands the descriptor to exactly one taker; if the field already holds -1,
    // nothing is closed.
    const int open = handle.exchange(-1);
    if (open >= 0) {
        closeHandle(open);
    }
}

bool SocketPrivate::setBlocking(bool blockingMode) {
    const int fd = handle.load();
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    const int wanted = blockingMode ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    // The second system call is skipped when the mode is already right.
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

bool SocketPrivate::isBlocking() const {
    const int flags = ::fcntl(handle.load(), F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

// The new object takes nothing from this one, neither endpoints nor the blocking field.
std::unique_ptr<SocketPrivate> SocketPrivate::fromHandle(int acceptedHandle) const {
    if (acceptedHandle < 0) {
        throw NetworkException("Socket handle invalid");
    }
    return std::unique_ptr<SocketPrivate>(new SocketPrivate(AdoptHandle{}, acceptedHandle));
}

// True means connected and back in blocking mode. After a failure the descriptor can be left
// non-blocking with an attempt still under way, so it should not simply be used again.
bool SocketPrivate::connect(const SocketAddress& address, int32_t timeoutMilliseconds) {
    if (!setBlocking(false)) {
        return false;
    }
    const int fd = handle.load();
    if (::connect(fd, address.data(), address.length) == 0) {
        return setBlocking(true);
    }
    // An interrupted non-blocking connect goes on in the background, like one in progress.
    if (errno != EINTR && lastError() != SocketError::kWouldBlock) {
        return false;
    }
    using Clock = std::chrono::steady_clock;
    // A fixed end time, so that interrupted polls do not start the wait over. A negative time-out
    // counts as 0, which leaves a single check without waiting.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(timeoutMilliseconds < 0 ? 0 : timeoutMilliseconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0) {
            break;
        }
        // Zero means the time ran out. Only an interruption by a signal goes round again, with the
        // remaining time worked out afresh.
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
    // Writable also means "failed": a refused connection shows only in SO_ERROR.
    int pending = 0;
    socklen_t length = sizeof(pending);
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) {
        return false;
    }
    return setBlocking(true);
}

void SocketPrivate::closeHandle(int handleToClose) {
    ::close(handleToClose);
}

// Call it straight after the failing send or receive, before anything else can change errno.
int32_t SocketPrivate::transferFailed() {
    const int32_t error = lastError();
    if (!SocketError::keepsConnection(error))
        connected = false;
    return error;
}

// The deadline must be set, since it is dereferenced unchecked. Passing it also marks the
// connection as ended, not just this one transfer.
int32_t SocketPrivate::waitWithinDeadline(short events) {
    for (;;) {
        // Rounded up, so 0.4 ms left still polls for 1 ms; rounding down would report a time-out
        // too early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            connected = false;
            return SocketError::kTimedOut;
        }
        pollfd entry{handle.load(), events, 0};
        // poll takes an int, so a longer wait is capped and the loop continues it. A return of 0
        // also goes back to the top, where the deadline decides.
        const int ready = ::poll(
            &entry, 1, static_cast<int>(std::min<int64_t>(left.count(), std::numeric_limits<int>::max())));
        if (ready > 0)
            return 0; // readable, writable, or an error or hang-up that the transfer then reports
        if (ready < 0 && errno != EINTR)
            return transferFailed();
    }
}

int32_t SocketPrivate::lastError() const {
    // isBlocking makes a system call that may overwrite errno, so the value is saved first.
    const int saved = errno;
    const bool blockingMode = isBlocking();
    return SocketError::fromErrno(saved, blockingMode);
}

} // namespace OndrixFramework::Network
