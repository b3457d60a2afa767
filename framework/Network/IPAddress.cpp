/*
 * Builds, parses, prints and compares IPv4 addresses. The address is kept as a 32-bit value in
 * network byte order, so its bytes in memory read in the same order as the dotted text and are
 * copied in and out without swapping.
 */
#include "IPAddress.h"

#include "NetworkException.h"

#include <arpa/inet.h>
#include <cstring>

namespace OndrixFramework::Network {

IPAddress::IPAddress(const std::vector<uint8_t>& bytes) : IPAddress(bytes.data(), bytes.size()) {}

IPAddress::IPAddress(const uint8_t* bytes, std::size_t length) {
    // The length test also rejects an empty vector, whatever its data pointer is.
    if (bytes == nullptr || length != 4) {
        throw NetworkException("Invalid IP address");
    }
    std::memcpy(&m_ipv4Address, bytes, 4);
}

IPAddress IPAddress::loopback() {
    // INADDR_LOOPBACK is in host byte order, so it is converted before being stored.
    return fromIPv4(htonl(INADDR_LOOPBACK));
}

std::optional<IPAddress> IPAddress::parse(const std::string& dotted) {
    in_addr address{};
    if (inet_pton(AF_INET, dotted.c_str(), &address) != 1) {
        return std::nullopt;
    }
    return fromIPv4(address.s_addr);
}

IPAddress IPAddress::fromIPv4(uint32_t networkOrderAddress) {
    IPAddress address;
    address.m_ipv4Address = networkOrderAddress;
    return address;
}

std::array<uint8_t, 4> IPAddress::bytes() const {
    std::array<uint8_t, 4> result{};
    std::memcpy(result.data(), &m_ipv4Address, 4);
    return result;
}

std::string IPAddress::toString() const {
    // INET_ADDRSTRLEN has room for the longest dotted address and its terminating NUL.
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = m_ipv4Address;
    inet_ntop(AF_INET, &address, text, sizeof(text));
    return text;
}

bool IPAddress::operator==(const IPAddress& other) const {
    return m_family == other.m_family && m_ipv6Groups == other.m_ipv6Groups &&
           m_ipv4Address == other.m_ipv4Address && m_scopeId == other.m_scopeId;
}

} // namespace OndrixFramework::Network
