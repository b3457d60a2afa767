#pragma once

#include "environment/core/Array2d.h"

namespace OndrixService {

// Four channels per cell: x, y, z, w (also r, g, b, a, and rotations 0..3 of a map by
// direction).
struct Float4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    // Channel 0..3 without branching: the metrics index channels in their innermost loops.
    float& operator[](int channel) { return this->*kChannels[channel & 3]; }
    float operator[](int channel) const { return this->*kChannels[channel & 3]; }
    static constexpr float Float4::*kChannels[4] = {&Float4::x, &Float4::y, &Float4::z, &Float4::w};

    bool operator==(const Float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// A per-cell map, normally over the field's rectangle.
using Float4x2dArray = Array2d<Float4>;

} // namespace OndrixService
