#pragma once

#include "records/RigidBar.h"
#include "records/Serialization.h"

#include <string>
#include <vector>

namespace Ondrix::Records {

// One bar of a rigid environment record: the cell of its centre (64-bit on the wire) and the
// property byte of RigidBar.
struct VuntEnvironmentRigidBar {
    // Smallest encoding: two one-byte varints and the property byte.
    static constexpr std::size_t kMinSize = 3;

    uint64_t x = 0;
    uint64_t y = 0;
    uint8_t properties = 0;

    bool operator==(const VuntEnvironmentRigidBar& other) const {
        return x == other.x && y == other.y && properties == other.properties;
    }
};

struct VuntEnvironmentRigidSize {
    uint64_t x = 0;
    uint64_t y = 0;
};

// A rigid environment: field size, bar geometry, ceiling flag, marker height, cell size and the
// bars. Versioned record, version 1; version 0 is read through VuntEnvironmentRigidV0.
struct VuntEnvironmentRigid {
    static constexpr uint64_t kVersion = 1;
    // The longest side, in cells, that the program edits or draws. The format allows more, but
    // records from links or other programs may claim anything, and the editor and the pictures
    // build an object per cell.
    static constexpr int kMaxFieldSide = 100;

    struct Offset {
        float x = 0;
        float y = 0;
    };

    std::string schemeName;
    VuntEnvironmentRigidSize size;
    float barLength = 0;
    float barProportion = 0;
    float barSlope = 0;
    Offset barOffset;
    bool ceiling = false;
    float height = 0;
    float cellSize = 0;
    std::vector<VuntEnvironmentRigidBar> bars;

    // Version varint, then the fields.
    Serialization::Bytes serialize() const;
    // The fields from schemeName to bars, without the version (the editor writes its own).
    void serializeFields(Serialization::Bytes& out) const;
    static VuntEnvironmentRigid deserializeFields(Serialization::Reader& reader);
    // Version 1 directly, version 0 converted; any other version fails.
    static VuntEnvironmentRigid deserialize(Serialization::Reader& reader);
    static VuntEnvironmentRigid deserialize(const Serialization::Bytes& block);

    // Record bars as field bars: the low 32 bits of each coordinate.
    std::vector<RigidBar> toRigidBars() const;
    // Field bars as record bars: coordinates sign-extended to 64 bits.
    void fromRigidBars(const std::vector<RigidBar>& rigidBars);
};

// The older rigid record: only a scheme name, the size and the bars.
struct VuntEnvironmentRigidV0 {
    static constexpr uint64_t kVersion = 0;

    std::string schemeName;
    VuntEnvironmentRigidSize size;
    std::vector<VuntEnvironmentRigidBar> bars;

    Serialization::Bytes serialize() const;
    static VuntEnvironmentRigidV0 deserializeFields(Serialization::Reader& reader);
    static VuntEnvironmentRigidV0 deserialize(Serialization::Reader& reader);
    // Takes the geometry from the scheme of the same name (all zero for an unknown name),
    // ceiling false, height 0.
    VuntEnvironmentRigid convert() const;
};

} // namespace Ondrix::Records
