#include "Socket.h"

#include "NetworkException.h"
#include "SocketError.h"
#include "SocketPrivate.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <vector>

namespace OndrixFramework::Network {

namespace {

// One system call moves at most this much, so lengths beyond ssize_t never reach the kernel.
constexpr int64_t kMaxTransferChunk = int64_t(1) << 30;

// Under a deadline a transfer never blocks inside the system call (a blocking send of a large
// chunk would wait out the send time-out again): it waits in poll, within the deadline, and then
// moves what is ready.
int transferFlags(const SocketPrivate& d) {
    return d.deadline ? MSG_DONTWAIT : 0;
}

// After a transfer's system call failed: nothing when the transfer goes on (interrupted, or not
// ready under a deadline, where it first waits), else the failure's SocketError code.
std::optional<int32_t> afterFailedCall(SocketPrivate& d, bool& mustWait) {
    if (errno == EINTR)
        return std::nullopt;
    if (d.deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        mustWait = true;
        return std::nullopt;
    }
    return d.transferFailed();
}

// Under a deadline a transfer is tried first and waited for (within the deadline) only once the
// socket said it is not ready: data that has already arrived, or room in the send buffer, costs
// no poll. Past the deadline nothing moves any more. 0: try the transfer now.
int32_t beforeTransfer(SocketPrivate& d, short events, bool& mustWait) {
    if (!d.deadline)
        return 0;
    if (mustWait) {
        mustWait = false;
        return d.waitWithinDeadline(events);
    }
    if (std::chrono::steady_clock::now() >= *d.deadline) {
        d.connected = false;
        return SocketError::kTimedOut;
    }
    return 0;
}

} // namespace

Socket::Socket(int32_t family, int32_t type, int32_t protocol)
    : m_d(std::make_unique<SocketPrivate>(family, type, protocol)) {}

Socket::Socket(std::unique_ptr<SocketPrivate> implementation) : m_d(std::move(implementation)) {}

Socket::~Socket() = default;
Socket::Socket(Socket&&) noexcept = default;
Socket& Socket::operator=(Socket&&) noexcept = default;

void Socket::bind(const IPEndPoint& endpoint) {
    const SocketAddress address = endpoint.toSocketAddress();
    if (::bind(m_d->handle.load(), address.data(), address.length) != 0) {
        throw SocketErrorException(m_d->lastError(), "Failed to bind socket");
    }
    m_d->localEndpoint = endpoint;
}

void Socket::listen(int32_t backlog) {
    // Linux caps a negative backlog, like any too large one, at the system maximum.
    if (::listen(m_d->handle.load(), backlog) != 0) {
        throw SocketErrorException(m_d->lastError(), "Failed to listen socket");
    }
    m_d->listening = true;
}

std::unique_ptr<Socket> Socket::accept() {
    return acceptWithMode(m_d->blocking);
}

std::unique_ptr<Socket> Socket::acceptWithMode(bool blocking) {
    if (!m_d->listening) {
        throw NetworkException("Socket must listen before accept");
    }
    SocketAddress peer;
    int accepted;
    // The accepted socket gets its blocking mode in the same call.
    const int flags = SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK);
    do {
        peer.length = sizeof(peer.storage);
        accepted = ::accept4(m_d->handle.load(), peer.data(), &peer.length, flags);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) {
        throw NetworkException("Invalid socket");
    }
    std::unique_ptr<SocketPrivate> implementation = m_d->fromHandle(accepted);
    implementation->family = m_d->family;
    implementation->type = m_d->type;
    implementation->protocol = m_d->protocol;
    implementation->localEndpoint = m_d->localEndpoint;
    implementation->remoteEndpoint = m_d->localEndpoint.create(peer);
    implementation->connected = true;
    implementation->blocking = blocking;
    return std::unique_ptr<Socket>(new Socket(std::move(implementation)));
}

std::unique_ptr<Socket> Socket::acceptPending(bool nonBlocking) {
    pollfd entry{m_d->handle.load(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // Nothing waiting. A failed or shut down listener is readable too, and its accept then fails.
    if (ready == 0) {
        return nullptr;
    }
    // Linux hands out a connection that failed in the queue (its error comes with it), so with
    // one accepting thread this accept does not wait.
    return acceptWithMode(m_d->blocking && !nonBlocking);
}

int32_t Socket::waitForAny(std::vector<SocketWait>& sockets, std::chrono::milliseconds timeout) {
    std::vector<pollfd> entries;
    entries.reserve(sockets.size());
    for (SocketWait& wait : sockets) {
        wait.ready = false;
        entries.push_back(
            {wait.socket->m_d->handle.load(), static_cast<short>(wait.readable ? POLLIN : 0), 0});
    }
    const int milliseconds =
        timeout.count() < 0
            ? -1
            : static_cast<int>(std::min<int64_t>(timeout.count(), std::numeric_limits<int>::max()));
    const int ready = ::poll(entries.data(), entries.size(), milliseconds);
    if (ready < 0) {
        // A signal ends the wait early, with nothing ready: callers wait again.
        return errno == EINTR ? 0 : SocketError::fromErrno(errno, true);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        sockets[i].ready = entries[i].revents != 0;
    }
    return 0;
}

IPEndPoint Socket::localEndpoint() const {
    SocketAddress address;
    address.length = sizeof(address.storage);
    if (::getsockname(m_d->handle.load(), address.data(), &address.length) != 0) {
        throw NetworkException("Failed to get local endpoint");
    }
    return m_d->localEndpoint.create(address);
}

IPEndPoint Socket::remoteEndpoint() const {
    return m_d->remoteEndpoint;
}

void Socket::setDeadline(std::chrono::steady_clock::time_point deadline) {
    m_d->deadline = deadline;
}

void Socket::clearDeadline() {
    m_d->deadline.reset();
}

void Socket::setReceiveTimeout(int32_t milliseconds) {
    m_d->setReceiveTimeout(milliseconds);
}

int32_t Socket::getReceiveTimeout() const {
    return m_d->getReceiveTimeout();
}

void Socket::setSendTimeout(int32_t milliseconds) {
    m_d->setSendTimeout(milliseconds);
}

int32_t Socket::getSendTimeout() const {
    return m_d->getSendTimeout();
}

bool Socket::setBlocking(bool blocking) {
    return m_d->setBlocking(blocking);
}

void Socket::setExclusiveAddressUse(bool exclusive) {
    setOption(SocketOptionLevel::Socket, SocketOptionName::ExclusiveAddressUse, exclusive ? 1 : 0);
}

void Socket::setOption(SocketOptionLevel level, SocketOptionName name, int32_t value) {
    const NativeSocketOption option = toNativeOption(level, name);
    if (option.name == SO_RCVTIMEO && option.level == SOL_SOCKET) {
        return setReceiveTimeout(value);
    }
    if (option.name == SO_SNDTIMEO && option.level == SOL_SOCKET) {
        return setSendTimeout(value);
    }
    const int nativeValue = option.inverted ? (value == 0 ? 1 : 0) : value;
    if (::setsockopt(m_d->handle.load(), option.level, option.name, &nativeValue, sizeof(nativeValue)) != 0) {
        throw SocketErrorException(m_d->lastError(), "Failed to set socket option");
    }
}

int32_t Socket::getOption(SocketOptionLevel level, SocketOptionName name) const {
    const NativeSocketOption option = toNativeOption(level, name);
    if (option.name == SO_RCVTIMEO && option.level == SOL_SOCKET) {
        return getReceiveTimeout();
    }
    if (option.name == SO_SNDTIMEO && option.level == SOL_SOCKET) {
        return getSendTimeout();
    }
    int nativeValue = 0;
    socklen_t length = sizeof(nativeValue);
    if (::getsockopt(m_d->handle.load(), option.level, option.name, &nativeValue, &length) != 0) {
        throw SocketErrorException(m_d->lastError(), "Failed to get socket option");
    }
    return option.inverted ? (nativeValue == 0 ? 1 : 0) : nativeValue;
}

bool Socket::connect(const IPAddress& address, int32_t port, int32_t timeoutMilliseconds) {
    const IPEndPoint endpoint(address, port);
    if (!m_d->connect(endpoint.toSocketAddress(), timeoutMilliseconds)) {
        return false;
    }
    m_d->remoteEndpoint = endpoint;
    m_d->connected = true;
    return true;
}

int32_t Socket::receive(void* buffer, int64_t length) {
    if (length <= 0) {
        return 0;
    }
    auto* position = static_cast<char*>(buffer);
    int64_t done = 0;
    bool mustWait = false;
    while (m_d->connected) {
        if (const int32_t code = beforeTransfer(*m_d, POLLIN, mustWait); code != 0)
            return code;
        const int64_t chunk = std::min(length - done, kMaxTransferChunk);
        const ssize_t received =
            ::recv(m_d->handle.load(), position + done, static_cast<size_t>(chunk), transferFlags(*m_d));
        if (received > 0) {
            done += received;
            if (done == length) {
                return 0;
            }
            continue;
        }
        if (received == 0) {
            m_d->connected = false;
            return SocketError::kNotConnected;
        }
        if (const std::optional<int32_t> failure = afterFailedCall(*m_d, mustWait))
            return *failure;
    }
    return SocketError::kNotConnected;
}

int32_t Socket::receiveSome(void* buffer, int64_t capacity, int64_t* received) {
    *received = 0;
    if (capacity <= 0) {
        return 0;
    }
    bool mustWait = false;
    while (m_d->connected) {
        if (const int32_t code = beforeTransfer(*m_d, POLLIN, mustWait); code != 0)
            return code;
        const ssize_t got =
            ::recv(m_d->handle.load(), buffer, static_cast<size_t>(std::min(capacity, kMaxTransferChunk)),
                   transferFlags(*m_d));
        if (got > 0) {
            *received = got;
            return 0;
        }
        if (got == 0) {
            m_d->connected = false;
            return 0;
        }
        if (const std::optional<int32_t> failure = afterFailedCall(*m_d, mustWait))
            return *failure;
    }
    return SocketError::kNotConnected;
}

int32_t Socket::send(const void* data, int64_t length) {
    // A null buffer is refused even with nothing to send, unlike a null part of a gathered send.
    if (data == nullptr) {
        throw NetworkException("Unable to send null buffer in socket");
    }
    return send({{data, length}});
}

int32_t Socket::send(std::initializer_list<SendPart> parts, int64_t* sent) {
    int64_t total = 0;
    for (const SendPart& part : parts) {
        if (part.data == nullptr && part.length > 0) {
            throw NetworkException("Unable to send null buffer in socket");
        }
        total += std::max<int64_t>(part.length, 0);
    }
    int64_t done = 0;
    if (sent != nullptr) {
        *sent = 0;
    }
    if (total <= 0) {
        return 0;
    }
    // A send of a few buffers, the single-buffer send among them, allocates nothing.
    iovec fewPieces[4];
    std::vector<iovec> manyPieces;
    iovec* pieces = fewPieces;
    if (parts.size() > std::size(fewPieces)) {
        manyPieces.resize(parts.size());
        pieces = manyPieces.data();
    }
    bool mustWait = false;
    while (m_d->connected) {
        if (const int32_t code = beforeTransfer(*m_d, POLLOUT, mustWait); code != 0)
            return code;
        // What is left, from the first part not yet sent whole; at most one chunk per call.
        std::size_t pieceCount = 0;
        int64_t skip = done;
        int64_t batch = 0;
        for (const SendPart& part : parts) {
            if (part.length <= 0) {
                continue;
            }
            if (skip >= part.length) {
                skip -= part.length;
                continue;
            }
            const int64_t length = std::min(part.length - skip, kMaxTransferChunk - batch);
            pieces[pieceCount++] = {const_cast<char*>(static_cast<const char*>(part.data)) + skip,
                                    static_cast<size_t>(length)};
            batch += length;
            skip = 0;
            if (batch == kMaxTransferChunk) {
                break;
            }
        }
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = pieceCount;
        const ssize_t count = ::sendmsg(m_d->handle.load(), &message, MSG_NOSIGNAL | transferFlags(*m_d));
        if (count >= 0) {
            done += count;
            if (sent != nullptr) {
                *sent = done;
            }
            if (done == total) {
                return 0;
            }
            continue;
        }
        if (const std::optional<int32_t> failure = afterFailedCall(*m_d, mustWait))
            return *failure;
    }
    return SocketError::kNotConnected;
}

void Socket::shutdown() {
    const int handle = m_d->handle.load();
    if (handle >= 0) {
        ::shutdown(handle, SHUT_RDWR);
    }
}

void Socket::close() {
    const int handle = m_d->handle.exchange(-1);
    if (handle < 0) {
        return;
    }
    ::shutdown(handle, SHUT_RDWR); // fails harmlessly on a socket that never connected
    m_d->closeHandle(handle);
    m_d->connected = false;
}

bool Socket::isConnected() const {
    return m_d->connected;
}

bool Socket::isListening() const {
    return m_d->listening;
}

bool Socket::isValid() const {
    return m_d->handle.load() >= 0;
}

} // namespace OndrixFramework::Network
