/*
 * Packs the five tracker settings into a fixed 20-byte record and reads them back; nothing in the
 * record names a field, so both methods must go through the fields in the same order.
 */
#include "environment/core/VuntSimulationSettings.h"

using namespace Ondrix::Records;

namespace OndrixService {

Serialization::Bytes VuntSimulationSettings::serialize() const {
    Serialization::Bytes out;
    out.reserve(kRecordSize);
    Serialization::writeFloat(out, sphereD);
    Serialization::writeFloat(out, cameraHeight);
    Serialization::writeFloat(out, cameraPitch);
    Serialization::writeFloat(out, upWeight);
    Serialization::writeFloat(out, markerAngle);
    return out;
}

std::optional<VuntSimulationSettings> VuntSimulationSettings::deserialize(const uint8_t* data,
                                                                          std::size_t size) {
    if (data == nullptr || size < kRecordSize) {
        return std::nullopt;
    }
    // The reader is given exactly 20 bytes, which the five 4-byte reads below use up, so none of
    // them can run past the checked length.
    Serialization::Reader reader(data, kRecordSize);
    VuntSimulationSettings settings;
    settings.sphereD = reader.readFloat();
    settings.cameraHeight = reader.readFloat();
    settings.cameraPitch = reader.readFloat();
    settings.upWeight = reader.readFloat();
    settings.markerAngle = reader.readFloat();
    return settings;
}

} // namespace OndrixService
