/*
 * Turns GUID texts into 16-byte ids during compilation and compares them. parse walks the text
 * group by group, with hex converting digits and check rejecting anything out of place.
 */
#pragma once

#include "HexDigit.h"

#include <cstdint>
#include <cstring>

namespace Ondrix::InterfaceContract {

// 16 bytes in the platform GUID layout; ids are compared byte for byte.
struct InterfaceId {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];

    // Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" at compile time; a malformed text does not compile.
    static constexpr InterfaceId parse(const char (&text)[37]) {
        InterfaceId id{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
        // The first three groups are stored as numbers: "5c7497e1" becomes 0x5c7497e1, which lies
        // in memory as e1 97 74 5c on a little-endian machine.
        id.data1 = static_cast<uint32_t>(hex(text, 0, 8));
        check(text[8] == '-');
        id.data2 = static_cast<uint16_t>(hex(text, 9, 4));
        check(text[13] == '-');
        id.data3 = static_cast<uint16_t>(hex(text, 14, 4));
        check(text[18] == '-');
        id.data4[0] = static_cast<uint8_t>(hex(text, 19, 2));
        id.data4[1] = static_cast<uint8_t>(hex(text, 21, 2));
        check(text[23] == '-');
        // i = 0 reads characters 24 and 25, i = 5 reads 34 and 35, the last before the terminator.
        for (int i = 0; i < 6; ++i)
            id.data4[2 + i] = static_cast<uint8_t>(hex(text, 24 + 2 * i, 2));
        return id;
    }

private:
    // Reaching a throw ends constant evaluation, which is what makes a constexpr id with a bad
    // text a compile error.
    static constexpr void check(bool ok) {
        if (!ok)
            throw "malformed interface id";
    }
    static constexpr uint64_t hex(const char* text, int at, int count) {
        uint64_t value = 0;
        for (int i = at; i < at + count; ++i) {
            const int digit = hexDigitValue(text[i]);
            check(digit >= 0);
            value = value * 16 + static_cast<uint64_t>(digit);
        }
        return value;
    }
};
static_assert(sizeof(InterfaceId) == 16, "an interface id crosses as 16 bytes");

// Comparing raw memory works because 4 + 2 + 2 + 8 bytes fill the struct without padding.
inline bool operator==(const InterfaceId& a, const InterfaceId& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool operator!=(const InterfaceId& a, const InterfaceId& b) {
    return !(a == b);
}

} // namespace Ondrix::InterfaceContract
