/*
 * Turns a layout scheme's bar dimensions into the bar's points in all four rotations and locates
 * the cell's centre in the frame of the unturned bar.
 */
#include "environment/core/BarGeometry.h"

#include <cmath>

namespace OndrixService {

Point2f originInSegmentFrame(Point2f a, Point2f b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    // For a = (-1, -1) and b = (1, -1), length2 is 4 and the result is (0.5, 0.5): halfway along,
    // and 1 to the left over a length of 2.
    return {-(a.x * dx + a.y * dy) / length2, (dy * a.x - dx * a.y) / length2};
}

BarGeometry makeBarGeometry(float barLength, float barProportion, float barSlope, Point2f barOffset) {
    BarGeometry geometry;
    const float half = barLength * 0.5f;
    const float along[3] = {-half, (2 * barProportion - 1) * half, half};
    const float c = std::cos(barSlope);
    const float s = std::sin(barSlope);
    for (int k = 0; k < 3; ++k) {
        const Point2f p{along[k] * c + barOffset.x, along[k] * s + barOffset.y};
        // The offset is already part of p, so the quarter turns below carry it round with the bar.
        geometry.points[0][k] = p;
        geometry.points[1][k] = {-p.y, p.x};
        geometry.points[2][k] = {-p.x, -p.y};
        geometry.points[3][k] = {p.y, -p.x};
    }
    geometry.originInBarFrame = originInSegmentFrame(geometry.points[0][0], geometry.points[0][2]);
    geometry.axis = {c, s, -s, c};
    return geometry;
}

} // namespace OndrixService
