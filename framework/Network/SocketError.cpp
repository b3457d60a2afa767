#include "SocketError.h"

#include <cerrno>

namespace OndrixFramework::Network::SocketError {

int32_t fromErrno(int errnoValue, bool blockingSocket) {
    switch (errnoValue) {
    case 0:
        return 0;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return blockingSocket ? TimedOut : WouldBlock;
    case EINPROGRESS: // a non-blocking connect under way
        return WouldBlock;
    case EALREADY:
        return AlreadyInProgress;
    case ENOBUFS:
    case ENOMEM:
        return NoBuffers;
    case ECONNRESET:
    case EPIPE: // sending after the peer reset the connection
        return ConnectionReset;
    case ENOTCONN:
        return NotConnected;
    case ESHUTDOWN:
        return Shutdown;
    case ETIMEDOUT:
        return TimedOut;
    case ECONNREFUSED:
        return ConnectionRefused;
    case ECONNABORTED:
        return ConnectionAborted;
    case EINTR:
        return Interrupted;
    case EBADF:
        return BadHandle;
    case EACCES:
    case EPERM:
        return AccessDenied;
    case EFAULT:
        return Fault;
    case EINVAL:
    case EDOM:
        return InvalidArgument;
    case EMFILE:
    case ENFILE:
        return TooManyOpenSockets;
    case ENOTSOCK:
        return NotSocket;
    case EMSGSIZE:
        return MessageSize;
    case EADDRINUSE:
        return AddressInUse;
    case EADDRNOTAVAIL:
        return AddressNotAvailable;
    case ENETDOWN:
        return NetworkDown;
    case ENETUNREACH:
        return NetworkUnreachable;
    case EISCONN:
        return IsConnected;
    case EHOSTUNREACH:
        return HostUnreachable;
    default:
        return errnoValue;
    }
}

bool keepsConnection(int32_t errorCode) {
    return errorCode == IoPending || errorCode == WouldBlock || errorCode == NoBuffers;
}

} // namespace OndrixFramework::Network::SocketError
