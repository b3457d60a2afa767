/*
 * Fixes the byte form of the fields that records are built from. Integers are varints, strings and
 * blocks carry a varint length in front, sequences a varint count, floats take four bytes and
 * booleans one. Writing appends to a Bytes vector; reading goes through a Reader that moves
 * forward as it consumes, so the read calls must follow the order of the bytes.
 */
#include "records/Serialization.h"
#include "support/RecordTestUtils.h"

#include <gtest/gtest.h>

using namespace Ondrix::Records;
using namespace RecordTestUtils;
using Serialization::Bytes;
using Serialization::Reader;

namespace {

struct VarintCase {
    uint64_t value;
    const char* bytes;
};

// A byte carries seven bits, lowest group first, with its top bit set while more follow. 300 is 2
// * 128 + 44, so it becomes 2C with the top bit set, AC, and then 02. 127 and 128 sit on either
// side of the step to two bytes. The largest value needs ten, since nine bytes hold only 63 bits.
const VarintCase kVarints[] = {
    {0, "00"},
    {127, "7F"},
    {128, "80 01"},
    {300, "AC 02"},
    {16384, "80 80 01"},
    {4294967295ull, "FF FF FF FF 0F"},
    {18446744073709551615ull, "FF FF FF FF FF FF FF FF FF 01"},
};

TEST(SerializationTest, VarintTableBothWays) {
    for (const auto& c : kVarints) {
        Bytes written;
        Serialization::writeVarint(written, c.value);
        EXPECT_EQ(toHex(written), c.bytes) << c.value;

        const Bytes bytes = hex(c.bytes);
        Reader reader(bytes);
        EXPECT_EQ(reader.readVarint(), c.value) << c.bytes;
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(SerializationTest, NonMinimalVarintsRead) {
    // Zero groups at the end add nothing: 80 81 00 is 0 + 1 * 128 + 0. The writer gives the
    // shortest form, so such input does not come back byte for byte when it is written again.
    const struct {
        const char* bytes;
        uint64_t value;
    } cases[] = {
        {"80 00", 0},
        {"FF 00", 127},
        {"80 81 00", 128},
        {"80 80 80 80 80 80 80 80 80 00", 0},
        {"80 80 80 80 80 80 80 80 80 01", 1ull << 63},
    };
    for (const auto& c : cases) {
        const Bytes bytes = hex(c.bytes);
        Reader reader(bytes);
        EXPECT_EQ(reader.readVarint(), c.value) << c.bytes;
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(SerializationTest, FloatIsLittleEndianBinary32) {
    Bytes written;
    // 1.5 is 3FC00000 in binary32, and its lowest byte goes first.
    Serialization::writeFloat(written, 1.5f);
    EXPECT_EQ(toHex(written), "00 00 C0 3F");
    Reader reader(written);
    EXPECT_EQ(reader.readFloat(), 1.5f);
}

TEST(SerializationTest, StringPrefixAndEmptyFields) {
    Bytes written;
    Serialization::writeString(written, std::string(200, 'x'));
    // 200 is 128 + 72, so its length prefix takes two bytes, C8 01, ahead of the 200 characters.
    // The test stops here on a wrong size because the next lines index into the block.
    ASSERT_EQ(written.size(), 202u);
    EXPECT_EQ(written[0], 0xC8);
    EXPECT_EQ(written[1], 0x01);
    Reader reader(written);
    EXPECT_EQ(Serialization::readString(reader), std::string(200, 'x'));

    Bytes empty;
    Serialization::writeString(empty, "");
    Serialization::writeBytes(empty, Bytes{});
    Serialization::writeVarint(empty, 0); // an empty sequence is its count alone
    EXPECT_EQ(toHex(empty), "00 00 00");
    Reader emptyReader(empty);
    EXPECT_EQ(emptyReader.readString(), "");
    EXPECT_TRUE(emptyReader.readBytes().empty());
    // The 3 is the least number of bytes one element takes. A count of 0 is accepted even with
    // nothing left to read.
    EXPECT_EQ(emptyReader.readCount(3), 0u);
}

TEST(SerializationTest, BooleanReadsAnyNonZeroAsTrue) {
    const Bytes bytes = hex("00 01 02 FF");
    Reader reader(bytes);
    EXPECT_FALSE(reader.readBool());
    EXPECT_TRUE(reader.readBool());
    EXPECT_TRUE(reader.readBool());
    EXPECT_TRUE(reader.readBool());

    Bytes written;
    // Writing gives 01 for true, so a 02 or FF that was read as true does not keep its value when
    // written again.
    Serialization::writeBool(written, true);
    Serialization::writeBool(written, false);
    EXPECT_EQ(toHex(written), "01 00");
}

// Every malformed block fails with the one text, and the reader never moves past its end.
TEST(SerializationTest, MalformedFieldsFailWithOneText) {
    // Nine bytes hold 63 bits, so the tenth may only be 00 or 01: 02 would set a bit beyond 64,
    // and 81 asks for an eleventh byte. The count 02 needs 6 bytes for its elements and has 3.
    const struct {
        const char* name;
        const char* bytes;
        int field; // 0 varint, 1 string, 2 block, 3 count of 3-byte elements, 4 float, 5 byte
    } cases[] = {
        {"empty varint", "", 0},
        {"unterminated varint", "80 80", 0},
        {"eleven-byte varint", "80 80 80 80 80 80 80 80 80 80 00", 0},
        {"varint wider than 64 bits", "FF FF FF FF FF FF FF FF FF 02", 0},
        {"tenth byte continues", "FF FF FF FF FF FF FF FF FF 81 00", 0},
        {"string length past end", "05 41 42", 1},
        {"string length huge", "FF FF FF FF FF FF FF FF FF 01", 1},
        {"block length past end", "02 00", 2},
        {"count past end", "02 00 00 00", 3},
        {"count huge", "FF FF FF FF 0F", 3},
        {"short float", "00 00 C0", 4},
        {"missing byte", "", 5},
    };
    for (const auto& c : cases) {
        const Bytes bytes = hex(c.bytes);
        Reader reader(bytes.data(), bytes.size());
        // Only MalformedRecord is caught below. Another exception leaves the test body, and gtest
        // reports it as a failure.
        try {
            switch (c.field) {
            case 0:
                reader.readVarint();
                break;
            case 1:
                reader.readString();
                break;
            case 2:
                reader.readBytes();
                break;
            case 3:
                reader.readCount(3);
                break;
            case 4:
                reader.readFloat();
                break;
            default:
                reader.readUint8();
                break;
            }
            ADD_FAILURE() << c.name << " was read";
        } catch (const Serialization::MalformedRecord& e) {
            EXPECT_STREQ(e.what(), "Malformed record") << c.name;
        }
        // A failed read may already have consumed some bytes, so only the upper bound is checked,
        // not an exact position.
        EXPECT_LE(reader.position(), bytes.data() + bytes.size()) << c.name;
    }
}

} // namespace
