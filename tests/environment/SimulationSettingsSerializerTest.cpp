// The simulation settings record as QML converts it, and the one reader of every settings
// setter.

#include "environment/VuntSimulationSettingsSerializerQt.h"

#include <QMetaType>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace OndrixService;

namespace {

// Two hex digits make one byte, so 40 digits give a 20-byte record.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Five little-endian 32-bit floats in the order of the table in DeserializeGivesFloats, for
// example 0000C03F at bytes 4 to 7 for a cameraHeight of 1.5. If the defaults change, both this
// text and that table must follow.
const char* const kDefaultBytes = "CDCCCC3D0000C03F0000C8416F12833A00007042";

} // namespace

TEST(SimulationSettingsSerializer, SerializeTable) {
    struct Case {
        const char* what;
        QVariantMap map;
        QByteArray bytes;
    };
    const QVariantMap defaults = VuntSimulationSettingsSerializerQt::toVariantMap(VuntSimulationSettings{});
    // Keys left out of a map are written as zero, so a row with one key also shows where its field
    // lies: 2 as a float is 0x40000000, which low byte first gives 00000040 at cameraHeight's
    // bytes 4 to 7.
    const Case cases[] = {
        {"the defaults", defaults, hex(kDefaultBytes)},
        {"empty map: twenty zero bytes", {}, QByteArray(20, 0)},
        {"an integer is converted", {{"cameraHeight", 2}}, hex("0000000000000040000000000000000000000000")},
        {"a double is converted", {{"sphereD", 0.5}}, hex("0000003F00000000000000000000000000000000")},
        {"text that is a number is converted",
         {{"markerAngle", QStringLiteral("60")}},
         hex("0000000000000000000000000000000000007042")},
        {"text that is not a number gives 0", {{"cameraPitch", QStringLiteral("steep")}}, QByteArray(20, 0)},
        {"other keys are ignored", {{"colour", 1.0f}}, QByteArray(20, 0)},
    };
    VuntSimulationSettingsSerializerQt serializer;
    for (const Case& c : cases) {
        // Compared as hex text so that a mismatch prints readable digits.
        EXPECT_EQ(serializer.serialize(c.map).toHex(), c.bytes.toHex()) << c.what;
    }
}

TEST(SimulationSettingsSerializer, DeserializeGivesFloats) {
    VuntSimulationSettingsSerializerQt serializer;
    const QVariantMap map = serializer.deserialize(hex(kDefaultBytes)).toMap();
    ASSERT_EQ(map.size(), 5);
    const std::pair<const char*, float> expected[] = {{"sphereD", 0.1f},
                                                      {"cameraHeight", 1.5f},
                                                      {"cameraPitch", 25.0f},
                                                      {"upWeight", 0.001f},
                                                      {"markerAngle", 60.0f}};
    for (const auto& [key, value] : expected) {
        const QVariant entry = map.value(QString::fromLatin1(key));
        // The value check alone would also pass for a stored double, since value<float>()
        // converts.
        EXPECT_EQ(static_cast<int>(entry.type()), static_cast<int>(QMetaType::Float)) << key;
        EXPECT_EQ(entry.value<float>(), value) << key;
    }
    // Bytes past the twentieth are ignored.
    EXPECT_EQ(serializer.deserialize(hex(kDefaultBytes) + "FFFF").toMap(), map);
}

TEST(SimulationSettingsSerializer, ShortRecordsGiveTheEmptyMap) {
    VuntSimulationSettingsSerializerQt serializer;
    // 19 bytes is one short of a record: the four floats that are whole must not come back as a
    // partial map.
    for (int length : {0, 3, 19}) {
        EXPECT_TRUE(serializer.deserialize(hex(kDefaultBytes).left(length)).toMap().isEmpty()) << length;
        EXPECT_FALSE(OndrixService::readSimulationSettings(hex(kDefaultBytes).left(length), "test"))
            << length;
    }
    const auto settings = OndrixService::readSimulationSettings(hex(kDefaultBytes), "test");
    // Must stop the test on failure, because the next lines dereference the result.
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings, VuntSimulationSettings{});
    EXPECT_EQ(OndrixService::simulationSettingsVariant(*settings).toByteArray(), hex(kDefaultBytes));
}
