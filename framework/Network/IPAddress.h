#pragma once
// An IP address value. The system works with IPv4 only; the IPv6 fields are reserved.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OndrixFramework::Network {

class IPAddress {
public:
    static constexpr int32_t kInterNetwork = 2;    // IPv4
    static constexpr int32_t kInterNetworkV6 = 23; // IPv6, reserved

    // The IPv4 any address.
    IPAddress() = default;
    // Four address bytes in network order; any other length throws "Invalid IP address".
    explicit IPAddress(const std::vector<uint8_t>& bytes);
    IPAddress(const uint8_t* bytes, std::size_t length);

    static IPAddress any() { return IPAddress(); }
    static IPAddress loopback();
    // Strict dotted IPv4 text ("127.0.0.1"); no host names.
    static std::optional<IPAddress> parse(const std::string& dotted);
    // From the address as an IPv4 socket address holds it (network order).
    static IPAddress fromIPv4(uint32_t networkOrderAddress);

    int32_t family() const { return m_family; }
    uint32_t ipv4Address() const { return m_ipv4Address; }
    uint32_t scopeId() const { return m_scopeId; }
    std::array<uint8_t, 4> bytes() const;
    std::string toString() const;

    bool operator==(const IPAddress& other) const;
    bool operator!=(const IPAddress& other) const { return !(*this == other); }

private:
    int32_t m_family = kInterNetwork;
    std::array<uint16_t, 8> m_ipv6Groups{};
    uint32_t m_ipv4Address = 0;
    uint32_t m_scopeId = 0;
};

} // namespace OndrixFramework::Network
