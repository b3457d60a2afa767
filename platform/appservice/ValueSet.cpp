/*
 * Stores typed values under string keys and converts the set to and from a byte form. That form is
 * an entry count followed, for each entry, by the key, a type byte and the value, with numbers in
 * little-endian order and texts prefixed by their length. Encoding and decoding apply the same
 * limits, and decoding refuses anything that does not match the form exactly, so it yields either
 * a complete set or an exception.
 */
#include <Ondrix/Platform/ValueSet.h>

namespace Ondrix::Platform {

namespace {

// These numbers are part of the byte form; both sides must agree on them, so existing ones must
// not be renumbered.
enum : uint8_t { kStringType = 0, kIntegerType = 1, kBooleanType = 2 };

// Always throws, so the code after a call to it runs only when the check passed.
void invalid(const char* what) {
    throw PlatformError(kPlatformInvalidData, std::string("Malformed value set: ") + what);
}

class Writer {
public:
    void u8(uint8_t value) { m_bytes.push_back(value); }
    // Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
    void u32(uint32_t value) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void u64(uint64_t value) {
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void text(const std::string& value) {
        if (value.size() > kMaxEncodedValueSetSize)
            invalid("text too long");
        u32(static_cast<uint32_t>(value.size()));
        m_bytes.insert(m_bytes.end(), value.begin(), value.end());
    }
    // Moves the buffer out, so it has to be the last use of the writer.
    std::vector<uint8_t> take() { return std::move(m_bytes); }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads from memory it does not own, which must outlive it. Each read checks the remaining size
// before it touches the data.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    uint8_t u8() {
        need(1);
        return m_data[m_pos++];
    }
    uint32_t u32() {
        need(4);
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(m_data[m_pos++]) << (8 * i);
        return value;
    }
    uint64_t u64() {
        need(8);
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<uint64_t>(m_data[m_pos++]) << (8 * i);
        return value;
    }
    std::string text() {
        const uint32_t length = u32();
        need(length);
        std::string value(reinterpret_cast<const char*>(m_data + m_pos), length);
        m_pos += length;
        return value;
    }
    bool atEnd() const { return m_pos == m_size; }

private:
    // Every length is checked against what is left before anything is allocated.
    void need(std::size_t count) {
        // m_pos never exceeds m_size, so the subtraction cannot wrap, whereas m_pos + count could.
        // With 10 bytes, position 4 and a length of 7, 7 > 6 throws.
        if (count > m_size - m_pos)
            invalid("truncated");
    }
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace

// Returns true when an existing value was replaced; decode relies on this to detect duplicate
// keys.
bool ValueSet::insert(const std::string& key, Value value) {
    auto [it, inserted] = m_values.insert_or_assign(key, std::move(value));
    (void)it;
    return !inserted;
}

// The reference points into the set and is valid only while the entry remains.
const Value& ValueSet::lookup(const std::string& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end())
        throw PlatformError(kPlatformKeyNotFound, "Value set has no key \"" + key + "\"");
    return it->second;
}

const std::string& ValueSet::lookupString(const std::string& key) const {
    const Value& value = lookup(key);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    throw PlatformError(kPlatformWrongType, "Value set entry \"" + key + "\" is not a string");
}

// A set with "a" = true takes 11 bytes: count 01 00 00 00, key length 01 00 00 00, key 61, type
// 02, value 01. An empty set is just four zero bytes.
std::vector<uint8_t> ValueSet::encode() const {
    if (m_values.size() > kMaxValueSetEntries)
        invalid("too many entries");
    Writer writer;
    writer.u32(static_cast<uint32_t>(m_values.size()));
    for (const auto& [key, value] : m_values) {
        writer.text(key);
        if (const auto* text = std::get_if<std::string>(&value)) {
            writer.u8(kStringType);
            writer.text(*text);
        } else if (const auto* integer = std::get_if<int64_t>(&value)) {
            writer.u8(kIntegerType);
            // The cast keeps the bit pattern: -1 becomes eight FF bytes, and decode casts it back
            // to -1.
            writer.u64(static_cast<uint64_t>(*integer));
        } else {
            writer.u8(kBooleanType);
            writer.u8(std::get<bool>(value) ? 1 : 0);
        }
        // Checked after each entry, so an oversized set stops early instead of being built in
        // full.
        if (writer.size() > kMaxEncodedValueSetSize)
            invalid("too large");
    }
    return writer.take();
}

ValueSet ValueSet::decode(const uint8_t* data, std::size_t size) {
    if (size > kMaxEncodedValueSetSize)
        invalid("too large");
    if (!data && size != 0)
        invalid("no data");
    Reader reader(data, size);
    const uint32_t count = reader.u32();
    // Rejects an excessive count before the loop starts; a count larger than the data holds ends
    // in "truncated".
    if (count > kMaxValueSetEntries)
        invalid("too many entries");
    ValueSet result;
    for (uint32_t i = 0; i < count; ++i) {
        std::string key = reader.text();
        Value value;
        switch (reader.u8()) {
        case kStringType:
            value = reader.text();
            break;
        case kIntegerType:
            value = static_cast<int64_t>(reader.u64());
            break;
        case kBooleanType: {
            const uint8_t flag = reader.u8();
            // Only 0 and 1 are accepted, the two values encode writes.
            if (flag > 1)
                invalid("bad boolean");
            value = flag == 1;
            break;
        }
        default:
            invalid("unknown type");
        }
        if (result.insert(key, std::move(value)))
            invalid("duplicate key");
    }
    // Bytes left after the last counted entry make the whole input invalid.
    if (!reader.atEnd())
        invalid("trailing bytes");
    return result;
}

} // namespace Ondrix::Platform
