/*
 * Checks the payload text (a record and its checksum in Base64), the link built around it, and the
 * parse that turns a link back into named entries. Most expected results are fixed texts; random
 * input is checked by a round trip or against regular expressions that describe the same format.
 * The host of a built link comes from a process-wide environment variable, so tests that build
 * links or read the prefix first pin it with a guard object that restores it at the end of its
 * scope.
 */
#include "links/EntityLink.h"
#include "links/EntityPayload.h"

#include "records/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using Bytes = EntityPayload::Bytes;
using EntityLink::Entries;

// Takes the characters without a terminating zero, so a checksum covers exactly the letters given.
Bytes ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Sets or clears the web-host variable for one test and restores the former value.
class WebLinkHost {
public:
    // A null value unsets the variable, which is a different state from an empty text; the host
    // test covers the empty text too.
    explicit WebLinkHost(const char* value) {
        const char* old = std::getenv(EntityLink::kWebLinkHostVariable);
        m_hadOld = old != nullptr;
        if (m_hadOld) {
            // Copied at once, because a later setenv or unsetenv may change or invalidate the text
            // that getenv points to.
            m_old = old;
        }
        if (value != nullptr) {
            setenv(EntityLink::kWebLinkHostVariable, value, 1);
        } else {
            unsetenv(EntityLink::kWebLinkHostVariable);
        }
    }
    ~WebLinkHost() {
        if (m_hadOld) {
            setenv(EntityLink::kWebLinkHostVariable, m_old.c_str(), 1);
        } else {
            unsetenv(EntityLink::kWebLinkHostVariable);
        }
    }

private:
    // Tells a variable that was unset from one that was set to an empty text, which m_old alone
    // cannot. The destructor unsets the first and sets the second again.
    bool m_hadOld = false;
    std::string m_old;
};

// 0x906E is the well-known check value of CRC-16/X-25 for the digits 1 to 9. That variant starts
// at 0xFFFF and inverts at the end, so no input at all gives 0xFFFF ^ 0xFFFF = 0x0000.
TEST(LinksPayloadTest, Crc16CheckValues) {
    const struct {
        std::string bytes;
        uint16_t crc;
    } cases[] = {
        {"", 0x0000},
        {"123456789", 0x906E},
        {"abc", 0x9E25},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntityPayload::crc16(ascii(c.bytes)), c.crc) << c.bytes;
    }
}

TEST(LinksPayloadTest, AbcEncodesWithItsChecksumAndComesBack) {
    // The first four characters, "YWJj", are the three letters. The last three, "niU", are the
    // bytes 0x9E 0x25: the checksum, high byte first. Five bytes fill seven characters, and no "="
    // padding follows.
    EXPECT_EQ(EntityPayload::encode(ascii("abc")), "YWJjniU");
    const auto raw = EntityPayload::decode("YWJjniU");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(*raw, ascii("abc"));
    EXPECT_TRUE(EntityPayload::isValid("YWJjniU"));
}

// "AAA" carries 18 bits: two zero bytes and two spare bits. Both bytes are checksum, so isValid
// finds a match over an empty record, while decode has no record bytes left to return.
TEST(LinksPayloadTest, TwoZeroBytesAreAValidEmptyRecordButNoRawData) {
    EXPECT_EQ(EntityPayload::encode({}), "AAA"); // the checksum of no bytes is 0x0000
    EXPECT_TRUE(EntityPayload::isValid("AAA"));
    EXPECT_FALSE(EntityPayload::decode("AAA").has_value());
}

TEST(LinksPayloadTest, RecordChangedAfterTheChecksumFailsValidationOnly) {
    const Bytes record = ascii("placement record");
    ASSERT_TRUE(EntityPayload::isValid(EntityPayload::encode(record)));

    Bytes altered = record;
    // Flips the lowest bit and turns the "c" of "placement" into "b". The length stays the same,
    // so only the checksum can tell the difference.
    altered[3] ^= 0x01;
    // Taken from the unaltered record on purpose; a checksum of the altered bytes would make the
    // payload valid again.
    const uint16_t crc = EntityPayload::crc16(record);
    Bytes payload = altered;
    // The payload is put together by hand, in the byte order encode uses, because encode would add
    // a fitting checksum.
    payload.push_back(static_cast<uint8_t>(crc >> 8));
    payload.push_back(static_cast<uint8_t>(crc & 0xFF));
    const std::string text = Base64::encode(payload);

    EXPECT_FALSE(EntityPayload::isValid(text));
    // decode cuts off the last two bytes without comparing them, so a caller that needs an intact
    // record has to ask isValid as well.
    const auto raw = EntityPayload::decode(text);
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(*raw, altered);
}

TEST(LinksPayloadTest, TextsThatAreNoPayload) {
    // "AB" holds a single byte, too short for a checksum. "YWJjnyU" is well-formed Base64, but its
    // checksum bytes are 0x9F 0x25 instead of 0x9E 0x25. The texts with "!" or "@" contain
    // characters outside the alphabet.
    const char* texts[] = {"", "A", "AB", "YWJj!", "YWJjniU!", "YWJjnyU", "@@@@"};
    for (const char* text : texts) {
        EXPECT_FALSE(EntityPayload::isValid(text)) << text;
    }
    // "AAA" is in this list but not in the one above, as it is valid yet empty. "YWJjnyU" is left
    // out here, since decode does not look at the checksum.
    for (const char* text : {"", "AB", "AAA", "YW@jniU", "@@@@"}) {
        EXPECT_FALSE(EntityPayload::decode(text).has_value()) << text;
    }
}

TEST(LinksPayloadTest, RandomRecordsRoundTrip) {
    // The fixed seed makes a failing record come up again on the next run.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        // Lengths from 0 to 299 vary the remainder modulo 3, and with it the way the Base64 text
        // ends.
        Bytes record(random() % 300);
        for (auto& byte : record) {
            byte = static_cast<uint8_t>(random());
        }
        const std::string text = EntityPayload::encode(record);
        EXPECT_TRUE(EntityPayload::isValid(text));
        // An empty record encodes to "AAA", for which decode returns no value, so there is nothing
        // to compare.
        if (record.empty()) {
            continue;
        }
        const auto raw = EntityPayload::decode(text);
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(*raw, record);
    }
}

TEST(LinksBuildTest, ExactText) {
    // The expected links contain the fallback host, so a value set on the machine must not show
    // through.
    WebLinkHost host(nullptr);
    // An empty name and a false flag leave their parameter out, and the order stays data, name,
    // silent, setAsDefault. In a name, each byte except letters, digits, "_" and "-" is escaped:
    // the two UTF-8 bytes of a u-umlaut become %C3%BC, and "&" becomes %26, so a name cannot add a
    // parameter of its own. Even "." is escaped, because an unescaped one would end the value when
    // parsed.
    const struct {
        const char* type;
        const char* data;
        const char* name;
        bool silent;
        bool setAsDefault;
        const char* link;
    } cases[] = {
        {"environment", "YWJjniU", "", false, false,
         "https://links.invalid/ondrixservice/environment?data=YWJjniU"},
        {"placement", "AAA", "My room", false, false,
         "https://links.invalid/ondrixservice/placement?data=AAA&name=My%20room"},
        {"placement", "AAA", "a&silent=1 100%?\xc3\xbc.", false, false,
         "https://links.invalid/ondrixservice/placement?data=AAA&name=a%26silent%3D1%20100%25%3F%C3%BC%2E"},
        {"placement", "AAA", "Room_1-b", false, false,
         "https://links.invalid/ondrixservice/placement?data=AAA&name=Room_1-b"},
        {"placement", "AAA", "", true, false,
         "https://links.invalid/ondrixservice/placement?data=AAA&silent=1"},
        {"environment", "AAA", "n", true, true,
         "https://links.invalid/ondrixservice/environment?data=AAA&name=n&silent=1&setAsDefault=1"},
        {"environment", "AAA", "", false, true,
         "https://links.invalid/ondrixservice/environment?data=AAA&setAsDefault=1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntityLink::build(c.type, c.data, c.name, c.silent, c.setAsDefault), c.link);
    }
}

TEST(LinksBuildTest, HostComesFromTheEnvironmentVariable) {
    {
        // The slash at the end of the host must not be doubled in the prefix.
        WebLinkHost host("http://127.0.0.1:8080/");
        EXPECT_EQ(EntityLink::webLinkPrefix(), "http://127.0.0.1:8080/ondrixservice/");
    }
    {
        // An empty value counts as unset and gives the fallback host.
        WebLinkHost host("");
        EXPECT_EQ(EntityLink::webLinkPrefix(), "https://links.invalid/ondrixservice/");
    }
}

// Starts from an empty map, so the comparison sees exactly the entries that parse put in.
Entries parsed(const std::string& text) {
    Entries result;
    EntityLink::parse(text, result);
    return result;
}

// Parameters found before an error stay in the result beside it: an unknown type still reports its
// data. Missing data is an error even if the type is known, and then no type entry is set. A text
// with data but no type path gives neither type nor error.
TEST(LinksParseTest, Table) {
    const std::string prefix = "https://links.invalid/ondrixservice/";
    const struct {
        std::string link;
        Entries result;
    } cases[] = {
        {"", {{"error", "url is empty"}}},
        {prefix + "environment?data=YWJjniU", {{"data", "YWJjniU"}, {"type", "environment"}}},
        // A name escaped, and one of a build that wrote names unescaped: a space ends it.
        {prefix + "placement?data=AAA&name=My%20room%3f",
         {{"data", "AAA"}, {"name", "My room?"}, {"type", "placement"}}},
        {prefix + "placement?data=AAA&name=My room",
         {{"data", "AAA"}, {"name", "My"}, {"type", "placement"}}},
        {prefix + "placement?data=AAA&name=Room_1-b",
         {{"data", "AAA"}, {"name", "Room_1-b"}, {"type", "placement"}}},
        {prefix + "environment?data=AAA&name=n&silent=1&setAsDefault=1",
         {{"data", "AAA"}, {"name", "n"}, {"silent", "1"}, {"setAsDefault", "1"}, {"type", "environment"}}},
        // Without the type path: accepted, but no type.
        {"data=AAA&name=x", {{"data", "AAA"}, {"name", "x"}}},
        {prefix + "garage?data=AAA", {{"data", "AAA"}, {"error", "unknown entity type: garage"}}},
        {prefix + "placement?name=x&silent=1",
         {{"name", "x"}, {"silent", "1"}, {"error", "url contains no data"}}},
        {"plain words", {{"error", "url contains no data"}}},
        // The older marker and any host.
        {"ondrix://host/vuntsystem/placement?data=AAA", {{"data", "AAA"}, {"type", "placement"}}},
        {"vuntsystem/ondrixservice/environment?data=AAA", {{"data", "AAA"}, {"type", "environment"}}},
        // The first marker followed by a type and "?" decides.
        {prefix + "placement?data=AAA#ondrixservice/garage?", {{"data", "AAA"}, {"type", "placement"}}},
        // Non-ASCII letters end a value.
        {prefix + "environment?data=AAA&name=Z\xc3\xbcrich",
         {{"data", "AAA"}, {"name", "Z"}, {"type", "environment"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parsed(c.link), c.result) << c.link;
    }
}

// A name is a run of word characters directly before "=", and a value is a non-empty run of word
// characters and "-". Scanning goes on behind each match, so in "name=a=b" the "a" is already used
// up and cannot serve as a name for "b".
TEST(LinksParseTest, ParameterScanning) {
    const struct {
        const char* text;
        Entries parameters;
    } cases[] = {
        {"a=b&a=c", {{"a", "c"}}}, // a later value replaces an earlier one
        {"x-y=z", {{"y", "z"}}},   // "-" is no name character
        {"a==b", {}},              // an empty value is not found
        {"a=&b=c", {{"b", "c"}}},
        {"k=v-w!x=y", {{"k", "v-w"}, {"x", "y"}}},
        {"name=a=b", {{"name", "a"}}}, // the rest of "a=b" is consumed by the first match
        // Escapes belong to the name alone; one that is not "%" and two hexadecimal digits ends it.
        {"name=a%3Db%3d%00c", {{"name", std::string("a=b=\0c", 6)}}},
        {"name=50%off&silent=1", {{"name", "50"}, {"silent", "1"}}},
        {"name=a%2", {{"name", "a"}}},
        {"name=%zz", {}},
        {"xname=a%20b", {{"xname", "a"}}},
        {"data=AA%41&silent=1%20", {{"data", "AA"}, {"silent", "1"}}},
        {"ab.cd=ef", {{"cd", "ef"}}},
        {"k=\xc3\xbc", {}},
        {"=v", {}},
        {"k=", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntityLink::scanParameters(c.text), c.parameters) << c.text;
    }
}

// The bytes of a name value whose escapes are well formed.
std::string unescaped(const std::string& value) {
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%') {
            // Exactly two digits are read, so hexadecimal letters that follow stay text: "%3Db"
            // gives "=" and "b". The expression has already made sure of the digits; stoi would
            // throw on others.
            bytes += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            // Together with the loop's own step this passes all three characters of the escape.
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

// The scanners must find exactly what the two regular expressions of the link format find; they
// replace std::regex only because its recursion overflows the stack on long input. The parameter
// expression is "(\w+)=([\w\d_-]+)" with an alternative before it that reads the escapes of the
// name; a parameter name is a whole word run, so that "xname=" is no name.
TEST(LinksParseTest, ScannersAgreeWithTheRegularExpressionsOnShortTexts) {
    // Groups 1 and 2 are set for the escaped name, groups 3 and 4 for other parameters. The name
    // alternative stands first, because the general one would also match "name=" and stop at the
    // first "%".
    const std::regex parameter(R"((?:^|\W)(?:(name)=((?:[\w-]|%[0-9A-Fa-f]{2})+)|(\w+)=([\w\d_-]+)))");
    const std::regex typePath(R"((?:ondrixservice|vuntsystem)\/(\w+)\?)");
    // The pieces are chosen to meet at awkward borders: "%2" followed by "9" becomes the valid
    // escape "%29", while "%2" followed by "&" ends the value.
    const std::vector<std::string> pieces = {"a",
                                             "Z",
                                             "9",
                                             "_",
                                             "-",
                                             "=",
                                             "&",
                                             "?",
                                             "/",
                                             " ",
                                             "\xc3\xbc",
                                             ".",
                                             "ondrixservice/",
                                             "vuntsystem/",
                                             "data=",
                                             "name=",
                                             "%",
                                             "%2",
                                             "%3D",
                                             "%c3",
                                             "environment?"};
    std::mt19937 random(11);
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        // At most 13 short pieces keep the text small enough for the recursion of std::regex; zero
        // pieces test the empty text.
        const int count = static_cast<int>(random() % 14);
        for (int k = 0; k < count; ++k) {
            text += pieces[random() % pieces.size()];
        }
        // Assigning by key lets a later match replace an earlier one, the same rule scanParameters
        // has to follow for repeated names.
        Entries expected;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), parameter);
             it != std::sregex_iterator(); ++it) {
            if ((*it)[1].matched) {
                expected[(*it)[1].str()] = unescaped((*it)[2].str());
            } else {
                expected[(*it)[3].str()] = (*it)[4].str();
            }
        }
        ASSERT_EQ(EntityLink::scanParameters(text), expected) << text;

        std::smatch match;
        const bool found = std::regex_search(text, match, typePath);
        std::string type;
        ASSERT_EQ(EntityLink::findEntityType(text, type), found) << text;
        // The type is compared only after a match; what findEntityType leaves in it otherwise is
        // not laid down here.
        if (found) {
            ASSERT_EQ(type, match[1].str()) << text;
        }
    }
}

TEST(LinksParseTest, LongTextsAreScannedOrRefusedWithoutCrashing) {
    const std::string prefix = "https://links.invalid/ondrixservice/environment?data=";
    // A payload just under the cap parses whole.
    const std::string data(EntityLink::kMaxLinkBytes - prefix.size(), 'A');
    const Entries whole = parsed(prefix + data);
    ASSERT_EQ(whole.count("data"), 1u);
    EXPECT_EQ(whole.at("data").size(), data.size());
    EXPECT_EQ(whole.at("type"), "environment");

    // One byte more, or a megabyte more, is refused.
    EXPECT_EQ(parsed(prefix + data + "A"), (Entries{{"error", "url is too long"}}));
    EXPECT_EQ(parsed(prefix + data + data), (Entries{{"error", "url is too long"}}));

    // Clipboard text of 100,000 letters is no link.
    EXPECT_EQ(parsed(std::string(100000, 'x')), (Entries{{"error", "url contains no data"}}));
    // Long runs of every shape the scanners look at.
    EXPECT_EQ(parsed(std::string(200000, '=')), (Entries{{"error", "url contains no data"}}));
    // In this run each marker is followed by a word and then "/" or the end of the text, never
    // "?". The search for a type therefore has to give up about 33,000 times without slowing down
    // or recursing.
    std::string markers;
    while (markers.size() < 500000) {
        markers += "ondrixservice/a";
    }
    // The space ends the value at "x". Without a type path there is neither a type nor an error.
    EXPECT_EQ(parsed("data=x " + markers), (Entries{{"data", "x"}}));
}

TEST(LinksParseTest, ParametersAreReportedBeforeTypeAndError) {
    Entries seen;
    Entries result;
    // The callback copies the entries into seen, so the copy shows what was known at the time of
    // the call: the data, but not yet the error that result holds afterwards.
    EntityLink::parse("https://h/ondrixservice/garage?data=AAA", result, [&](const Entries& p) { seen = p; });
    EXPECT_EQ(seen, (Entries{{"data", "AAA"}}));
    EXPECT_EQ(result.at("error"), "unknown entity type: garage");
}

// Takes all optional parts through both directions at once: "Desk 2" travels as "Desk%202", and
// the flags come back as the text "1". The payload survives unescaped only while its alphabet
// stays within word characters and "-", as any other character would cut the value short.
TEST(LinksParseTest, BuiltLinksParseBack) {
    WebLinkHost host(nullptr);
    const std::string data = EntityPayload::encode(ascii("some record bytes"));
    const std::string link = EntityLink::build("placement", data, "Desk 2", true, true);
    EXPECT_EQ(parsed(link), (Entries{{"data", data},
                                     {"name", "Desk 2"},
                                     {"silent", "1"},
                                     {"setAsDefault", "1"},
                                     {"type", "placement"}}));
}

} // namespace
