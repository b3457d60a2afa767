/*
 * Checks property keys and converts keys and headers between their C++ form and the fixed byte
 * layout of the messages.
 */
#include "properties/PropertyMessages.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager {

void validatePropertyKey(std::string_view key) {
    if (key.empty())
        throw std::invalid_argument("Empty key is not valid");
    // A NUL inside would make fromKeyField cut the key short, so two different keys could read
    // back as one.
    if (key.find('\0') != std::string_view::npos)
        throw std::invalid_argument("Key should not contains terminated null");
    // Exactly 32 bytes pass, 33 throw.
    if (key.size() > kKeyFieldSize)
        throw std::invalid_argument("Key length is not valid");
}

KeyField toKeyField(std::string_view key) {
    KeyField field{};
    // The min keeps the copy inside the field even for a key that was not validated.
    std::memcpy(field.data(), key.data(), std::min(key.size(), kKeyFieldSize));
    return field;
}

std::string fromKeyField(const KeyField& field) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    return std::string(field.begin(), end);
}

void writeHeader(const PropertyHeader& header, uint8_t (&bytes)[kHeaderWireSize]) {
    std::memcpy(bytes, header.key.data(), kKeyFieldSize);
    // Lowest byte first, whatever the host's byte order: size 300 (0x12C) becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[kKeyFieldSize + i] = static_cast<uint8_t>(header.size >> (8 * i));
}

// Needs 36 readable bytes; it has no length to check.
PropertyHeader readHeader(const uint8_t* bytes) {
    PropertyHeader header;
    std::memcpy(header.key.data(), bytes, kKeyFieldSize);
    for (int i = 0; i < 4; ++i)
        header.size |= static_cast<uint32_t>(bytes[kKeyFieldSize + i]) << (8 * i);
    return header;
}

} // namespace Ondrix::DeviceNetwork::Tasks::Default::PropertyManager
