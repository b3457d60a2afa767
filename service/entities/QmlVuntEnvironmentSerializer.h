#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

namespace OndrixService {

// The environment container record for QML: {"kind": text, "data": bytes}.
class QmlVuntEnvironmentSerializer : public QObject {
    Q_OBJECT
public:
    explicit QmlVuntEnvironmentSerializer(QObject* parent = nullptr);

    // The map of the container; the empty map when the block is not a readable container.
    Q_INVOKABLE QVariant deserialize(QByteArray data);
    Q_INVOKABLE QByteArray serialize(QVariantMap value);
};

} // namespace OndrixService
