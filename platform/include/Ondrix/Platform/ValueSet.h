// The messages of app services: a map from string keys to string, integer or boolean values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace Ondrix::Platform {

// An encoded value set larger than this is refused (it must hold the largest stored value).
inline constexpr std::size_t kMaxEncodedValueSetSize = 96u * 1024u * 1024u;
inline constexpr std::size_t kMaxValueSetEntries = 4096;

// Failure codes of the platform layer (Windows numbers, as the contract's result codes).
inline constexpr int32_t kPlatformKeyNotFound = static_cast<int32_t>(0x8000000Bu); // out of bounds
inline constexpr int32_t kPlatformWrongType = static_cast<int32_t>(0x80004002u);   // no such interface
inline constexpr int32_t kPlatformInvalidData = static_cast<int32_t>(0x80070057u); // invalid argument

// A failure raised by the platform layer itself, with its code.
class PlatformError : public std::runtime_error {
public:
    PlatformError(int32_t code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int32_t code() const noexcept { return m_code; }

private:
    int32_t m_code;
};

using Value = std::variant<std::string, int64_t, bool>;

// The platform's strings end at their first zero character: a text that crosses as one keeps
// what comes before it. Storage replies over TCP follow the same rule, as clients have always
// read them.
inline std::string untilFirstZero(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

class ValueSet {
public:
    using Map = std::map<std::string, Value>;

    ValueSet() = default;
    ValueSet(std::initializer_list<Map::value_type> values) : m_values(values) {}

    // Adds or replaces; true when a value was replaced.
    bool insert(const std::string& key, Value value);
    bool hasKey(const std::string& key) const { return m_values.count(key) != 0; }
    // Fails with PlatformError kPlatformKeyNotFound when the key is absent.
    const Value& lookup(const std::string& key) const;
    // Fails as lookup, or with kPlatformWrongType when the value is not a string.
    const std::string& lookupString(const std::string& key) const;
    bool remove(const std::string& key) { return m_values.erase(key) != 0; }
    void clear() { m_values.clear(); }
    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    Map::const_iterator begin() const { return m_values.begin(); }
    Map::const_iterator end() const { return m_values.end(); }

    bool operator==(const ValueSet& other) const { return m_values == other.m_values; }
    bool operator!=(const ValueSet& other) const { return !(*this == other); }

    // The form in which value sets cross between modules. Little-endian throughout:
    //   uint32 count, then per entry in key order: uint32 key length, key bytes, uint8 type
    //   (0 string, 1 integer, 2 boolean), then uint32 length and bytes / int64 / uint8 0 or 1.
    // encode fails with kPlatformInvalidData above the size limits; decode refuses any
    // malformed or oversized input with kPlatformInvalidData.
    std::vector<uint8_t> encode() const;
    static ValueSet decode(const uint8_t* data, std::size_t size);
    static ValueSet decode(const std::vector<uint8_t>& bytes) { return decode(bytes.data(), bytes.size()); }

private:
    Map m_values;
};

} // namespace Ondrix::Platform
