#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariantMap>

// The flexible environment record for QML: {"barLength": float, "barProportion": float}.
class QmlVuntEnvironmentFlexibleSerializer : public QObject {
    Q_OBJECT
public:
    explicit QmlVuntEnvironmentFlexibleSerializer(QObject* parent = nullptr);

    // The empty map when the block is shorter than the record.
    Q_INVOKABLE QVariantMap deserialize(QByteArray data);
    Q_INVOKABLE QByteArray serialize(QVariantMap value);
};
