/*
 * Maps errno values to the framework's socket error numbers and tells which of those numbers leave
 * a connection usable. Several errno values can share one result, so the mapping cannot be
 * reversed.
 */
#include "SocketError.h"

#include <cerrno>

namespace OndrixFramework::Network::SocketError {

int32_t fromErrno(int errnoValue, bool blockingSocket) {
    switch (errnoValue) {
    case 0:
        return 0;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since equal case labels in one switch are an
    // error.
    case EWOULDBLOCK:
#endif
        // EAGAIN gives 10060 with blockingSocket true, as Socket::waitForAny passes it, and 10035
        // with false.
        return blockingSocket ? kTimedOut : kWouldBlock;
    case EINPROGRESS: // a non-blocking connect under way
        return kWouldBlock;
    case EALREADY:
        return kAlreadyInProgress;
    case ENOBUFS:
    case ENOMEM:
        return kNoBuffers;
    case ECONNRESET:
    case EPIPE: // sending after the peer reset the connection
        return kConnectionReset;
    case ENOTCONN:
        return kNotConnected;
    case ESHUTDOWN:
        return kShutdown;
    case ETIMEDOUT:
        return kTimedOut;
    case ECONNREFUSED:
        return kConnectionRefused;
    case ECONNABORTED:
        return kConnectionAborted;
    case EINTR:
        return kInterrupted;
    case EBADF:
        return kBadHandle;
    case EACCES:
    case EPERM:
        return kAccessDenied;
    case EFAULT:
        return kFault;
    case EINVAL:
    case EDOM:
        return kInvalidArgument;
    case EMFILE:
    case ENFILE:
        return kTooManyOpenSockets;
    case ENOTSOCK:
        return kNotSocket;
    case EMSGSIZE:
        return kMessageSize;
    case EADDRINUSE:
        return kAddressInUse;
    case EADDRNOTAVAIL:
        return kAddressNotAvailable;
    case ENETDOWN:
        return kNetworkDown;
    case ENETUNREACH:
        return kNetworkUnreachable;
    case EISCONN:
        return kIsConnected;
    case EHOSTUNREACH:
        return kHostUnreachable;
    default:
        return errnoValue;
    }
}

// Expects a translated code: a raw EAGAIN would give false, while kWouldBlock gives true.
// kTimedOut is not in the list, so a time-out counts as ending the connection.
bool keepsConnection(int32_t errorCode) {
    return errorCode == kIoPending || errorCode == kWouldBlock || errorCode == kNoBuffers;
}

} // namespace OndrixFramework::Network::SocketError
