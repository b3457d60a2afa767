#pragma once
// The property task's messages: the 32-byte key field, the header, the 128-byte part, the
// message ids and sizes of both directions, and the key rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager {

inline constexpr std::size_t kKeyFieldSize = 32;
inline constexpr std::size_t kPartSize = 128;
// A value the device announces above this is refused: the host never collects gigabytes because
// a header says so.
inline constexpr uint32_t kMaxValueSize = 16u << 20;
inline constexpr std::size_t kMaxParts = kMaxValueSize / kPartSize;

using KeyField = std::array<uint8_t, kKeyFieldSize>;
using PropertyPart = std::array<uint8_t, kPartSize>;

struct PropertyHeader {
    KeyField key{};
    uint32_t size = 0;
};
inline constexpr uint32_t kHeaderWireSize = kKeyFieldSize + 4;

// Host to device: message ids and payload sizes.
enum class HostMessage : uint8_t {
    Command = 0,
    GetKey = 1,
    GetProperty = 2,
    SetHeader = 3,
    SetPart = 4,
    Delete = 5
};
inline constexpr std::array<uint32_t, 6> kHostMessageSizes{
    1, 4, kKeyFieldSize, kHeaderWireSize, kPartSize, kKeyFieldSize};

// Device to host.
enum class DeviceMessage : uint8_t { Status = 0, Header = 1, Part = 2, Key = 3 };
inline constexpr std::array<uint32_t, 4> kDeviceMessageSizes{1, kHeaderWireSize, kPartSize, kKeyFieldSize};

// Throws std::invalid_argument ("Empty key is not valid", "Key should not contains terminated
// null", "Key length is not valid"), tested in that order.
void validatePropertyKey(std::string_view key);

// The key's bytes, a NUL when shorter than 32, zeros to 32. The key must be valid.
KeyField toKeyField(std::string_view key);
// The bytes up to the first NUL, or all 32.
std::string fromKeyField(const KeyField& field);

void writeHeader(const PropertyHeader& header, uint8_t (&bytes)[kHeaderWireSize]);
PropertyHeader readHeader(const uint8_t* bytes);

} // namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager
