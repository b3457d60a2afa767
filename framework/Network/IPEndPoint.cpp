/*
 * Converts endpoints between the framework's address and port form and the platform's sockaddr_in.
 * toSocketAddress builds what Socket hands to bind and connect, and create reads back what accept
 * and getsockname filled in, using the endpoint it is called on only for its family. Both
 * directions handle IPv4 alone and throw for other families.
 */
#include "IPEndPoint.h"

#include "NetworkException.h"

#include <cstring>
#include <netinet/in.h>

namespace OndrixFramework::Network {

int32_t familyFromNative(int nativeFamily) {
    switch (nativeFamily) {
    case AF_INET:
        return IPAddress::kInterNetwork;
    case AF_INET6:
        return IPAddress::kInterNetworkV6;
    default:
        // -1 equals neither framework family constant, so create turns such an address away as a
        // family mismatch.
        return -1;
    }
}

int familyToNative(int32_t family) {
    switch (family) {
    case IPAddress::kInterNetwork:
        return AF_INET;
    case IPAddress::kInterNetworkV6:
        return AF_INET6;
    default:
        return AF_UNSPEC;
    }
}

IPEndPoint::IPEndPoint(const IPAddress& address, int32_t port) : m_address(address), m_port(port) {
    if (port < 0 || port > 65535) {
        throw NetworkException("Invalid port");
    }
}

int32_t IPEndPoint::addressFamily() const {
    return m_address.family();
}

SocketAddress IPEndPoint::toSocketAddress() const {
    if (m_address.family() != IPAddress::kInterNetwork) {
        throw NetworkException("Address family not supported");
    }
    SocketAddress result;
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    // The constructor's range check makes this cast lossless; port 8080 (0x1F90) is stored as the
    // bytes 1F 90.
    ipv4.sin_port = htons(static_cast<uint16_t>(m_port));
    // Already in network order, so a swap here would reverse the address on little-endian
    // machines.
    ipv4.sin_addr.s_addr = m_address.ipv4Address();
    std::memcpy(&result.storage, &ipv4, sizeof(ipv4));
    result.length = sizeof(ipv4);
    return result;
}

IPEndPoint IPEndPoint::create(const SocketAddress& socketAddress) const {
    // The length must cover the family field before that field is read below.
    if (socketAddress.length < static_cast<socklen_t>(sizeof(sa_family_t))) {
        throw NetworkException("Invalid socket address size");
    }
    const int32_t family = familyFromNative(socketAddress.storage.ss_family);
    if (family != addressFamily()) {
        throw NetworkException("Invalid address family");
    }
    if (socketAddress.length < 8) {
        throw NetworkException("Invalid socket address size");
    }
    if (family != IPAddress::kInterNetwork) {
        throw NetworkException("Address family not supported");
    }
    // Family, port and address fill the first 8 bytes; the storage behind them is zeroed.
    sockaddr_in ipv4{};
    std::memcpy(&ipv4, &socketAddress.storage, sizeof(ipv4));
    return IPEndPoint(IPAddress::fromIPv4(ipv4.sin_addr.s_addr), ntohs(ipv4.sin_port));
}

} // namespace OndrixFramework::Network
