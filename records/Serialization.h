#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ondrix::Records {

// The compact binary encoding of every stored, shared or sent record: little-endian, no field
// names, no tags, no record length. A record is its fields back to back in declaration order.
namespace Serialization {

using Bytes = std::vector<uint8_t>;

// Text of every failure to read a block that ends before its record does, or that holds a
// varint no writer produces (longer than ten bytes or wider than 64 bits).
inline constexpr const char* kMalformedRecordText = "Malformed record";
// Text of every failure to read a record version that has no reader or converter.
inline constexpr const char* kNeedVersionConverterText = "need VersionConverter implementation";

// The longest varint of a 64-bit value.
inline constexpr std::size_t kMaxVarintBytes = 10;

class MalformedRecord : public std::runtime_error {
public:
    MalformedRecord() : std::runtime_error(kMalformedRecordText) {}
};

[[noreturn]] void throwMalformed();
[[noreturn]] void throwNeedVersionConverter();

void writeVarint(Bytes& out, uint64_t value);
void writeUint8(Bytes& out, uint8_t value);
void writeBool(Bytes& out, bool value);
void writeFloat(Bytes& out, float value);
void writeString(Bytes& out, const std::string& text);
void writeBytes(Bytes& out, const Bytes& block);
void writeBytes(Bytes& out, const uint8_t* data, std::size_t size);

// A bounded view over one block: every read checks the bytes left, so a reader never looks
// past the end of the block that it was given, and allocates only what the bytes can hold.
class Reader {
public:
    Reader(const uint8_t* begin, const uint8_t* end) : m_cursor(begin), m_end(end) {}
    Reader(const uint8_t* data, std::size_t size) : m_cursor(data), m_end(data + size) {}
    explicit Reader(const Bytes& block) : Reader(block.data(), block.size()) {}

    uint64_t readVarint();
    uint8_t readUint8();
    bool readBool();
    float readFloat();
    std::string readString();
    Bytes readBytes();
    // An element count, refused when the elements could not fit in the bytes left even at
    // their smallest encoding, so that callers may reserve the count.
    std::size_t readCount(std::size_t minElementBytes);

    std::size_t remaining() const { return static_cast<std::size_t>(m_end - m_cursor); }
    const uint8_t* position() const { return m_cursor; }

private:
    const uint8_t* take(std::size_t count);
    std::size_t readLength();

    const uint8_t* m_cursor;
    const uint8_t* m_end;
};

inline std::string readString(Reader& reader) {
    return reader.readString();
}

} // namespace Serialization

} // namespace Ondrix::Records
