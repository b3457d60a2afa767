#pragma once
// Writes device images the way the update server does: type-length-value records (uint32 type,
// uint32 length, data; little-endian, no padding) with an outer DeviceImage record around the
// firmware and the file entries. Written apart from the library's reader, so a test built on it
// catches a misreading of the format instead of repeating it. TlvWriter also writes records whose
// length field lies, for the reader's bounds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ondrix::TestSupport {

using Bytes = std::vector<uint8_t>;

// The record types of a device image.
namespace ImageTlv {
inline constexpr uint32_t Firmware = 6;
inline constexpr uint32_t Image = 7;
inline constexpr uint32_t File = 8;
inline constexpr uint32_t FileName = 9;
inline constexpr uint32_t FileData = 10;
} // namespace ImageTlv

class TlvWriter {
public:
    // A whole record.
    TlvWriter& add(uint32_t type, const Bytes& data);
    TlvWriter& add(uint32_t type, const std::string& data);
    // A record whose length field says `declaredLength` whatever `data` holds.
    TlvWriter& addWithLength(uint32_t type, uint32_t declaredLength, const Bytes& data = {});
    // Bytes as they are, outside any record.
    TlvWriter& raw(const Bytes& bytes);

    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

Bytes tlv(uint32_t type, const Bytes& data);

struct DeviceImageFile {
    std::string name;
    Bytes data;
};

// One DeviceImage record holding the firmware (when given) and then each file as File, FileName,
// FileData.
Bytes buildDeviceImage(const std::optional<Bytes>& firmware, const std::vector<DeviceImageFile>& files = {});

// A DeviceImage record around records written by hand.
Bytes wrapDeviceImage(const Bytes& body);

} // namespace Ondrix::TestSupport
