#pragma once
// Socket option levels and names as the framework numbers them, and their Linux values.

#include <cstdint>

namespace OndrixFramework::Network {

enum class SocketOptionLevel : int32_t {
    IP = 0,
    Tcp = 6,
    Udp = 17,
    IPv6 = 41,
    Socket = 0xffff,
};

enum class SocketOptionName : int32_t {
    MulticastLoopback = 11, // level IP
    NoDelay = 1,            // level TCP
    Debug = 1,              // level socket, from here on
    ReuseAddress = 4,
    KeepAlive = 8,
    Broadcast = 32,
    SendBuffer = 4097,
    ReceiveBuffer = 4098,
    SendTimeout = 4101,
    ReceiveTimeout = 4102,
    ExclusiveAddressUse = -5,
};

struct NativeSocketOption {
    int level;
    int name;
    // Linux has no exclusive-address option; its default already refuses a second bind, and
    // the option is expressed as the opposite of address reuse.
    bool inverted;
};

// Both throw NetworkException for a level or a level/name pair without a Linux counterpart.
int toNativeLevel(SocketOptionLevel level);
NativeSocketOption toNativeOption(SocketOptionLevel level, SocketOptionName name);

} // namespace OndrixFramework::Network
