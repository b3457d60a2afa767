/*
 * Checks the Base64 codec in both directions. Encoding has one form: the alphabet with "-" and
 * "_", and no padding. Decoding is wider: it also takes "+" and "/", optional "=" padding and
 * texts of odd length, working in groups of four characters. The tables fix the bytes for chosen
 * inputs, and the random test ties encode to decode.
 */
#include "records/Base64.h"
#include "support/RecordTestUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using namespace Ondrix::Records;
using namespace RecordTestUtils;

namespace {

TEST(Base64Test, EncodeTable) {
    const struct {
        std::vector<uint8_t> bytes;
        const char* text;
    } cases[] = {
        {{}, ""},
        {ascii("a"), "YQ"},
        {ascii("ab"), "YWI"},
        {ascii("abc"), "YWJj"},
        {hex("FB FF"), "-_8"},
        {hex("FB FF BF"), "-_-_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::encode(c.bytes), c.text);
    }
}

// Four characters give up to three bytes. In "+/8=" the values 62, 63 and 60 make 18 bits; the
// first 16 are FB FF and the last two are dropped. A lone last character holds 6 bits, too few for
// a byte.
TEST(Base64Test, DecodeTable) {
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"", {}},
        {"-_8", hex("FB FF")},
        {"+/8", hex("FB FF")},
        {"+/8=", hex("FB FF")},
        {"YWJjZA", ascii("abcd")},
        {"YWJjZGU", ascii("abcde")},
        {"YWJjZ", ascii("abc")},
        {"YWJj!", ascii("abc")},     // the lone last character is ignored, whatever it is
        {"YQ==YWJj", ascii("aabc")}, // padding ends only its own group
        {"AB=!", hex("00")},         // nothing after "=" in a group is looked at
        {"====", {}},                // a group beginning with "=" yields nothing
        {"YWJj====", ascii("abc")},
        {"=!!!YWJj", ascii("abc")},
        {"Y", {}},
        {"YQ", ascii("a")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64Test, ForeignCharacterFails) {
    // The length 4 is passed because a string built from the bare literal would end at the zero
    // byte, and "YW" alone decodes.
    const std::string texts[] = {"YW!j", "!QID", "YWJj YWJj", std::string("YQ\x80=", 4),
                                 std::string("YW\0j", 4)};
    for (const auto& text : texts) {
        try {
            Base64::decode(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Wrong base64 string");
        }
    }
    // A good first group does not help: the call throws instead of returning "abc".
    EXPECT_THROW(Base64::decode("YWJjYW!j"), std::runtime_error);
}

TEST(Base64Test, RandomRoundTrips) {
    std::mt19937 generator(20261217);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t length = 0; length <= 300; ++length) {
        std::vector<uint8_t> bytes(length);
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(byte(generator));
        }
        const std::string text = Base64::encode(bytes);
        // Without padding, 1, 2 and 3 bytes take 2, 3 and 4 characters, which is 4n/3 rounded up.
        EXPECT_EQ(text.size(), (4 * length + 2) / 3);
        EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(Base64::decode(text), bytes) << length;
    }
}

} // namespace
