/*
 * Wraps record bytes for a link and unwraps them again. encode appends the CRC of the record and
 * turns the whole into text; isValid recomputes that CRC, while decode only strips it, so a caller
 * that must notice damaged links has to ask isValid. Text that Base64 refuses by throwing
 * std::runtime_error becomes an empty optional or false.
 */
#include "links/EntityPayload.h"

#include "records/Base64.h"

#include <stdexcept>

using namespace Ondrix::Records;

namespace OndrixService::EntityPayload {
namespace {

constexpr std::size_t kChecksumBytes = 2;
// Fewer payload bytes than this carry no record at all.
constexpr std::size_t kMinPayloadBytes = 3;
// Fewer characters than this cannot hold the two checksum bytes.
constexpr std::size_t kMinPayloadText = 3;

constexpr uint16_t kReflectedPolynomial = 0x8408; // 0x1021 with its bits reversed

std::optional<Bytes> decodeBase64(const std::string& text) {
    try {
        return Base64::decode(text);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace

uint16_t crc16(const uint8_t* data, std::size_t size) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The low bit leaves first, which is why the polynomial is reflected and the shift
            // goes right.
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ kReflectedPolynomial)
                            : static_cast<uint16_t>(crc >> 1);
        }
    }
    return static_cast<uint16_t>(~crc);
}

std::string encode(const Bytes& record) {
    Bytes payload;
    payload.reserve(record.size() + kChecksumBytes);
    payload.insert(payload.end(), record.begin(), record.end());
    const uint16_t crc = crc16(record);
    payload.push_back(static_cast<uint8_t>(crc >> 8));
    payload.push_back(static_cast<uint8_t>(crc & 0xFF));
    return Base64::encode(payload);
}

std::optional<Bytes> decode(const std::string& text) {
    auto bytes = decodeBase64(text);
    if (!bytes || bytes->size() < kMinPayloadBytes) {
        return std::nullopt;
    }
    // At least 3 bytes are present, so the record keeps one or more after the 2 checksum bytes go.
    bytes->resize(bytes->size() - kChecksumBytes);
    return bytes;
}

bool isValid(const std::string& text) {
    if (text.size() < kMinPayloadText) {
        return false;
    }
    const auto bytes = decodeBase64(text);
    if (!bytes || bytes->size() < kChecksumBytes) {
        return false;
    }
    // May be 0, for which crc16 returns ~0xFFFF, that is 0.
    const std::size_t recordSize = bytes->size() - kChecksumBytes;
    const uint16_t stored = static_cast<uint16_t>(((*bytes)[recordSize] << 8) | (*bytes)[recordSize + 1]);
    return stored == crc16(bytes->data(), recordSize);
}

} // namespace OndrixService::EntityPayload
