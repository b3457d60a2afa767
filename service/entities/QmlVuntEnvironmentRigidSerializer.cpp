/*
 * Gives QML the rigid environment record as a map, and the built-in schemes as names and geometry.
 * Records cross through VuntEnvironmentRigidVariant, which maps the fields, and
 * VuntEnvironmentRigid, which reads and writes the bytes. The object holds no state, so its
 * methods can be called in any order. deserialize does not judge whether a record can be drawn; a
 * page passes its result to isDrawable for that.
 */
#include "entities/QmlVuntEnvironmentRigidSerializer.h"

#include "entities/VuntEnvironmentRigidVariant.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntEnvironmentRigidScheme.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

using namespace Ondrix::Records;

namespace OndrixService {

QmlVuntEnvironmentRigidSerializer::QmlVuntEnvironmentRigidSerializer(QObject* parent) : QObject(parent) {}

int QmlVuntEnvironmentRigidSerializer::maxFieldSide() const {
    // isDrawable tests against the same constant, so the limit the pages offer and the one they
    // accept stay equal.
    return VuntEnvironmentRigid::kMaxFieldSide;
}

QStringList QmlVuntEnvironmentRigidSerializer::getSchemesNames() {
    return guardQmlCall("QmlVuntEnvironmentRigidSerializer::getSchemesNames", QStringList(), [] {
        QStringList names;
        // The names keep the order of the table, and each can be passed to getScheme as it is.
        for (const auto& scheme : VuntEnvironmentRigidScheme::table()) {
            names.append(QString::fromStdString(scheme.name));
        }
        return names;
    });
}

QVariantMap QmlVuntEnvironmentRigidSerializer::getScheme(QString schemeName) {
    return guardQmlCall("QmlVuntEnvironmentRigidSerializer::getScheme", QVariantMap(), [&] {
        const auto scheme = VuntEnvironmentRigidScheme::find(schemeName.toStdString());
        // An unknown name is an ordinary answer here and is not logged, unlike an exception caught
        // by the guard.
        if (!scheme) {
            return QVariantMap();
        }
        return QVariantMap{
            {QStringLiteral("name"), QString::fromStdString(scheme->name)},
            {QStringLiteral("barLength"), scheme->barLength},
            {QStringLiteral("barSlope"), scheme->barSlope},
            {QStringLiteral("barProportion"), scheme->barProportion},
            {QStringLiteral("cellSize"), scheme->cellSize},
            {QStringLiteral("barOffset"), QVariantMap{{QStringLiteral("x"), scheme->barOffset.x},
                                                      {QStringLiteral("y"), scheme->barOffset.y}}},
        };
    });
}

QVariant QmlVuntEnvironmentRigidSerializer::deserialize(QByteArray internalData) {
    // The fallback wraps an empty map, so QML gets an object without keys and not an undefined
    // value.
    return guardQmlCall("QmlVuntEnvironmentRigidSerializer::deserialize", QVariant(QVariantMap()), [&] {
        return QVariant(VuntEnvironmentRigidVariant::toVariantMap(
            VuntEnvironmentRigid::deserialize(toRecordBytes(internalData))));
    });
}

QByteArray QmlVuntEnvironmentRigidSerializer::serialize(QVariantMap value) {
    return guardQmlCall("QmlVuntEnvironmentRigidSerializer::serialize", QByteArray(), [&] {
        return toQByteArray(VuntEnvironmentRigidVariant::fromVariantMap(value).serialize());
    });
}

QByteArray QmlVuntEnvironmentRigidSerializer::serializeFromScheme(QVariantMap value) {
    return guardQmlCall("QmlVuntEnvironmentRigidSerializer::serializeFromScheme", QByteArray(), [&] {
        // Through a version-0 record, whose conversion takes the geometry from the scheme
        // table.
        const auto v0 = VuntEnvironmentRigidVariant::fromVariantMapV0(value);
        // Writing the version-0 record and reading it back is what runs the conversion; using v0
        // directly would skip the scheme's geometry.
        auto record = VuntEnvironmentRigid::deserialize(v0.serialize());
        // Ceiling and height are set on the converted record, after the scheme has been applied. A
        // key missing from the map gives false or 0.
        record.ceiling = value.value(QStringLiteral("ceiling")).toBool();
        record.height = value.value(QStringLiteral("height")).toFloat();
        return toQByteArray(record.serialize());
    });
}

bool QmlVuntEnvironmentRigidSerializer::isDrawable(QVariant record) {
    return guardQmlCall("QmlVuntEnvironmentRigidSerializer::isDrawable", false, [&] {
        const QVariantMap map = record.toMap();
        const QString schemeName = map.value(QStringLiteral("schemeName")).toString();
        // The scheme must be one the table knows, since a page gets the geometry for a name from
        // getScheme.
        if (schemeName.isEmpty() || !VuntEnvironmentRigidScheme::find(schemeName.toStdString())) {
            return false;
        }
        // A missing side, or one that is no number, is refused like a side of 0.
        const QVariantMap size = map.value(QStringLiteral("size")).toMap();
        bool xIsNumber = false;
        bool yIsNumber = false;
        const double x = size.value(QStringLiteral("x")).toDouble(&xIsNumber);
        const double y = size.value(QStringLiteral("y")).toDouble(&yIsNumber);
        // Both limits are included. NaN fails both comparisons and is refused as well.
        const auto inRange = [](double side) {
            return side >= 1 && side <= VuntEnvironmentRigid::kMaxFieldSide;
        };
        if (!xIsNumber || !yIsNumber || !inRange(x) || !inRange(y)) {
            return false;
        }
        // The product is taken in double, so it cannot overflow an integer. A field of 3 by 4
        // takes up to 12 bars and is refused with 13; a map without "bars" counts as having none.
        return map.value(QStringLiteral("bars")).toList().size() <= x * y;
    });
}

} // namespace OndrixService
