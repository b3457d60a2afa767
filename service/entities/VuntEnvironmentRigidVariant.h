#pragma once

#include "records/VuntEnvironmentRigid.h"

#include <QVariantMap>

// The QML map of a rigid environment record. Kept beside the Qt serializers so that the record
// library itself stays free of Qt.
namespace OndrixService::VuntEnvironmentRigidVariant {

QVariantMap toVariantMap(const Ondrix::Records::VuntEnvironmentRigid& record);
// Each value through its QVariant conversion; a missing key or a value that does not convert
// gives the empty text, 0, false or no bars; a bar that is not a map is a bar at (0, 0).
Ondrix::Records::VuntEnvironmentRigid fromVariantMap(const QVariantMap& map);
// Only "schemeName", "size" and "bars", as a version-0 record carries them.
Ondrix::Records::VuntEnvironmentRigidV0 fromVariantMapV0(const QVariantMap& map);

} // namespace OndrixService::VuntEnvironmentRigidVariant
