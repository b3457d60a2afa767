#pragma once

#include "records/Serialization.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace OndrixService {

// The simulated tracker every quality estimate assumes: a camera at a fixed height above the
// marker plane, tilted down, seeing a marker only within the marker's view angle.
struct VuntSimulationSettings {
    // Length of the record: five little-endian binary32 floats, no version or tag.
    static constexpr std::size_t kRecordSize = 20;

    float sphereD = 0.1f;      // projection centre behind the camera, in unit-sphere radii
    float cameraHeight = 1.5f; // metres
    float cameraPitch = 25.0f; // degrees below the horizontal
    float upWeight = 0.001f;   // weight of the prior on the tracker's tilt
    float markerAngle = 60.0f; // degrees from the marker's upward normal

    Ondrix::Records::Serialization::Bytes serialize() const;
    // The one decoder of every settings setter: the first 20 bytes, extra bytes ignored; a
    // shorter record gives nothing, so the holder keeps its values.
    static std::optional<VuntSimulationSettings> deserialize(const uint8_t* data, std::size_t size);
    static std::optional<VuntSimulationSettings>
    deserialize(const Ondrix::Records::Serialization::Bytes& bytes) {
        return deserialize(bytes.data(), bytes.size());
    }

    bool operator==(const VuntSimulationSettings& o) const {
        return sphereD == o.sphereD && cameraHeight == o.cameraHeight && cameraPitch == o.cameraPitch &&
               upWeight == o.upWeight && markerAngle == o.markerAngle;
    }
};

} // namespace OndrixService
