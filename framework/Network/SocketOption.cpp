/*
 * Translates the framework's option level and name into the arguments setsockopt and getsockopt
 * take. The level is converted first and the name is then looked up within it. Socket's setOption
 * and getOption start with this lookup and apply the returned inverted flag to the value.
 */
#include "SocketOption.h"

#include "NetworkException.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace OndrixFramework::Network {

int toNativeLevel(SocketOptionLevel level) {
    switch (level) {
    case SocketOptionLevel::IP:
        return IPPROTO_IP;
    case SocketOptionLevel::Tcp:
        return IPPROTO_TCP;
    case SocketOptionLevel::Udp:
        return IPPROTO_UDP;
    case SocketOptionLevel::IPv6:
        return IPPROTO_IPV6;
    case SocketOptionLevel::Socket:
        return SOL_SOCKET;
    }
    // Reached when a number without an enumerator was cast to the level type.
    throw NetworkException("Unknown socket level option! Cannot convert!");
}

NativeSocketOption toNativeOption(SocketOptionLevel level, SocketOptionName name) {
    const int nativeLevel = toNativeLevel(level);
    // Names are matched per level because their numbers overlap: 1 is NoDelay under Tcp but Debug
    // under Socket.
    switch (level) {
    case SocketOptionLevel::IP:
        if (name == SocketOptionName::MulticastLoopback) {
            return {nativeLevel, IP_MULTICAST_LOOP, false};
        }
        break;
    case SocketOptionLevel::Tcp:
        if (name == SocketOptionName::NoDelay) {
            return {nativeLevel, TCP_NODELAY, false};
        }
        break;
    case SocketOptionLevel::Socket:
        switch (name) {
        case SocketOptionName::Debug:
            return {nativeLevel, SO_DEBUG, false};
        case SocketOptionName::ReuseAddress:
            return {nativeLevel, SO_REUSEADDR, false};
        case SocketOptionName::KeepAlive:
            return {nativeLevel, SO_KEEPALIVE, false};
        case SocketOptionName::Broadcast:
            return {nativeLevel, SO_BROADCAST, false};
        case SocketOptionName::SendBuffer:
            return {nativeLevel, SO_SNDBUF, false};
        case SocketOptionName::ReceiveBuffer:
            return {nativeLevel, SO_RCVBUF, false};
        case SocketOptionName::SendTimeout:
            // Socket recognises this option and SO_RCVTIMEO and uses its time-out methods for them
            // instead of passing a plain int.
            return {nativeLevel, SO_SNDTIMEO, false};
        case SocketOptionName::ReceiveTimeout:
            return {nativeLevel, SO_RCVTIMEO, false};
        case SocketOptionName::ExclusiveAddressUse:
            // Setting exclusive use to 1 writes 0 to SO_REUSEADDR, and reading 0 back reports 1.
            return {nativeLevel, SO_REUSEADDR, true};
        default:
            break;
        }
        break;
    // These levels convert, but no name is mapped for them, so they end in the throw below.
    case SocketOptionLevel::Udp:
    case SocketOptionLevel::IPv6:
        break;
    }
    throw NetworkException("Unknown socket option name! Cannot convert!");
}

} // namespace OndrixFramework::Network
