#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

namespace OndrixService {

// The placement record for QML: {"position": {"x", "y", "z"}, "rotation": {"x", "y", "z"}},
// metres and radians.
class QmlVuntPlacementSerializer : public QObject {
    Q_OBJECT
public:
    explicit QmlVuntPlacementSerializer(QObject* parent = nullptr);

    // The empty map when the block is not a readable placement record.
    Q_INVOKABLE QVariant deserialize(QByteArray internalData);
    Q_INVOKABLE QByteArray serialize(QVariantMap value);
};

} // namespace OndrixService
