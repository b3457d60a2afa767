/*
 * Takes a fixed set of environment texts and placement values through the record classes and back.
 * An environment is nested: the Base64 text holds a container, whose data is a version-0 rigid
 * record, which is converted to the current form when read. The layers are written again and
 * compared with what was read, so a change to the stored layout shows up here.
 */
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntPlacement.h"
#include "support/RecordTestUtils.h"

#include <gtest/gtest.h>

using namespace Ondrix::Records;

namespace {

struct DefaultEnvironment {
    const char* name;
    // Unpadded Base64 of the whole container, not only of the rigid record inside it.
    const char* text;
    uint64_t width;
    uint64_t height;
    // Listed in stored order, since the vectors are compared element by element.
    std::vector<VuntEnvironmentRigidBar> bars;
};

const DefaultEnvironment kEnvironments[] = {
    {"Fenrik",
     "AAVSaWdpZBcABnllbGxvdwQEBAABAQMBAQEDAAEAAA",
     4,
     4,
     {{0, 1, 1}, {3, 1, 1}, {1, 3, 0}, {1, 0, 0}}},
    {"FenrikExtended",
     "AAVSaWdpZBcABnllbGxvdwUFBAEEAAIAAAQCAQABAQ",
     5,
     5,
     {{1, 4, 0}, {2, 0, 0}, {4, 2, 1}, {0, 1, 1}}},
    {"FenrikX2",
     "AAVSaWdpZCMABnllbGxvdwgECAcBAQUAAAUDAAABAQEDAAEAAAMCAgUBAg",
     8,
     4,
     {{7, 1, 1}, {5, 0, 0}, {5, 3, 0}, {0, 1, 1}, {1, 3, 0}, {1, 0, 0}, {3, 2, 2}, {5, 1, 2}}},
    {"FenrikX4",
     "AAVSaWdpZDIABnllbGxvdwgIDQMFAwABAQEAAAcBAQUAAAEHAAUHAAcFAQYDAQQFAwEEAwMCAAAFAQ",
     8,
     8,
     {{3, 5, 3},
      {0, 1, 1},
      {1, 0, 0},
      {7, 1, 1},
      {5, 0, 0},
      {1, 7, 0},
      {5, 7, 0},
      {7, 5, 1},
      {6, 3, 1},
      {4, 5, 3},
      {1, 4, 3},
      {3, 2, 0},
      {0, 5, 1}}},
};

TEST(DefaultEntriesTest, EnvironmentsDecodeAndReencode) {
    // A version-0 record with the name "yellow", size 0 by 0 and no bars. Reading it fills in that
    // scheme's geometry, which then serves as the reference without its numbers being repeated
    // here.
    const auto yellow =
        VuntEnvironmentRigid::deserialize(RecordTestUtils::hex("00 06 79 65 6C 6C 6F 77 00 00 00"));
    for (const auto& entry : kEnvironments) {
        SCOPED_TRACE(entry.name);
        const auto container = VuntEnvironment::deserialize(Base64::decode(entry.text));
        EXPECT_EQ(container.kind, "Rigid");
        // Stops the test on empty data, where data[0] would be out of range.
        ASSERT_FALSE(container.data.empty());
        EXPECT_EQ(container.data[0], 0); // stored as rigid version 0

        // The reader starts at the version byte, so the version-0 read consumes the 00 itself, and
        // v0.serialize() writes it back.
        Serialization::Reader reader(container.data);
        const auto v0 = VuntEnvironmentRigidV0::deserialize(reader);
        EXPECT_EQ(reader.remaining(), 0u);
        EXPECT_EQ(v0.schemeName, "yellow");
        EXPECT_EQ(v0.size.x, entry.width);
        EXPECT_EQ(v0.size.y, entry.height);
        EXPECT_EQ(v0.bars, entry.bars);
        EXPECT_EQ(v0.serialize(), container.data);
        // Equal text also depends on encode adding no padding: the "Fenrik" container has 31
        // bytes, which give 42 characters with no "==" after them.
        EXPECT_EQ(Base64::encode(container.serialize()), entry.text);

        // The converted record carries the "yellow" geometry.
        const auto rigid = VuntEnvironmentRigid::deserialize(container.data);
        EXPECT_EQ(rigid.barLength, yellow.barLength);
        EXPECT_EQ(rigid.cellSize, yellow.cellSize);
        EXPECT_EQ(rigid.bars, entry.bars);
    }
}

struct DefaultPlacement {
    const char* name;
    VuntPlacement::Vector3 position;
    VuntPlacement::Vector3 rotation;
};

// Only the values are listed; the test makes the text from them.
const DefaultPlacement kPlacements[] = {
    {"Identity", {0, 0, 0}, {0, 0, 0}},
    {"OculusRiftUniversal", {0.0045f, -0.0365f, 0.0807f}, {0.165806f, 0, 1.570796f}},
    {"OculusGoUniversal", {0, -0.033f, 0.077f}, {0, 0, 1.570796f}},
    {"ViveProUniversal", {0, -0.005f, 0.0955f}, {0, 0, 0}},
    {"PicoGoblin2", {0.038f, -0.039f, 0.078f}, {0, 0, 3.141593f}},
    {"PicoGoblin2Universal", {-0.006f, -0.032f, 0.08f}, {0.048869f, 0, -1.570796f}},
    {"OculusRiftS", {0, -0.01f, 0.073f}, {0.08726646f, 0, 0}},
    {"OculusQuest", {0, -0.0365f, 0.0807f}, {0.16580628f, 0, -1.5707964f}},
};

TEST(DefaultEntriesTest, PlacementsDecodeAndReencode) {
    for (const auto& entry : kPlacements) {
        SCOPED_TRACE(entry.name);
        const std::string text = Base64::encode(VuntPlacement::serialize(entry.position, entry.rotation));
        // One version byte and six 4-byte floats are 25 bytes, and (4 * 25 + 2) / 3 is 34.
        EXPECT_EQ(text.size(), 34u);
        const auto placement = VuntPlacement::deserialize(Base64::decode(text));
        // Exact comparison is right here: a float is stored as its four bytes and never rounded
        // through decimal text.
        EXPECT_EQ(placement.position.x, entry.position.x);
        EXPECT_EQ(placement.position.y, entry.position.y);
        EXPECT_EQ(placement.position.z, entry.position.z);
        EXPECT_EQ(placement.rotation.x, entry.rotation.x);
        EXPECT_EQ(placement.rotation.y, entry.rotation.y);
        EXPECT_EQ(placement.rotation.z, entry.rotation.z);
        // Compares the bytes too, which float equality cannot do in full: 0 and -0 are equal as
        // floats but differ in the sign bit.
        EXPECT_EQ(Base64::encode(placement.serialize()), text);
    }
    // Two close but different floats stay apart through the record.
    EXPECT_NE(Base64::encode(VuntPlacement::serialize({}, {0.165806f, 0, 0})),
              Base64::encode(VuntPlacement::serialize({}, {0.16580628f, 0, 0})));
}

} // namespace
