#pragma once
// The firmware that the simulated device's bootloader accepts, and the builder the tests and the
// fake update server use to make it. Real firmware is the maker's secret; this layout only has
// to let the bootloader know where the firmware ends, whether it arrived whole, and which version
// the device runs afterwards.
//
// Layout, integers little-endian:
//   offset 0   4 bytes   magic "ONFW"
//   offset 4   uint32    total length T of the firmware, these header fields and the CRC included
//   offset 8   uint8     length V of the version text (1 to kMaxVersionLength)
//   offset 9   V bytes   version text, which the device reports as its firmware and image version
//   9 + V      payload   the rest up to T - 4
//   T - 4      uint32    CRC-32 (IEEE, reflected, as zlib computes it) of bytes 0 to T - 5
// The bootloader receives the firmware in zero-filled packets, so it reads T from the header and
// judges the firmware once T bytes have arrived; bytes after T are padding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OndrixUsbLibrary::Simulator {

inline constexpr uint8_t kFirmwareMagic[4] = {'O', 'N', 'F', 'W'};
inline constexpr size_t kFirmwareHeaderLength = 9; // magic, total length, version length
inline constexpr size_t kFirmwareCrcLength = 4;
inline constexpr size_t kMaxVersionLength = 64;
// Above any firmware the simulated device takes; a header that announces more is refused before
// the bootloader collects anything.
inline constexpr uint32_t kMaxFirmwareLength = 16u * 1024u * 1024u;

// Throws std::invalid_argument for an empty version, one longer than kMaxVersionLength, or a
// firmware that would exceed kMaxFirmwareLength.
std::vector<uint8_t> buildFirmware(const std::string& version, const std::vector<uint8_t>& payload);

uint32_t crc32(const uint8_t* data, size_t length);

// What the bootloader makes of the bytes received so far.
enum class FirmwareCheck {
    Incomplete, // fewer bytes than the header or its total length
    Good,       // whole, with a matching CRC
    BadHeader,  // wrong magic, a total length out of range or too short for its version text
    BadCrc,     // whole, but the CRC differs
};

struct FirmwareCheckResult {
    FirmwareCheck check = FirmwareCheck::Incomplete;
    std::string version;          // set when Good
    std::vector<uint8_t> payload; // set when Good
};

// Reads only the first min(length, total length) bytes; a buffer shorter than the header is
// Incomplete unless what is there already contradicts the magic.
FirmwareCheckResult checkFirmware(const uint8_t* data, size_t length);

} // namespace OndrixUsbLibrary::Simulator
