/*
 * Checks the serializers QML uses to turn maps into record bytes and back, against fixed byte
 * vectors and the record classes themselves. Maps with missing keys serialize as zero or empty
 * values, while malformed bytes give an empty result and one logged line. The rigid serializer
 * does more: it converts version 0 records on reading, fills in geometry from a named scheme and
 * decides whether a record can be drawn. Value types inside the maps are checked too, since a map
 * read from one record is passed back to serialize and has to yield the same bytes.
 */
#include "entities/QmlVuntEnvironmentFlexibleSerializer.h"
#include "entities/QmlVuntEnvironmentRigidSerializer.h"
#include "entities/QmlVuntEnvironmentSerializer.h"
#include "entities/QmlVuntPlacementSerializer.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntEnvironmentRigidScheme.h"
#include "shell/RecordBytes.h"
#include "support/QtLogCapture.h"
#include "support/RecordTestUtils.h"

#include <QMetaType>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>

using namespace Ondrix::Records;
using namespace OndrixService;
using RecordTestUtils::hex;
using RecordTestUtils::toHex;

namespace {

// Comparing hex text instead of raw arrays makes a failed check show the differing bytes readably.
std::string hexOf(const QByteArray& bytes) {
    return toHex(toRecordBytes(bytes));
}
QByteArray bytesOf(const char* text) {
    return toQByteArray(hex(text));
}

// The same yellow record in both versions, with one bar at (1, 2) and properties 1. Version 0
// carries no bar geometry or cell size; the version 1 form holds the values that conversion takes
// from the scheme, such as the bar length 1.0728674.
const char* const kYellowV0 = "00 06 79 65 6C 6C 6F 77 04 04 01 01 02 01";
const char* const kYellowV1 =
    "01 06 79 65 6C 6C 6F 77 04 04 B8 53 89 3F DC 46 A0 3E AF 8E 63 BD 9A 99 99 3E 00 00 "
    "00 00 00 00 00 00 00 9A 99 19 3F 01 01 02 01";

// A container is a version byte, then the kind and the data, each preceded by its length. An empty
// map therefore gives three zero bytes: version 0, no kind and no data.
TEST(QmlVuntEnvironmentSerializerTest, Vectors) {
    QmlVuntEnvironmentSerializer serializer;
    EXPECT_EQ(hexOf(serializer.serialize({{"kind", "Rigid"}, {"data", QByteArray()}})),
              "00 05 52 69 67 69 64 00");
    EXPECT_EQ(hexOf(serializer.serialize({})), "00 00 00");

    const QVariantMap map = serializer.deserialize(bytesOf("00 04 51 75 61 64 02 AA BB")).toMap();
    EXPECT_EQ(map.value("kind").toString(), "Quad");
    // The data must come back as a byte array, not as text, so that bytes such as AA BB survive
    // when the map is serialized again.
    EXPECT_EQ(map.value("data").userType(), QMetaType::QByteArray);
    EXPECT_EQ(hexOf(map.value("data").toByteArray()), "AA BB");
    EXPECT_EQ(serializer.serialize(map), bytesOf("00 04 51 75 61 64 02 AA BB"));
}

TEST(QmlVuntEnvironmentSerializerTest, UnicodeKindIsUtf8) {
    QmlVuntEnvironmentSerializer serializer;
    const QByteArray bytes = serializer.serialize({{"kind", QString::fromUtf8("\xC3\xA9")}});
    // The length counts UTF-8 bytes, not characters: the single letter here takes two bytes, so
    // its length byte is 02.
    EXPECT_EQ(hexOf(bytes), "00 02 C3 A9 00");
    EXPECT_EQ(serializer.deserialize(bytes).toMap().value("kind").toString(), QString::fromUtf8("\xC3\xA9"));
}

// A failure inside an invokable is logged and gives the empty value; it never leaves the method.
TEST(QmlSerializersTest, FailuresAreCaughtAndLogged) {
    QmlVuntEnvironmentSerializer environment;
    QmlVuntEnvironmentFlexibleSerializer flexible;
    QmlVuntEnvironmentRigidSerializer rigid;
    QmlVuntPlacementSerializer placement;
    // Each call is wrapped in a function so that it runs inside the log capture and the no-throw
    // check of the loop, not while the table is built.
    const struct {
        const char* what;
        std::function<QVariant()> call;
        const char* log;
    } cases[] = {
        {"container version 1", [&] { return environment.deserialize(bytesOf("01 00 00")); },
         "exception in QmlVuntEnvironmentSerializer::deserialize: need VersionConverter implementation"},
        {"container cut", [&] { return environment.deserialize(bytesOf("00 05 52")); },
         "exception in QmlVuntEnvironmentSerializer::deserialize: Malformed record"},
        {"flexible short", [&] { return QVariant(flexible.deserialize(bytesOf("00 00 C0 3F 00"))); },
         "exception in QmlVuntEnvironmentFlexibleSerializer::deserialize: Malformed record"},
        {"rigid version 2", [&] { return rigid.deserialize(bytesOf("02")); },
         "exception in QmlVuntEnvironmentRigidSerializer::deserialize: need VersionConverter implementation"},
        {"rigid huge bar count",
         [&] { return rigid.deserialize(bytesOf("00 00 00 00 FF FF FF FF FF FF FF FF FF 01")); },
         "exception in QmlVuntEnvironmentRigidSerializer::deserialize: Malformed record"},
        {"placement version 1",
         [&] { return placement.deserialize(toQByteArray(std::vector<uint8_t>(25, 1))); },
         "exception in QmlVuntPlacementSerializer::deserialize: need VersionConverter implementation"},
        {"placement short", [&] { return placement.deserialize(bytesOf("00 00 00")); },
         "exception in QmlVuntPlacementSerializer::deserialize: Malformed record"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the line expected below cannot come from an earlier one.
        const auto capture = TestSupport::captureQtMessages();
        QVariant result;
        ASSERT_NO_THROW(result = c.call()) << c.what;
        // An invalid QVariant also converts to an empty map, so this one check fits the methods
        // that return a QVariant and the one that returns a map.
        EXPECT_TRUE(result.toMap().isEmpty()) << c.what;
        EXPECT_EQ(TestSupport::qtLines(capture), QStringList{QString::fromLatin1(c.log)}) << c.what;
    }
}

// The record is two little-endian floats without a version byte, 8 bytes in all. QML numbers
// arrive as doubles and are narrowed, so 1.5 becomes 00 00 C0 3F and 0.33 must read back equal to
// 0.33f.
TEST(QmlVuntEnvironmentFlexibleSerializerTest, Vectors) {
    QmlVuntEnvironmentFlexibleSerializer serializer;
    const QByteArray bytes = serializer.serialize({{"barLength", 1.5}, {"barProportion", 0.33}});
    ASSERT_EQ(bytes.size(), 8);
    EXPECT_EQ(hexOf(bytes.left(4)), "00 00 C0 3F");
    const QVariantMap map = serializer.deserialize(bytes);
    EXPECT_EQ(map.value("barLength").userType(), QMetaType::Float);
    EXPECT_EQ(map.value("barLength").toFloat(), 1.5f);
    EXPECT_EQ(map.value("barProportion").toFloat(), 0.33f);
    EXPECT_EQ(serializer.serialize({}), QByteArray(8, '\0'));
}

TEST(QmlVuntEnvironmentRigidSerializerTest, Schemes) {
    QmlVuntEnvironmentRigidSerializer serializer;
    // The order of the names is part of the check, not just which names there are.
    EXPECT_EQ(serializer.getSchemesNames(),
              (QStringList{"puzzle", "puzzle58", "yellow", "ceiling", "custom2x", "custom3x"}));
    // Scheme names are matched with their case, and an unknown name gives an empty map instead of
    // an error.
    EXPECT_TRUE(serializer.getScheme("Yellow").isEmpty());
    const QVariantMap yellow = serializer.getScheme("yellow");
    EXPECT_EQ(yellow.value("name").toString(), "yellow");
    EXPECT_EQ(yellow.value("barLength").toFloat(), 1.0728674f);
    EXPECT_EQ(yellow.value("barSlope").toFloat(), -0.055555996f);
    EXPECT_EQ(yellow.value("barOffset").toMap(), (QVariantMap{{"x", 0.3f}, {"y", 0.0f}}));
    EXPECT_FALSE(yellow.contains("footprint"));
}

// The map a page receives has the current layout even when the bytes are version 0: cellSize is
// 0.6 although the old record does not store it.
TEST(QmlVuntEnvironmentRigidSerializerTest, DeserializeConvertsVersion0) {
    QmlVuntEnvironmentRigidSerializer serializer;
    const QVariantMap map = serializer.deserialize(bytesOf(kYellowV0)).toMap();
    EXPECT_EQ(map.value("schemeName").toString(), "yellow");
    // Sides are 64-bit in the record, so the map holds them as unsigned 64-bit numbers and a large
    // side is not cut off before it is checked.
    EXPECT_EQ(map.value("size").toMap().value("x").userType(), QMetaType::ULongLong);
    EXPECT_EQ(map.value("size").toMap().value("y").toULongLong(), 4u);
    EXPECT_EQ(map.value("cellSize").toFloat(), 0.6f);
    EXPECT_EQ(map.value("ceiling").userType(), QMetaType::Bool);
    const QVariantList bars = map.value("bars").toList();
    ASSERT_EQ(bars.size(), 1);
    const QVariantMap bar = bars[0].toMap();
    EXPECT_EQ(bar.value("_position").toMap().value("x").toULongLong(), 1u);
    EXPECT_EQ(bar.value("_position").toMap().value("y").toULongLong(), 2u);
    EXPECT_EQ(bar.value("_properties").userType(), QMetaType::UChar);
    EXPECT_EQ(bar.value("_properties").toUInt(), 1u);

    // Serializing writes version 1 whatever version the map was read from, so reading and saving
    // an old record upgrades it.
    EXPECT_EQ(hexOf(serializer.serialize(map)), kYellowV1);
}

TEST(QmlVuntEnvironmentRigidSerializerTest, SerializeMaps) {
    QmlVuntEnvironmentRigidSerializer serializer;
    const QByteArray empty = serializer.serialize({});
    // The 34 bytes are the version, an empty name's length, two sides of one byte each, seven
    // floats (28 bytes), the ceiling flag and a bar count of zero. Larger sides or bar counts take
    // more bytes.
    ASSERT_EQ(empty.size(), 34);
    EXPECT_EQ(empty, QByteArray(1, '\1') + QByteArray(33, '\0'));

    // Bars that are not maps become bars at (0, 0) with properties 0.
    const QVariantMap bar{{"_position", QVariantMap{{"x", 3}, {"y", 200}}}, {"_properties", 6}};
    // An unusable list item is kept as a zero bar instead of being dropped, so the bar after it
    // stays at index 1.
    const QVariantMap map{{"bars", QVariantList{QVariant(7), bar}}};
    const auto record = VuntEnvironmentRigid::deserialize(toRecordBytes(serializer.serialize(map)));
    ASSERT_EQ(record.bars.size(), 2u);
    EXPECT_EQ(record.bars[0], (VuntEnvironmentRigidBar{0, 0, 0}));
    EXPECT_EQ(record.bars[1], (VuntEnvironmentRigidBar{3, 200, 6}));
}

// Name, size, ceiling and height come from the map, but bar geometry and cell size come from the
// scheme. The 9.0 values are there to be ignored: if either reached the record, the comparison
// with the scheme would fail.
TEST(QmlVuntEnvironmentRigidSerializerTest, SerializeFromScheme) {
    QmlVuntEnvironmentRigidSerializer serializer;
    const QByteArray bytes = serializer.serializeFromScheme({{"schemeName", "puzzle"},
                                                             {"size", QVariantMap{{"x", 5}, {"y", 5}}},
                                                             {"ceiling", true},
                                                             {"height", 2.5},
                                                             {"barLength", 9.0},
                                                             {"cellSize", 9.0}});
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes[0], '\1');
    const auto record = VuntEnvironmentRigid::deserialize(toRecordBytes(bytes));
    // The expected geometry is read from the scheme itself, so adjusting its numbers does not
    // require a change here.
    const auto puzzle = *VuntEnvironmentRigidScheme::find("puzzle");
    EXPECT_EQ(record.schemeName, "puzzle");
    EXPECT_EQ(record.size.x, 5u);
    EXPECT_EQ(record.size.y, 5u);
    EXPECT_EQ(record.barLength, puzzle.barLength);
    EXPECT_EQ(record.barProportion, puzzle.barProportion);
    EXPECT_EQ(record.barSlope, puzzle.barSlope);
    EXPECT_EQ(record.barOffset.x, puzzle.barOffset.x);
    EXPECT_EQ(record.cellSize, puzzle.cellSize);
    EXPECT_TRUE(record.ceiling);
    EXPECT_EQ(record.height, 2.5f);
    EXPECT_TRUE(record.bars.empty());
}

// The pages draw a rigid record only within these bounds; the records come from the same
// deserialize the pages call, except where a map shows a key the format always has missing.
TEST(QmlVuntEnvironmentRigidSerializerTest, IsDrawable) {
    QmlVuntEnvironmentRigidSerializer serializer;
    EXPECT_EQ(serializer.maxFieldSide(), 100);
    // Builds a record with the given sides and number of zero bars, then serializes and reads it
    // back, so isDrawable sees the value types a page would get. Oversized sides and unknown
    // schemes pass this trip, which leaves refusing them to isDrawable.
    const auto record = [&](uint64_t x, uint64_t y, std::size_t bars, const char* scheme) {
        VuntEnvironmentRigid rigid;
        rigid.schemeName = scheme;
        rigid.size = {x, y};
        rigid.bars.resize(bars);
        return serializer.deserialize(toQByteArray(rigid.serialize()));
    };
    // Serialized records always contain a size, so this case can only be made by removing the key
    // from a finished map.
    QVariantMap sizeless = record(3, 4, 0, "yellow").toMap();
    sizeless.remove("size");
    QVariantMap textSides = record(3, 4, 0, "yellow").toMap();
    // The text "3" can be converted to a number but "four" cannot, so it is the second side that
    // makes the record undrawable.
    textSides["size"] = QVariantMap{{"x", "3"}, {"y", "four"}};
    // A record is drawable when both sides are from 1 to 100, there are no more bars than cells
    // and the scheme name is known exactly. A 2x2 field has 4 cells and accepts 4 bars, while a
    // 1x1 field with 2 bars is refused. Values that are not maps are answered with false, so a
    // page can pass on a failed read directly.
    const struct {
        const char* what;
        QVariant record;
        bool drawable;
    } cases[] = {
        {"3x4 with a bar", record(3, 4, 1, "yellow"), true},
        {"1x1", record(1, 1, 0, "puzzle"), true},
        {"100x1", record(100, 1, 0, "yellow"), true},
        {"100x100", record(100, 100, 0, "ceiling"), true},
        {"as many bars as cells", record(2, 2, 4, "yellow"), true},
        {"side of 0", record(0, 4, 0, "yellow"), false},
        {"101x4", record(101, 4, 0, "yellow"), false},
        {"4x101", record(4, 101, 0, "yellow"), false},
        {"a side of 2^40", record(uint64_t(1) << 40, 1, 0, "yellow"), false},
        {"more bars than cells", record(1, 1, 2, "yellow"), false},
        {"unknown scheme", record(3, 4, 0, "no such scheme"), false},
        {"scheme in other case", record(3, 4, 0, "Yellow"), false},
        {"empty scheme name", record(3, 4, 0, ""), false},
        {"no size", sizeless, false},
        {"a side that is no number", textSides, false},
        {"unreadable record", serializer.deserialize(bytesOf("02")), false},
        {"no map", QVariant(5), false},
        {"nothing", QVariant(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serializer.isDrawable(c.record), c.drawable) << c.what;
    }
}

// A placement is a version byte followed by three position floats and three rotation floats. With
// only x set to 1.5, its four bytes follow the version and the other five floats give the 20 zero
// bytes.
TEST(QmlVuntPlacementSerializerTest, Vectors) {
    QmlVuntPlacementSerializer serializer;
    EXPECT_EQ(serializer.serialize({}), QByteArray(25, '\0'));
    const QByteArray positionX = serializer.serialize({{"position", QVariantMap{{"x", 1.5}}}});
    EXPECT_EQ(positionX, bytesOf("00 00 00 C0 3F") + QByteArray(20, '\0'));

    const QVariantMap map = serializer.deserialize(positionX).toMap();
    // Keeping the value a float in the map avoids a detour through another number type, so writing
    // it back gives the same four bytes.
    EXPECT_EQ(map.value("position").toMap().value("x").userType(), QMetaType::Float);
    EXPECT_EQ(map.value("position").toMap().value("x").toFloat(), 1.5f);
    EXPECT_EQ(map.value("rotation").toMap().value("z").toFloat(), 0.0f);

    const QByteArray record =
        toQByteArray(hex("00 1F 85 EB 3C 00 00 80 BF 0A D7 A3 3D DB 0F C9 3F 00 00 00 00 DB 0F "
                         "49 C0"));
    // Byte equality is stricter than comparing the numbers within a tolerance: a rounding step on
    // the way through the map would show here.
    EXPECT_EQ(serializer.serialize(serializer.deserialize(record).toMap()), record);
}

} // namespace
