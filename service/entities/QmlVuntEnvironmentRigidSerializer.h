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
public:
    explicit QmlVuntEnvironmentRigidSerializer(QObject* parent = nullptr);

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
};

} // namespace OndrixService
