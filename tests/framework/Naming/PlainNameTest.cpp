// The plain-name rule: what may stand for one entry of a folder, at the edges that matter (the
// names that climb or split a path, and the byte limit counted in bytes, not characters).
#include "Naming/PlainName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using OndrixFramework::isPlainName;
using OndrixFramework::kMaxPlainNameBytes;

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(PlainNameTest, NamesThatStandForOneEntryOfAFolder) {
    struct Case {
        const char* why;
        std::string name;
        bool plain;
    };
    const std::string euro = "\xe2\x82\xac"; // three bytes of UTF-8
    const std::vector<Case> cases = {
        {"a word", "HardwareName", true},
        {"dots inside", "X123_11.02-09.30.00", true},
        {"a leading dot", ".default", true},
        {"three dots", "...", true},
        {"a space", " ", true},
        {"UTF-8", "Z\xc3\xbcrich", true},
        {"longest", std::string(kMaxPlainNameBytes, 'n'), true},
        {"longest in three-byte characters", repeated(euro, 85), true},
        {"empty", "", false},
        {"this folder", ".", false},
        {"the folder above", "..", false},
        {"a slash", "a/b", false},
        {"a trailing slash", "a/", false},
        {"a backslash", "a\\b", false},
        {"a NUL", std::string("a\0b", 3), false},
        {"only a NUL", std::string(1, '\0'), false},
        {"one byte too long", std::string(kMaxPlainNameBytes + 1, 'n'), false},
        {"86 three-byte characters: 258 bytes", repeated(euro, 86), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(isPlainName(c.name), c.plain);
    }
    static_assert(isPlainName("k") && !isPlainName(".."), "the rule holds at compile time too");
}

} // namespace
