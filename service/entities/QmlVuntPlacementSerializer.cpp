/*
 * Converts the placement record between its bytes and a map of two vectors. toMap and fromMap
 * treat position and rotation alike and pass the numbers on as they are, so any change of unit is
 * up to the caller.
 */
#include "entities/QmlVuntPlacementSerializer.h"

#include "records/VuntPlacement.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

using namespace Ondrix::Records;

namespace OndrixService {
namespace {

QVariantMap toMap(const VuntPlacement::Vector3& v) {
    return QVariantMap{{QStringLiteral("x"), v.x}, {QStringLiteral("y"), v.y}, {QStringLiteral("z"), v.z}};
}

// A missing or non-numeric component becomes 0: {"x": 1} gives (1, 0, 0). A missing vector arrives
// as an empty map and gives (0, 0, 0).
VuntPlacement::Vector3 fromMap(const QVariantMap& map) {
    VuntPlacement::Vector3 v;
    v.x = map.value(QStringLiteral("x")).toFloat();
    v.y = map.value(QStringLiteral("y")).toFloat();
    v.z = map.value(QStringLiteral("z")).toFloat();
    return v;
}

} // namespace

QmlVuntPlacementSerializer::QmlVuntPlacementSerializer(QObject* parent) : QObject(parent) {}

QVariant QmlVuntPlacementSerializer::deserialize(QByteArray internalData) {
    // An unreadable block gives a map without "position" and "rotation", which a caller can tell
    // from a placement at the origin.
    return guardQmlCall("QmlVuntPlacementSerializer::deserialize", QVariant(QVariantMap()), [&] {
        const auto record = VuntPlacement::deserialize(toRecordBytes(internalData));
        return QVariant(QVariantMap{
            {QStringLiteral("position"), toMap(record.position)},
            {QStringLiteral("rotation"), toMap(record.rotation)},
        });
    });
}

QByteArray QmlVuntPlacementSerializer::serialize(QVariantMap value) {
    return guardQmlCall("QmlVuntPlacementSerializer::serialize", QByteArray(), [&] {
        return toQByteArray(
            VuntPlacement::serialize(fromMap(value.value(QStringLiteral("position")).toMap()),
                                     fromMap(value.value(QStringLiteral("rotation")).toMap())));
    });
}

} // namespace OndrixService
