#include "EnvironmentQtTestSupport.h"

#include "environment/EnvironmentQmlTypes.h"
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntEnvironmentRigidScheme.h"
#include "shell/RecordBytes.h"

#include <QMetaType>

#include <cstdint>

using namespace Ondrix::Records;

namespace EnvironmentQtTest {

void registerTypes() {
    qRegisterMetaType<int32_t>("int32_t");
    qRegisterMetaType<uint32_t>("uint32_t");
    qRegisterMetaType<uint8_t>("uint8_t");
    qRegisterMetaType<quint64>("size_t");
    OndrixService::registerEnvironmentRigidEditorTypes("OndrixService");
}

QByteArray fenrikX4Record() {
    const auto container = VuntEnvironment::deserialize(
        Base64::decode("AAVSaWdpZDIABnllbGxvdwgIDQMFAwABAQEAAAcBAQUAAAEHAAUHAAcFAQYDAQQFAwEEAwMCAAAFAQ"));
    return OndrixService::toQByteArray(container.data);
}

QByteArray rigidRecord(const std::string& scheme, uint64_t width, uint64_t height,
                       const std::vector<RigidBar>& bars, bool ceiling, float markersHeight) {
    VuntEnvironmentRigid record;
    record.schemeName = scheme;
    record.size = {width, height};
    if (const auto builtIn = VuntEnvironmentRigidScheme::find(scheme)) {
        record.barLength = builtIn->barLength;
        record.barProportion = builtIn->barProportion;
        record.barSlope = builtIn->barSlope;
        record.barOffset = {builtIn->barOffset.x, builtIn->barOffset.y};
        record.cellSize = builtIn->cellSize;
    }
    record.ceiling = ceiling;
    record.height = markersHeight;
    record.fromRigidBars(bars);
    return OndrixService::toQByteArray(record.serialize());
}

} // namespace EnvironmentQtTest
