#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Ondrix::Records {

// A built-in layout scheme: the bar geometry and cell size that a rigid environment carries,
// plus the two stencils the rigid editor uses to decide where bars may stand.
struct VuntEnvironmentRigidScheme {
    static constexpr int kFootprintRadius = 3;
    static constexpr int kFootprintSide = 2 * kFootprintRadius + 1;

    struct Offset {
        float x = 0;
        float y = 0;
    };

    std::string name;
    float barLength = 0;
    float barSlope = 0;
    float barProportion = 0;
    float cellSize = 0;
    Offset barOffset;
    // 7 x 7 cells around a rotation-0 bar centred on (0, 0), row by row from dy = +3 down to
    // dy = -3, each row from dx = -3 to +3. Bits 0-3: rotations refused there; bit 4: covered by
    // the bar; bit 5: end cell of the bar.
    std::array<int32_t, kFootprintSide * kFootprintSide> footprint{};
    // Element d: bits 0-3 are the rotations refused at distance d from the bottom edge.
    std::vector<int32_t> borderProfile;

    // The footprint value at offset (dx, dy), both within -3..+3.
    int32_t footprintAt(int dx, int dy) const {
        const int index = (kFootprintRadius - dy) * kFootprintSide + dx + kFootprintRadius;
        return footprint[static_cast<std::size_t>(index)];
    }

    // The six schemes, in their fixed order; built afresh on every call.
    static std::vector<VuntEnvironmentRigidScheme> table();
    // The scheme whose name equals the given one byte for byte (case matters).
    static std::optional<VuntEnvironmentRigidScheme> find(const std::string& name);
};

} // namespace Ondrix::Records
