/*
 * Adds, subtracts and compares two-component vectors, and fixes the int version as the service's
 * type for cells and offsets.
 */
#pragma once

#include <cstdint>

namespace OndrixMath {

// Declared without a body: only N = 2 is specialised below, so using another size fails to
// compile.
template <typename T, int N> struct vector;

// A grid cell or a cell offset.
template <typename T> struct vector<T, 2> {
    T x{};
    T y{};

    vector operator+(const vector& other) const { return {x + other.x, y + other.y}; }
    vector operator-(const vector& other) const { return {x - other.x, y - other.y}; }
    bool operator==(const vector& other) const { return x == other.x && y == other.y; }
    bool operator!=(const vector& other) const { return !(*this == other); }
};

} // namespace OndrixMath

namespace OndrixService {

using CellVector = OndrixMath::vector<int, 2>;

} // namespace OndrixService
