/*
 * Converts the simulation settings between their byte record, the struct and a map for QML. One
 * table pairs each key with its struct member, and both map directions loop over it, so a key
 * cannot be written under one name and read under another. The record functions at the end are
 * shared with the setters and getters that carry the settings as a QVariant.
 */
#include "environment/VuntSimulationSettingsSerializerQt.h"

#include "shell/Logging.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

#include <QDebug>

#include <array>
#include <utility>

using OndrixService::VuntSimulationSettings;

namespace {

using Field = float VuntSimulationSettings::*;

// The map's keys, in record order.
const std::array<std::pair<const char*, Field>, 5> kFields{{
    {"sphereD", &VuntSimulationSettings::sphereD},
    {"cameraHeight", &VuntSimulationSettings::cameraHeight},
    {"cameraPitch", &VuntSimulationSettings::cameraPitch},
    {"upWeight", &VuntSimulationSettings::upWeight},
    {"markerAngle", &VuntSimulationSettings::markerAngle},
}};

float toFloat(const QVariant& value) {
    // A float is returned as it is. Other types go through Qt's conversion: a double is narrowed,
    // the string "0.5" gives 0.5, and "abc" fails and gives 0.
    if (static_cast<QMetaType::Type>(value.type()) == QMetaType::Float) {
        return value.value<float>();
    }
    bool ok = false;
    const float converted = value.toFloat(&ok);
    return ok ? converted : 0.0f;
}

} // namespace

VuntSimulationSettingsSerializerQt::VuntSimulationSettingsSerializerQt(QObject* parent) : QObject(parent) {}

QVariantMap VuntSimulationSettingsSerializerQt::toVariantMap(const VuntSimulationSettings& settings) {
    QVariantMap map;
    for (const auto& [key, field] : kFields) {
        // Stored as a float, not widened to double, so toFloat later returns exactly the same
        // value.
        map.insert(QString::fromLatin1(key), QVariant::fromValue<float>(settings.*field));
    }
    return map;
}

VuntSimulationSettings VuntSimulationSettingsSerializerQt::fromVariantMap(const QVariantMap& map) {
    VuntSimulationSettings settings;
    for (const auto& [key, field] : kFields) {
        // Each member in the table is overwritten, so a missing key gives 0 and not the struct's
        // default: the lookup yields an invalid variant, which toFloat cannot convert.
        settings.*field = toFloat(map.value(QString::fromLatin1(key)));
    }
    return settings;
}

QByteArray VuntSimulationSettingsSerializerQt::serialize(QVariantMap value) {
    return OndrixService::guardQmlCall("VuntSimulationSettingsSerializerQt::serialize", QByteArray(), [&] {
        return OndrixService::toQByteArray(fromVariantMap(value).serialize());
    });
}

QVariant VuntSimulationSettingsSerializerQt::deserialize(QByteArray data) {
    // The fallback is an empty map as well, so the page receives a map whether or not the record
    // could be read.
    return OndrixService::guardQmlCall(
        "VuntSimulationSettingsSerializerQt::deserialize", QVariant(QVariantMap()), [&] {
            const auto settings = OndrixService::readSimulationSettings(
                data, "VuntSimulationSettingsSerializerQt::deserialize");
            return QVariant(settings ? toVariantMap(*settings) : QVariantMap());
        });
}

namespace OndrixService {

std::optional<VuntSimulationSettings> readSimulationSettings(const QVariant& value, const char* who) {
    // A value that cannot be converted gives an empty array, which then fails as a record of 0
    // bytes. The local array also keeps the bytes alive while they are parsed.
    const QByteArray bytes = value.toByteArray();
    auto settings = VuntSimulationSettings::deserialize(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                        static_cast<std::size_t>(bytes.size()));
    if (!settings) {
        qCWarning(lcEnvironment).nospace()
            << who << ": a simulation settings record needs " << VuntSimulationSettings::kRecordSize
            << " bytes, got " << bytes.size() << "; the settings stay as they were";
    }
    return settings;
}

// The counterpart of readSimulationSettings: its bytes read back as the same record.
QVariant simulationSettingsVariant(const VuntSimulationSettings& settings) {
    return QVariant(toQByteArray(settings.serialize()));
}

} // namespace OndrixService
