/*
 * Tests the container record and the flexible record. A container is a version, a kind string and
 * a data block with its length in front; it keeps the data as plain bytes and does not interpret
 * them. The flexible record is just two floats, with no version ahead of them.
 */
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentFlexible.h"
#include "support/RecordTestUtils.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Ondrix::Records;
using namespace RecordTestUtils;

namespace {

TEST(VuntEnvironmentTest, ContainerVectors) {
    EXPECT_EQ(toHex(VuntEnvironment{"Rigid", {}}.serialize()), "00 05 52 69 67 69 64 00");
    EXPECT_EQ(toHex(VuntEnvironment{}.serialize()), "00 00 00");
    EXPECT_EQ(toHex(VuntEnvironment{"Quad", hex("01 02 03")}.serialize()), "00 04 51 75 61 64 03 01 02 03");

    const auto record = VuntEnvironment::deserialize(hex("00 05 52 69 67 69 64 03 01 02 03"));
    EXPECT_EQ(record.kind, "Rigid");
    EXPECT_EQ(record.data, hex("01 02 03"));
}

TEST(VuntEnvironmentTest, ContainerRoundTripAndVersion) {
    // 300 data bytes make the length prefix two bytes long.
    const VuntEnvironment record{"Garland", std::vector<uint8_t>(300, 0xAB)};
    EXPECT_EQ(VuntEnvironment::deserialize(record.serialize()), record);

    // Both blocks are complete apart from their version, so nothing else can cause the failure.
    for (const char* block : {"01 00 00", "02 05 52 69 67 69 64 00"}) {
        try {
            VuntEnvironment::deserialize(hex(block));
            ADD_FAILURE() << block;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "need VersionConverter implementation");
        }
    }
}

TEST(VuntEnvironmentTest, FlexibleVectors) {
    VuntEnvironmentFlexible flexible;
    flexible.barLength = 1.5f;
    flexible.barProportion = 0.33f;
    const auto bytes = flexible.serialize();
    uint32_t bits = 0;
    const float proportion = 0.33f;
    // Copying the bytes gets at the float's bits without breaking the aliasing rules.
    std::memcpy(&bits, &proportion, 4);
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(toHex({bytes.begin(), bytes.begin() + 4}), "00 00 C0 3F");
    // Puts the number together with the lowest byte first. The top byte is cast because it would
    // otherwise be promoted to a signed int, where a shift by 24 can reach the sign bit.
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | uint32_t(bytes[7]) << 24, bits);

    const auto back = VuntEnvironmentFlexible::deserialize(bytes);
    EXPECT_EQ(back.barLength, 1.5f);
    EXPECT_EQ(back.barProportion, 0.33f);
}

} // namespace
