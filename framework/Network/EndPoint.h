#pragma once
// A network endpoint and the platform socket address it converts to.

#include <cstdint>
#include <sys/socket.h>

namespace OndrixFramework::Network {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    const sockaddr* data() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* data() { return reinterpret_cast<sockaddr*>(&storage); }
};

class EndPoint {
public:
    // Throws "Method must be overridden" unless a concrete endpoint overrides it.
    virtual int32_t addressFamily() const;
    virtual ~EndPoint();
    virtual SocketAddress toSocketAddress() const = 0;
};

} // namespace OndrixFramework::Network
