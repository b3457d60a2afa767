/*
 * Packs and unpacks the container that carries an environment's kind next to its data. The data
 * passes through as bytes and is not interpreted here, so the caller picks the serializer that
 * fits the kind.
 */
#include "entities/QmlVuntEnvironmentSerializer.h"

#include "records/VuntEnvironment.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

using namespace Ondrix::Records;

namespace OndrixService {

QmlVuntEnvironmentSerializer::QmlVuntEnvironmentSerializer(QObject* parent) : QObject(parent) {}

QVariant QmlVuntEnvironmentSerializer::deserialize(QByteArray data) {
    return guardQmlCall("QmlVuntEnvironmentSerializer::deserialize", QVariant(QVariantMap()), [&] {
        const auto record = VuntEnvironment::deserialize(toRecordBytes(data));
        return QVariant(QVariantMap{
            {QStringLiteral("kind"), QString::fromStdString(record.kind)},
            {QStringLiteral("data"), toQByteArray(record.data)},
        });
    });
}

QByteArray QmlVuntEnvironmentSerializer::serialize(QVariantMap value) {
    return guardQmlCall("QmlVuntEnvironmentSerializer::serialize", QByteArray(), [&] {
        VuntEnvironment record;
        // A missing kind becomes the empty text and missing data an empty block; neither is
        // reported, and the container is written all the same.
        record.kind = value.value(QStringLiteral("kind")).toString().toStdString();
        record.data = toRecordBytes(value.value(QStringLiteral("data")).toByteArray());
        return toQByteArray(record.serialize());
    });
}

} // namespace OndrixService
