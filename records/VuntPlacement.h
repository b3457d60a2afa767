#pragma once

#include "records/Serialization.h"

namespace Ondrix::Records {

// The pose of the tracker on a headset: position in metres, rotation in radians (as stored;
// the record itself does not convert). Versioned record, version 0, 25 bytes.
struct VuntPlacement {
    static constexpr uint64_t kVersion = 0;
    static constexpr std::size_t kSize = 25;

    struct Vector3 {
        float x = 0;
        float y = 0;
        float z = 0;
    };

    Vector3 position;
    Vector3 rotation;

    Serialization::Bytes serialize() const;
    static Serialization::Bytes serialize(const Vector3& position, const Vector3& rotation);
    static VuntPlacement deserialize(Serialization::Reader& reader);
    static VuntPlacement deserialize(const Serialization::Bytes& block);
};

} // namespace Ondrix::Records
