/*
 * Packs a version text and a payload into one firmware image and judges such an image as it
 * arrives. buildFirmware writes the header, the content and last a CRC over all of it;
 * checkFirmware goes from the magic through the lengths to the CRC and stops at the first step
 * that fails or lacks bytes. Nothing is kept between calls, so a caller collecting packets passes
 * the buffer from its start each time.
 */
#include "usb/Simulator/SimulatedFirmware.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace OndrixUsbLibrary::Simulator {

namespace {

// Entry n is the CRC remainder of the single byte n after eight shift steps, which lets crc32 take
// a whole byte per lookup.
std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

uint32_t readUint32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void appendUint32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

uint32_t crc32(const uint8_t* data, size_t length) {
    static const std::array<uint32_t, 256> table = makeCrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> buildFirmware(const std::string& version, const std::vector<uint8_t>& payload) {
    if (version.empty() || version.size() > kMaxVersionLength)
        throw std::invalid_argument("firmware version text must be 1 to 64 bytes");
    const size_t total = kFirmwareHeaderLength + version.size() + payload.size() + kFirmwareCrcLength;
    if (total > kMaxFirmwareLength)
        throw std::invalid_argument("firmware too long");
    std::vector<uint8_t> out(std::begin(kFirmwareMagic), std::end(kFirmwareMagic));
    out.reserve(total);
    appendUint32(out, static_cast<uint32_t>(total));
    out.push_back(static_cast<uint8_t>(version.size()));
    out.insert(out.end(), version.begin(), version.end());
    out.insert(out.end(), payload.begin(), payload.end());
    // The CRC is computed before its own four bytes are appended. With version "1.2" and 10
    // payload bytes, total is 9 + 3 + 10 + 4 = 26 and the CRC covers bytes 0 to 21.
    appendUint32(out, crc32(out.data(), out.size()));
    return out;
}

FirmwareCheckResult checkFirmware(const uint8_t* data, size_t length) {
    FirmwareCheckResult result;
    const size_t magicSeen = std::min(length, sizeof kFirmwareMagic);
    if (std::memcmp(data, kFirmwareMagic, magicSeen) != 0) {
        result.check = FirmwareCheck::BadHeader;
        return result;
    }
    if (length < kFirmwareHeaderLength)
        return result;
    const uint32_t total = readUint32(data + 4);
    const size_t versionLength = data[8];
    // These bounds must hold before the CRC step: they keep total - kFirmwareCrcLength from
    // wrapping and the payload from ending before it starts. The smallest total that passes is 9 +
    // 1 + 4 = 14.
    if (versionLength == 0 || versionLength > kMaxVersionLength || total > kMaxFirmwareLength ||
        total < kFirmwareHeaderLength + versionLength + kFirmwareCrcLength) {
        result.check = FirmwareCheck::BadHeader;
        return result;
    }
    if (length < total)
        return result;
    const size_t crcAt = total - kFirmwareCrcLength;
    if (crc32(data, crcAt) != readUint32(data + crcAt)) {
        result.check = FirmwareCheck::BadCrc;
        return result;
    }
    const uint8_t* version = data + kFirmwareHeaderLength;
    result.check = FirmwareCheck::Good;
    result.version.assign(reinterpret_cast<const char*>(version), versionLength);
    result.payload.assign(version + versionLength, data + crcAt);
    return result;
}

} // namespace OndrixUsbLibrary::Simulator
