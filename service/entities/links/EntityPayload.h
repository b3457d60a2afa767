#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The payload of a share link: the entity's record bytes followed by their CRC-16 (high byte
// first), written as Base64url text.
namespace OndrixService::EntityPayload {

using Bytes = std::vector<uint8_t>;

// CRC-16 of ISO 3309 / ITU-T X.25 (polynomial 0x1021 least significant bit first, initial value
// 0xFFFF, final ones' complement): the value Qt's qChecksum gives by default, so links made by
// either side check out on the other.
uint16_t crc16(const uint8_t* data, std::size_t size);
inline uint16_t crc16(const Bytes& bytes) {
    return crc16(bytes.data(), bytes.size());
}

// The payload text of the record bytes.
std::string encode(const Bytes& record);

// The record bytes of a payload text, the checksum dropped unchecked; nothing when the text is
// not Base64url or holds fewer than 3 bytes.
std::optional<Bytes> decode(const std::string& text);

// True when the text is a payload whose checksum matches its record bytes.
bool isValid(const std::string& text);

} // namespace OndrixService::EntityPayload
