/*
 * Converts the flexible environment record between its bytes and a QML map of two numbers. Both
 * directions run inside guardQmlCall, so a block that cannot be read is logged and gives an empty
 * map instead of an exception in QML.
 */
#include "entities/QmlVuntEnvironmentFlexibleSerializer.h"

#include "records/VuntEnvironmentFlexible.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

using namespace Ondrix::Records;
using OndrixService::guardQmlCall;
using OndrixService::toQByteArray;
using OndrixService::toRecordBytes;

QmlVuntEnvironmentFlexibleSerializer::QmlVuntEnvironmentFlexibleSerializer(QObject* parent)
    : QObject(parent) {}

QVariantMap QmlVuntEnvironmentFlexibleSerializer::deserialize(QByteArray data) {
    return guardQmlCall("QmlVuntEnvironmentFlexibleSerializer::deserialize", QVariantMap(), [&] {
        const auto record = VuntEnvironmentFlexible::deserialize(toRecordBytes(data));
        return QVariantMap{
            {QStringLiteral("barLength"), record.barLength},
            {QStringLiteral("barProportion"), record.barProportion},
        };
    });
}

QByteArray QmlVuntEnvironmentFlexibleSerializer::serialize(QVariantMap value) {
    return guardQmlCall("QmlVuntEnvironmentFlexibleSerializer::serialize", QByteArray(), [&] {
        VuntEnvironmentFlexible record;
        // A missing key, or a value that is no number, is written as 0 and not reported. An empty
        // map therefore still gives a full record, with both fields 0.
        record.barLength = value.value(QStringLiteral("barLength")).toFloat();
        record.barProportion = value.value(QStringLiteral("barProportion")).toFloat();
        return toQByteArray(record.serialize());
    });
}
