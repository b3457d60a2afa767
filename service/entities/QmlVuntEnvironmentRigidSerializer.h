#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace OndrixService {

// The rigid environment record and the built-in layout schemes for QML.
class QmlVuntEnvironmentRigidSerializer : public QObject {
    Q_OBJECT
    // The longest side, in cells, that the pages offer, draw or take from a link.
    Q_PROPERTY(int maxFieldSide READ maxFieldSide CONSTANT)
public:
    explicit QmlVuntEnvironmentRigidSerializer(QObject* parent = nullptr);

    int maxFieldSide() const;

    Q_INVOKABLE QStringList getSchemesNames();
    // {"name", "barLength", "barSlope", "barProportion", "cellSize", "barOffset": {"x", "y"}};
    // the empty map for a name that matches no scheme exactly.
    Q_INVOKABLE QVariantMap getScheme(QString schemeName);
    // The record's map (a version-0 record comes back converted); the empty map when the block
    // is not a readable rigid record.
    Q_INVOKABLE QVariant deserialize(QByteArray internalData);
    Q_INVOKABLE QByteArray serialize(QVariantMap value);
    // A new record from "schemeName", "size" and "bars", with the geometry of the named scheme,
    // and "ceiling" and "height" from the map.
    Q_INVOKABLE QByteArray serializeFromScheme(QVariantMap value);
    // Whether a record's map (as deserialize gives it) is one the pages can draw: a known
    // scheme, each side 1 to maxFieldSide cells, and no more bars than cells. Records from links
    // or other programs may claim anything; drawing a huge one would build an object per cell
    // and per bar.
    Q_INVOKABLE bool isDrawable(QVariant record);
};

} // namespace OndrixService
