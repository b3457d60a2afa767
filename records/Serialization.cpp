/*
 * Encodes values by appending them to a byte vector and decodes them through a Reader whose cursor
 * moves forward over a block. Lengths and counts travel as varints, and strings and byte blocks
 * follow their length. Every read goes through take, so a truncated block ends in MalformedRecord.
 * No type tags are written, so reads must repeat the order and types of the writes.
 */
#include "records/Serialization.h"

#include <cstring>

namespace Ondrix::Records {

namespace Serialization {

void throwMalformed() {
    throw MalformedRecord();
}

void throwNeedVersionConverter() {
    throw std::runtime_error(kNeedVersionConverterText);
}

// Low seven bits go first and the high bit says that more follow: 300 becomes AC 02. Zero still
// takes one byte.
void writeVarint(Bytes& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void writeUint8(Bytes& out, uint8_t value) {
    out.push_back(value);
}

void writeBool(Bytes& out, bool value) {
    out.push_back(value ? 1 : 0);
}

void writeFloat(Bytes& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Shifting fixes little-endian order on any host: 1.0f (0x3F800000) becomes 00 00 80 3F.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

void writeBytes(Bytes& out, const uint8_t* data, std::size_t size) {
    writeVarint(out, size);
    out.insert(out.end(), data, data + size);
}

void writeBytes(Bytes& out, const Bytes& block) {
    writeBytes(out, block.data(), block.size());
}

void writeString(Bytes& out, const std::string& text) {
    writeBytes(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The result points into the block itself; on failure the cursor stays put.
const uint8_t* Reader::take(std::size_t count) {
    if (count > remaining()) {
        throwMalformed();
    }
    const uint8_t* start = m_cursor;
    m_cursor += count;
    return start;
}

uint64_t Reader::readVarint() {
    uint64_t value = 0;
    for (std::size_t i = 0; i < kMaxVarintBytes; ++i) {
        const uint8_t byte = *take(1);
        const uint64_t group = byte & 0x7F;
        // The tenth byte holds bit 63 only; anything above it would be lost.
        if (i == kMaxVarintBytes - 1 && group > 1) {
            throwMalformed();
        }
        value |= group << (7 * i);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    // Reached when the tenth byte still announces another.
    throwMalformed();
}

uint8_t Reader::readUint8() {
    return *take(1);
}

bool Reader::readBool() {
    return *take(1) != 0;
}

float Reader::readFloat() {
    const uint8_t* bytes = take(4);
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::size_t Reader::readLength() {
    const uint64_t length = readVarint();
    // Compared in 64 bits before narrowing, so a huge length cannot wrap to a small one.
    if (length > remaining()) {
        throwMalformed();
    }
    return static_cast<std::size_t>(length);
}

std::string Reader::readString() {
    const std::size_t length = readLength();
    const uint8_t* bytes = take(length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

Bytes Reader::readBytes() {
    const std::size_t length = readLength();
    const uint8_t* bytes = take(length);
    return Bytes(bytes, bytes + length);
}

std::size_t Reader::readCount(std::size_t minElementBytes) {
    const uint64_t count = readVarint();
    if (minElementBytes == 0) {
        minElementBytes = 1;
    }
    // Dividing avoids the overflow that multiplying count could cause: with 10 bytes left and a
    // minimum of 4, a count of 2 passes and 3 fails.
    if (count > remaining() / minElementBytes) {
        throwMalformed();
    }
    return static_cast<std::size_t>(count);
}

} // namespace Serialization

} // namespace Ondrix::Records
