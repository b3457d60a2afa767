/*
 * Checks that a value set survives encoding and decoding unchanged, and that each misuse gives a
 * definite answer. A failed lookup throws a PlatformError whose code tells a missing key from a
 * wrong type, an insert says whether it replaced an entry, and a damaged encoding is refused whole
 * instead of giving a partial set.
 */
#include <Ondrix/Platform/ValueSet.h>

#include <gtest/gtest.h>

using namespace Ondrix::Platform;

TEST(ValueSet, EncodingRoundTripsEveryKindOfValue) {
    // The explicit length of 5 keeps the null character inside the text; without it the string
    // would end after "a".
    ValueSet set{
        {"text", std::string("a\0b\nc", 5)}, {"number", int64_t{-42}}, {"flag", true}, {"", std::string()}};
    EXPECT_EQ(ValueSet::decode(set.encode()), set);
    EXPECT_EQ(ValueSet::decode(ValueSet().encode()), ValueSet());
}

TEST(ValueSet, LookupFailuresCarryTheirCodeAndText) {
    const ValueSet set{{"n", int64_t{1}}};
    try {
        set.lookupString("key");
        // Reached only if the lookup did not throw; without it a lookup that wrongly succeeds
        // would pass unnoticed.
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kPlatformKeyNotFound);
        EXPECT_STREQ(e.what(), "Value set has no key \"key\"");
    }
    try {
        set.lookupString("n");
        FAIL();
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), kPlatformWrongType);
        EXPECT_STREQ(e.what(), "Value set entry \"n\" is not a string");
    }
}

TEST(ValueSet, InsertReportsReplacement) {
    ValueSet set;
    EXPECT_FALSE(set.insert("k", std::string("a")));
    // The new value has another type than the old one, and still replaces it under the same key,
    // so the size stays 1.
    EXPECT_TRUE(set.insert("k", true));
    EXPECT_EQ(set.size(), 1u);
}

TEST(ValueSet, MalformedEncodingsAreRefused) {
    const std::vector<uint8_t> good = ValueSet{{"k", std::string("v")}}.encode();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"count cut short", {1, 0}},
        {"count above the limit", {0xff, 0xff, 0xff, 0xff}},
        {"key longer than the input", {1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}},
        {"unknown type", {1, 0, 0, 0, 1, 0, 0, 0, 'k', 9}},
        {"bad boolean", {1, 0, 0, 0, 1, 0, 0, 0, 'k', 2, 7}},
        {"duplicate key", {2, 0, 0, 0, 1, 0, 0, 0, 'k', 2, 1, 1, 0, 0, 0, 'k', 2, 0}},
    };
    // This case and the next start from a valid encoding and change only its end by one byte, so
    // nothing else can be the cause of the refusal.
    Case truncated{"value cut short", good};
    truncated.bytes.pop_back();
    cases.push_back(truncated);
    Case trailing{"trailing bytes", good};
    trailing.bytes.push_back(0);
    cases.push_back(trailing);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ValueSet::decode(c.bytes), PlatformError);
    }
}
