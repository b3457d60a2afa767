/*
 * Tests the placement record: a version of 0 followed by position and rotation as six floats, 25
 * bytes in all. The static serialize and the member one must write the same bytes, and version 1
 * is refused.
 */
#include "records/VuntPlacement.h"
#include "support/RecordTestUtils.h"

#include <gtest/gtest.h>

using namespace Ondrix::Records;
using namespace RecordTestUtils;

namespace {

TEST(VuntPlacementTest, Vectors) {
    EXPECT_EQ(VuntPlacement{}.serialize(), std::vector<uint8_t>(25, 0));

    VuntPlacement placement;
    placement.position.x = 1.5f;
    const auto bytes = placement.serialize();
    std::string expected = "00 00 00 C0 3F";
    // position.x comes right after the version, so 5 bytes are spelled out and the other five
    // floats add 20 zeros.
    for (int i = 0; i < 20; ++i) {
        expected += " 00";
    }
    EXPECT_EQ(toHex(bytes), expected);
}

TEST(VuntPlacementTest, RoundTripAndVersion) {
    const auto bytes = VuntPlacement::serialize({0.0045f, -0.0365f, 0.0807f}, {0.165806f, 0.0f, 1.570796f});
    ASSERT_EQ(bytes.size(), 25u);
    const auto placement = VuntPlacement::deserialize(bytes);
    EXPECT_EQ(placement.position.y, -0.0365f);
    EXPECT_EQ(placement.rotation.z, 1.570796f);
    EXPECT_EQ(placement.serialize(), bytes);

    auto wrong = bytes;
    // Only the version changes in a valid block, so it alone can cause the error.
    wrong[0] = 1;
    try {
        VuntPlacement::deserialize(wrong);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "need VersionConverter implementation");
    }
}

} // namespace
