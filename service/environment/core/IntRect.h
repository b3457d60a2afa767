#pragma once

#include <algorithm>
#include <cstdint>

namespace OndrixService {

// An inclusive rectangle of cells; (0, 0, -1, -1) is the empty one.
struct IntRect {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = -1;
    int32_t y2 = -1;

    bool isEmpty() const { return x1 > x2 || y1 > y2; }
    bool contains(int64_t x, int64_t y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    // Widths and heights in 64 bits: a rectangle over the whole int32 range must not overflow.
    int64_t width() const { return static_cast<int64_t>(x2) - x1 + 1; }
    int64_t height() const { return static_cast<int64_t>(y2) - y1 + 1; }
    IntRect intersected(const IntRect& other) const {
        return {std::max(x1, other.x1), std::max(y1, other.y1), std::min(x2, other.x2),
                std::min(y2, other.y2)};
    }
    IntRect shifted(int32_t dx, int32_t dy) const { return {x1 + dx, y1 + dy, x2 + dx, y2 + dy}; }
    // The smallest rectangle holding both; an empty one adds nothing.
    IntRect united(const IntRect& other) const {
        if (other.isEmpty()) {
            return *this;
        }
        if (isEmpty()) {
            return other;
        }
        return {std::min(x1, other.x1), std::min(y1, other.y1), std::max(x2, other.x2),
                std::max(y2, other.y2)};
    }

    bool operator==(const IntRect& other) const {
        return x1 == other.x1 && y1 == other.y1 && x2 == other.x2 && y2 == other.y2;
    }
    bool operator!=(const IntRect& other) const { return !(*this == other); }
};

} // namespace OndrixService
