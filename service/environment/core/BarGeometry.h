#pragma once

#include <array>

namespace OndrixService {

struct Point2f {
    float x = 0;
    float y = 0;
};

// The shape of one bar of a layout scheme, in the unit of the cell size: for each rotation the
// first end, the split point and the second end relative to the centre of the bar's cell.
struct BarGeometry {
    std::array<std::array<Point2f, 3>, 4> points{};
    // originInSegmentFrame of the rotation-0 ends.
    Point2f originInBarFrame;
    // cos, sin, -sin, cos of the bar's slope: its rotation-0 axis and normal.
    std::array<float, 4> axis{};
};

// For the segment a to b: (t, s), the origin's position along it as a fraction of its length
// and its signed distance from its line (positive on the left) over the length. A zero-length
// segment is the caller's concern.
Point2f originInSegmentFrame(Point2f a, Point2f b);

// From a scheme's bar length, split proportion, slope in radians and offset.
BarGeometry makeBarGeometry(float barLength, float barProportion, float barSlope, Point2f barOffset);

} // namespace OndrixService
