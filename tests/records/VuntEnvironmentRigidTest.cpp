/*
 * Tests both versions of the rigid record and the scheme table that links them. Version 0 stores a
 * scheme name, a size and bars; reading it looks the name up in the table and fills in the
 * geometry, which version 1 stores itself. The same deserialize call takes either version, and the
 * current record writes version 1. The hex strings fix the layout, so moving or resizing a field
 * breaks them.
 */
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntEnvironmentRigidScheme.h"
#include "support/RecordTestUtils.h"

#include <gtest/gtest.h>

using namespace Ondrix::Records;
using namespace RecordTestUtils;

namespace {

// Version 0, a 6-byte name, size 4 by 4, then a count of one bar with the numbers 1, 2 and 1: 14
// bytes.
const char* const kYellowV0 = "00 06 79 65 6C 6C 6F 77 04 04 01 01 02 01";
// The same record as version 1. Between the size and the bar count it adds five floats, one byte
// and two more floats, 29 bytes in all.
const char* const kYellowV1 =
    "01 06 79 65 6C 6C 6F 77 04 04 B8 53 89 3F DC 46 A0 3E AF 8E 63 BD 9A 99 99 3E 00 00 "
    "00 00 00 00 00 00 00 9A 99 19 3F 01 01 02 01";

TEST(VuntEnvironmentRigidTest, YellowVersion0ConvertsToVersion1) {
    const auto record = VuntEnvironmentRigid::deserialize(hex(kYellowV0));
    EXPECT_EQ(record.schemeName, "yellow");
    // Version 0 has no bytes for these two fields, so the conversion leaves them at false and
    // zero.
    EXPECT_FALSE(record.ceiling);
    EXPECT_EQ(record.height, 0.0f);
    const auto bytes = record.serialize();
    // The 14 bytes of version 0 plus the 29 bytes of added fields.
    EXPECT_EQ(bytes.size(), 43u);
    EXPECT_EQ(toHex(bytes), kYellowV1);

    // Version 1 reads directly and round-trips byte for byte.
    EXPECT_EQ(toHex(VuntEnvironmentRigid::deserialize(hex(kYellowV1)).serialize()), kYellowV1);
}

TEST(VuntEnvironmentRigidTest, UnknownSchemeGivesZeroGeometry) {
    // Same record with the scheme name "Yellow": lookup is exact, so nothing matches.
    const auto record = VuntEnvironmentRigid::deserialize(hex("00 06 59 65 6C 6C 6F 77 04 04 01 01 02 01"));
    // An unknown scheme is no error: the name and the bars are kept, and only the geometry from
    // the table is missing.
    EXPECT_EQ(record.schemeName, "Yellow");
    EXPECT_EQ(record.barLength, 0.0f);
    EXPECT_EQ(record.barProportion, 0.0f);
    EXPECT_EQ(record.barSlope, 0.0f);
    EXPECT_EQ(record.barOffset.x, 0.0f);
    EXPECT_EQ(record.barOffset.y, 0.0f);
    EXPECT_EQ(record.cellSize, 0.0f);
    ASSERT_EQ(record.bars.size(), 1u);
    EXPECT_EQ(record.bars[0], (VuntEnvironmentRigidBar{1, 2, 1}));
}

TEST(VuntEnvironmentRigidTest, EmptyRecord) {
    const auto bytes = VuntEnvironmentRigid{}.serialize();
    // Version, name length, width, height and bar count take one byte each, and the fixed fields
    // add 29.
    ASSERT_EQ(bytes.size(), 34u);
    EXPECT_EQ(bytes[0], 1);
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        EXPECT_EQ(bytes[i], 0) << i;
    }
}

TEST(VuntEnvironmentRigidTest, UnsupportedVersionFails) {
    // "02" ends right after the version, so the version has to be refused before more is read. 80
    // 01 is version 128; looking only at the low seven bits of its first byte would take it for
    // version 0.
    for (const char* block : {"02", "02 00 00 00", "80 01 00"}) {
        try {
            VuntEnvironmentRigid::deserialize(hex(block));
            ADD_FAILURE() << block;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "need VersionConverter implementation") << block;
        }
    }
}

TEST(VuntEnvironmentRigidTest, NegativeBarPositionsRoundTrip) {
    VuntEnvironmentRigid record;
    // Positions are widened to 64 bits with their sign, so -1 is stored as 2^64-1. The smallest
    // int is written as a subtraction because the literal 2147483648 does not fit an int.
    record.fromRigidBars({{-1, 3, 2}, {5, -2147483647 - 1, 13}, {2147483647, 0, 0}});
    const auto bytes = record.serialize();
    // 33 bytes of empty name, zero size and fixed fields, then the bar count and the first bar,
    // whose x of -1 takes ten bytes.
    ASSERT_GT(bytes.size(), 46u);
    EXPECT_EQ(toHex({bytes.begin() + 33, bytes.begin() + 46}), "03 FF FF FF FF FF FF FF FF FF 01 03 02");
    const auto back = VuntEnvironmentRigid::deserialize(bytes);
    EXPECT_EQ(back.toRigidBars(),
              (std::vector<RigidBar>{{-1, 3, 2}, {5, -2147483647 - 1, 13}, {2147483647, 0, 0}}));

    // Version-0 conversion keeps the low 32 bits, sign-extended.
    VuntEnvironmentRigidV0 v0;
    v0.schemeName = "puzzle";
    // The low 32 bits of the first number are -1, which widens to 64 one bits. The second loses
    // its upper half and becomes 5.
    v0.bars = {{0xFFFFFFFFull, 0x1'00000005ull, 1}};
    const auto converted = v0.convert();
    EXPECT_EQ(converted.bars[0], (VuntEnvironmentRigidBar{0xFFFFFFFFFFFFFFFFull, 5, 1}));
}

TEST(VuntEnvironmentRigidTest, SchemeTable) {
    const auto table = VuntEnvironmentRigidScheme::table();
    std::vector<std::string> names;
    for (const auto& scheme : table) {
        names.push_back(scheme.name);
    }
    // Checks the order of the table as well as its names.
    EXPECT_EQ(names,
              (std::vector<std::string>{"puzzle", "puzzle58", "yellow", "ceiling", "custom2x", "custom3x"}));

    // Case and a trailing space both count in the lookup, and an empty name finds nothing.
    EXPECT_FALSE(VuntEnvironmentRigidScheme::find("Yellow"));
    EXPECT_FALSE(VuntEnvironmentRigidScheme::find("yellow "));
    EXPECT_FALSE(VuntEnvironmentRigidScheme::find(""));
    const auto yellow = VuntEnvironmentRigidScheme::find("yellow");
    ASSERT_TRUE(yellow);
    EXPECT_EQ(yellow->barOffset.x, 0.3f);
    EXPECT_EQ(yellow->borderProfile, (std::vector<int32_t>{10, 8, 0}));
    // Offsets are signed and count from the bar itself, so no shift to a table index is needed
    // here.
    EXPECT_EQ(yellow->footprintAt(-1, 0), 47);
    EXPECT_EQ(yellow->footprintAt(3, 0), 4);
    EXPECT_EQ(yellow->footprintAt(0, -2), 2);
    EXPECT_EQ(VuntEnvironmentRigidScheme::find("custom3x")->barProportion, 0.3333f);
    // Sharing one proportion between these two schemes would fail here.
    EXPECT_NE(VuntEnvironmentRigidScheme::find("custom3x")->barProportion,
              VuntEnvironmentRigidScheme::find("puzzle")->barProportion);
}

// Around a rotation-0 bar of the puzzle footprint, rotations 0 and 2 are refused along the
// whole centre row, rotations 1 and 3 everywhere but its ends, and only 1 and 3 above and below.
TEST(VuntEnvironmentRigidTest, PuzzleFootprintRules) {
    const auto puzzle = *VuntEnvironmentRigidScheme::find("puzzle");
    for (int dx = -3; dx <= 3; ++dx) {
        const int value = puzzle.footprintAt(dx, 0);
        // Bit r of a value refuses rotation r, so 5 (1 + 4) covers rotations 0 and 2, and 10 (2 +
        // 8) covers 1 and 3. The first check needs both of its bits set; the second asks whether
        // either of them is.
        EXPECT_EQ(value & 5, 5) << dx;
        EXPECT_EQ((value & 10) != 0, dx > -3 && dx < 3) << dx;
    }
    // Off the centre row no bit of 5 may appear, which leaves 0 for no refusal and 10 for
    // rotations 1 and 3.
    for (int dy : {-2, -1, 1, 2}) {
        for (int dx = -3; dx <= 3; ++dx) {
            const int value = puzzle.footprintAt(dx, dy);
            EXPECT_TRUE(value == 0 || value == 10) << dx << "," << dy;
        }
    }
}

} // namespace
