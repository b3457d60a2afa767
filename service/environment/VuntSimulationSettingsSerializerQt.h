#pragma once

#include "environment/core/VuntSimulationSettings.h"

#include <QByteArray>
#include <QObject>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The simulation settings record for QML: its 20 bytes to and from a map of five floats.
class VuntSimulationSettingsSerializerQt : public QObject {
    Q_OBJECT

public:
    explicit VuntSimulationSettingsSerializerQt(QObject* parent = nullptr);

    static QVariantMap toVariantMap(const OndrixService::VuntSimulationSettings& settings);
    // Missing or unconvertible entries become 0.
    static OndrixService::VuntSimulationSettings fromVariantMap(const QVariantMap& map);

public slots:
    QByteArray serialize(QVariantMap value);
    // The map of the first 20 bytes; a shorter record gives the empty map.
    QVariant deserialize(QByteArray data);
};

namespace OndrixService {

// How every settings setter of the editor models reads its value: the first 20 bytes as the
// record; a shorter value is logged under `who` and gives nothing, so the holder keeps its
// settings.
std::optional<VuntSimulationSettings> readSimulationSettings(const QVariant& value, const char* who);
QVariant simulationSettingsVariant(const VuntSimulationSettings& settings);

} // namespace OndrixService
