#pragma once

#include <cstdint>

namespace Ondrix::Records {

// One bar on a rigid field: the cell of its centre and its property byte
// (bits 0-1 rotation in quarter turns, bits 2-3 lock kind, bits 4-7 zero).
struct RigidBar {
    int32_t x = 0;
    int32_t y = 0;
    uint8_t properties = 0;

    bool operator==(const RigidBar& other) const {
        return x == other.x && y == other.y && properties == other.properties;
    }
    bool operator!=(const RigidBar& other) const { return !(*this == other); }
};

} // namespace Ondrix::Records
