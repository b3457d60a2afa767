#pragma once

#include "records/Serialization.h"

namespace Ondrix::Records {

// The flexible environment (kinds "Single", "Corner", "Quad", "Garland"): 8 bytes, no version.
struct VuntEnvironmentFlexible {
    static constexpr std::size_t kSize = 8;

    float barLength = 0;
    float barProportion = 0;

    Serialization::Bytes serialize() const;
    static VuntEnvironmentFlexible deserialize(Serialization::Reader& reader);
    static VuntEnvironmentFlexible deserialize(const Serialization::Bytes& block);
};

} // namespace Ondrix::Records
