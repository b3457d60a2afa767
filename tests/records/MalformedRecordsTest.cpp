/*
 * Feeds damaged blocks to four record readers and expects MalformedRecord with its one message
 * each time. A case names its reader; expectMalformed looks that name up, runs the reader on a
 * copy of the block, and counts a normal return or a different exception as a failure. The first
 * test uses handmade blocks, the second cuts valid records at every length.
 */
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentFlexible.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntPlacement.h"
#include "support/RecordTestUtils.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Ondrix::Records;
using namespace RecordTestUtils;
using Serialization::Bytes;

namespace {

using ReadFn = std::function<void(const Bytes&)>;

// The lambdas drop the record they read, since only success or failure matters. Their common
// signature lets both tests pick a reader by name.
const struct {
    const char* name;
    ReadFn read;
} kReaders[] = {
    {"container", [](const Bytes& b) { VuntEnvironment::deserialize(b); }},
    {"flexible", [](const Bytes& b) { VuntEnvironmentFlexible::deserialize(b); }},
    {"rigid", [](const Bytes& b) { VuntEnvironmentRigid::deserialize(b); }},
    {"placement", [](const Bytes& b) { VuntPlacement::deserialize(b); }},
};

// The reference points into kReaders, so it stays valid after the call. An unknown name throws,
// which expectMalformed reports as a failure, so a misspelt case cannot pass unnoticed.
const ReadFn& reader(const std::string& name) {
    for (const auto& r : kReaders) {
        if (name == r.name) {
            return r.read;
        }
    }
    throw std::logic_error("no reader " + name);
}

// Reads a block copied into storage of exactly its size, so AddressSanitizer sees any read
// past its end.
void expectMalformed(const std::string& readerName, const Bytes& block, const std::string& what) {
    const Bytes exact(block);
    try {
        reader(readerName)(exact);
        ADD_FAILURE() << readerName << ": " << what << " was read";
    } catch (const Serialization::MalformedRecord& e) {
        EXPECT_STREQ(e.what(), "Malformed record") << readerName << ": " << what;
    } catch (const std::exception& e) {
        // The unsupported-version error ends up here as well, so a block in these tests needs a
        // version its reader knows, or one that cannot be read at all.
        ADD_FAILURE() << readerName << ": " << what << " failed with " << e.what();
    }
}

TEST(MalformedRecordsTest, Table) {
    // In the version-1 blocks 33 bytes come before the bar count. A bar takes at least 3 bytes, so
    // the count 02 needs 6 and fails with 5 left. The version-0 count 80 80 80 80 10 is 2^32,
    // which would look like 0 if cut to 32 bits. The last block is one byte short of a placement's
    // 25.
    const struct {
        const char* reader;
        const char* what;
        const char* bytes;
    } cases[] = {
        {"container", "empty block", ""},
        {"container", "no kind", "00"},
        {"container", "kind past end", "00 05 52 69"},
        {"container", "data past end", "00 00 04 01 02"},
        {"container", "data length of 2^63", "00 00 80 80 80 80 80 80 80 80 80 01"},
        {"container", "unterminated version", "80 80 80"},
        {"container", "eleven-byte version", "80 80 80 80 80 80 80 80 80 80 00 00 00"},
        {"flexible", "empty", ""},
        {"flexible", "seven bytes", "00 00 C0 3F 00 00 00"},
        {"rigid", "empty", ""},
        {"rigid", "bar count of 2^64-1",
         "01 00 00 00 00000000 00000000 00000000 00000000 00000000 00 00000000 00000000 FF FF FF FF FF FF FF "
         "FF FF 01"},
        {"rigid", "bar count above bytes left",
         "01 00 00 00 00000000 00000000 00000000 00000000 00000000 00 00000000 "
         "00000000 02 01 01 01 01 01"},
        {"rigid", "bar coordinate wider than 64 bits",
         "01 00 00 00 00000000 00000000 00000000 00000000 00000000 00 00000000 00000000 01 FF FF FF FF FF FF "
         "FF FF FF 7F "
         "00 00"},
        {"rigid", "v0 bar count of 2^32", "00 00 00 00 80 80 80 80 10"},
        {"rigid", "v0 name past end", "00 FF 01 41"},
        {"rigid", "width varint unterminated", "01 00 FF FF"},
        {"placement", "empty", ""},
        {"placement", "24 bytes", "00 00000000 00000000 00000000 00000000 00000000 000000"},
    };
    for (const auto& c : cases) {
        expectMalformed(c.reader, hex(c.bytes), c.what);
    }
}

// Every strict prefix of a valid record is malformed: no reader returns a partial record.
TEST(MalformedRecordsTest, EveryTruncationFails) {
    // These values need long varints: 300 and 200 take two bytes and -1 takes ten, so some of the
    // cuts fall inside a number.
    VuntEnvironmentRigid rigid;
    rigid.schemeName = "yellow";
    rigid.size = {300, 5};
    rigid.fromRigidBars({{-1, 2, 1}, {200, 3, 0}});
    VuntEnvironmentFlexible flexible;
    flexible.barLength = 1.5f;
    const struct {
        const char* reader;
        Bytes record;
    } records[] = {
        {"container", VuntEnvironment{"Rigid", rigid.serialize()}.serialize()},
        {"container", Base64::decode("AAVSaWdpZBcABnllbGxvdwQEBAABAQMBAQEDAAEAAA")},
        {"flexible", flexible.serialize()},
        {"rigid", rigid.serialize()},
        {"rigid", hex("00 06 79 65 6C 6C 6F 77 04 04 01 01 02 01")},
        {"placement", VuntPlacement::serialize({1, 2, 3}, {4, 5, 6})},
    };
    for (const auto& r : records) {
        // The whole record has to read first; otherwise its prefixes could fail for an unrelated
        // reason and prove nothing.
        ASSERT_NO_THROW(reader(r.reader)(r.record)) << r.reader;
        // Runs from the empty block to one byte short of the whole record, which is itself valid.
        for (std::size_t length = 0; length < r.record.size(); ++length) {
            expectMalformed(r.reader, Bytes(r.record.begin(), r.record.begin() + length),
                            "prefix of " + std::to_string(length) + " bytes");
        }
    }
}

} // namespace
