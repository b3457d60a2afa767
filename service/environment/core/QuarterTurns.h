#pragma once

#include "environment/core/OndrixMath.h"

namespace OndrixService {

// The quarter-turn matrices (m00, m01, m10, m11) by index: a cell offset (dx, dy) becomes
// (m00 dx + m01 dy, m10 dx + m11 dy). Index (4 - d) & 3 turns an offset seen from a tracker
// looking in direction d into the frame of a tracker looking along +x.
inline constexpr int kQuarterTurns[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};

inline CellVector quarterTurn(int index, int dx, int dy) {
    const int* m = kQuarterTurns[index & 3];
    return {m[0] * dx + m[1] * dy, m[2] * dx + m[3] * dy};
}

} // namespace OndrixService
