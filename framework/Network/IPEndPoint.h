#pragma once
// An IP address and a port.

#include "EndPoint.h"
#include "IPAddress.h"

namespace OndrixFramework::Network {

class IPEndPoint : public EndPoint {
public:
    IPEndPoint() = default;
    // A port outside 0 to 65535 throws "Invalid port".
    IPEndPoint(const IPAddress& address, int32_t port);

    int32_t addressFamily() const override;
    SocketAddress toSocketAddress() const override;
    // The endpoint a socket address names. Checks, in order: the address's family equals this
    // endpoint's ("Invalid address family"), the length is at least 8 ("Invalid socket address
    // size"), the family is IPv4 ("Address family not supported").
    IPEndPoint create(const SocketAddress& socketAddress) const;

    const IPAddress& address() const { return m_address; }
    int32_t port() const { return m_port; }

private:
    IPAddress m_address;
    int32_t m_port = 0;
};

// The framework's family number of a platform family (AF_INET, AF_INET6) and back.
int32_t familyFromNative(int nativeFamily);
int familyToNative(int32_t family);

} // namespace OndrixFramework::Network
