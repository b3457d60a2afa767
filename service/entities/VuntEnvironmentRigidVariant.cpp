/*
 * Translates rigid environment records into the nested map QML works with, and back again. Both
 * directions spell out the same string keys, so a key changed on one side must change on the
 * other. Cell counts and bar positions travel as 64-bit integers, the measures as floats. The two
 * readers share readSize and readBars, so both record versions treat those parts alike.
 */
#include "entities/VuntEnvironmentRigidVariant.h"

#include <QVariantList>

using namespace Ondrix::Records;

namespace OndrixService::VuntEnvironmentRigidVariant {
namespace {

// Takes variants so that one helper serves integer pairs and float pairs, each keeping its own
// number type.
QVariantMap vector2(const QVariant& x, const QVariant& y) {
    return QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

// A missing "size" becomes an empty map, whose lookups then give 0 for both numbers.
VuntEnvironmentRigidSize readSize(const QVariantMap& map) {
    const QVariantMap size = map.value(QStringLiteral("size")).toMap();
    return {size.value(QStringLiteral("x")).toULongLong(), size.value(QStringLiteral("y")).toULongLong()};
}

std::vector<VuntEnvironmentRigidBar> readBars(const QVariantMap& map) {
    const QVariantList list = map.value(QStringLiteral("bars")).toList();
    std::vector<VuntEnvironmentRigidBar> bars;
    bars.reserve(static_cast<std::size_t>(list.size()));
    // Each list item yields one bar, even an item that is no map, so the count and order of the
    // bars match the list.
    for (const QVariant& item : list) {
        const QVariantMap bar = item.toMap();
        const QVariantMap position = bar.value(QStringLiteral("_position")).toMap();
        // The properties keep only their low eight bits: 3 stays 3, while 259 also becomes 3.
        bars.push_back({position.value(QStringLiteral("x")).toULongLong(),
                        position.value(QStringLiteral("y")).toULongLong(),
                        static_cast<uint8_t>(bar.value(QStringLiteral("_properties")).toUInt())});
    }
    return bars;
}

} // namespace

QVariantMap toVariantMap(const VuntEnvironmentRigid& record) {
    QVariantList bars;
    bars.reserve(static_cast<int>(record.bars.size()));
    for (const auto& bar : record.bars) {
        // The explicit types decide what the variants hold; passed plainly, the uint8_t would be
        // stored as an int.
        bars.append(QVariantMap{
            {QStringLiteral("_position"),
             vector2(QVariant::fromValue<quint64>(bar.x), QVariant::fromValue<quint64>(bar.y))},
            {QStringLiteral("_properties"), QVariant::fromValue<uint8_t>(bar.properties)},
        });
    }
    return QVariantMap{
        {QStringLiteral("schemeName"), QString::fromStdString(record.schemeName)},
        {QStringLiteral("size"),
         vector2(QVariant::fromValue<quint64>(record.size.x), QVariant::fromValue<quint64>(record.size.y))},
        {QStringLiteral("barLength"), record.barLength},
        {QStringLiteral("barProportion"), record.barProportion},
        {QStringLiteral("barSlope"), record.barSlope},
        {QStringLiteral("barOffset"), vector2(record.barOffset.x, record.barOffset.y)},
        {QStringLiteral("ceiling"), record.ceiling},
        {QStringLiteral("height"), record.height},
        {QStringLiteral("cellSize"), record.cellSize},
        {QStringLiteral("bars"), bars},
    };
}

VuntEnvironmentRigid fromVariantMap(const QVariantMap& map) {
    VuntEnvironmentRigid record;
    // Both string conversions use UTF-8, matching toVariantMap, so a name outside ASCII comes back
    // unchanged.
    record.schemeName = map.value(QStringLiteral("schemeName")).toString().toStdString();
    record.size = readSize(map);
    // JavaScript numbers are doubles, so the value is rounded to the nearest float here.
    record.barLength = map.value(QStringLiteral("barLength")).toFloat();
    record.barProportion = map.value(QStringLiteral("barProportion")).toFloat();
    record.barSlope = map.value(QStringLiteral("barSlope")).toFloat();
    const QVariantMap offset = map.value(QStringLiteral("barOffset")).toMap();
    record.barOffset.x = offset.value(QStringLiteral("x")).toFloat();
    record.barOffset.y = offset.value(QStringLiteral("y")).toFloat();
    record.ceiling = map.value(QStringLiteral("ceiling")).toBool();
    record.height = map.value(QStringLiteral("height")).toFloat();
    record.cellSize = map.value(QStringLiteral("cellSize")).toFloat();
    record.bars = readBars(map);
    return record;
}

// Accepts a full map from toVariantMap as well; "barLength", "ceiling" and the other later keys
// are simply not looked up.
VuntEnvironmentRigidV0 fromVariantMapV0(const QVariantMap& map) {
    VuntEnvironmentRigidV0 record;
    record.schemeName = map.value(QStringLiteral("schemeName")).toString().toStdString();
    record.size = readSize(map);
    record.bars = readBars(map);
    return record;
}

} // namespace OndrixService::VuntEnvironmentRigidVariant
