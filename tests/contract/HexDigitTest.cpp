// The one hexadecimal digit reader that interface ids, USB ids, serial numbers and HTTP chunk
// sizes share: both cases of every digit, and the characters just outside each digit range.

#include <Ondrix/InterfaceContract/HexDigit.h>

#include <gtest/gtest.h>

#include <string>

using Ondrix::InterfaceContract::hexDigitValue;

// Interface ids are parsed while compiling, so the reader must stay usable there.
static_assert(hexDigitValue('F') == 15 && hexDigitValue('g') == -1, "hexDigitValue is constexpr");

TEST(HexDigit, EveryDigitInBothCasesHasItsValue) {
    const std::string lower = "0123456789abcdef";
    const std::string upper = "0123456789ABCDEF";
    for (int value = 0; value < 16; ++value) {
        EXPECT_EQ(hexDigitValue(lower[value]), value) << lower[value];
        EXPECT_EQ(hexDigitValue(upper[value]), value) << upper[value];
    }
}

TEST(HexDigit, CharactersBesideTheRangesAreNoDigits) {
    // '/' and ':' border the decimal digits, '@' and 'G' the capitals, '`' and 'g' the small
    // letters; a byte above 0x7f is negative where char is signed.
    const char others[] = {'/',
                           ':',
                           '@',
                           'G',
                           '`',
                           'g',
                           'x',
                           'X',
                           ' ',
                           '-',
                           '\0',
                           static_cast<char>(0xB0),
                           static_cast<char>(0xE6)};
    for (const char c : others)
        EXPECT_EQ(hexDigitValue(c), -1)
            << "character code " << static_cast<int>(static_cast<unsigned char>(c));
}
