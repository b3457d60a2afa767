/*
 * Computes the weight as a product of four sigmoids, so each condition fades in smoothly and a
 * single failed one pulls the whole weight towards 0. makeVisibilityKernelGrid tabulates valueAt
 * once, and sampleVisibilityKernel then reads the table without computing any exponentials.
 */
#include "environment/core/VisibilityKernel.h"

#include <cmath>

namespace OndrixService {

namespace {

constexpr float kDegree = 0.017453292f;
constexpr float kOutsideValue = 0.001f;

} // namespace

float kernelSigmoid(float z) {
    const float e = std::exp(-z);
    return static_cast<float>(1.0 / (static_cast<double>(e) + 1.0));
}

Quaternion cameraOrientation(const VuntSimulationSettings& settings) {
    const float half = settings.cameraPitch * kDegree * 0.5f;
    // A quaternion takes half the rotation angle, hence the halved pitch here and a quarter of pi
    // below for the 90 degree turn that brings the camera's z axis onto grid x.
    const Quaternion pitch{std::sin(half), 0, 0, std::cos(half)};
    const float quarter = 0.7853982f;
    const Quaternion turn{0, std::sin(quarter), 0, std::cos(quarter)};
    return turn * pitch;
}

// Keeps a pointer to the settings, which must outlive the kernel.
VisibilityKernel::VisibilityKernel(const VuntSimulationSettings& s, float step)
    : inverseOrientation(cameraOrientation(s).inverse()), cosMarkerAngle(std::cos(s.markerAngle * kDegree)),
      cellSize(step), settings(&s) {}

float VisibilityKernel::valueAt(int32_t ix, int32_t iy) const {
    const float x = static_cast<float>(ix) * cellSize;
    const float y = static_cast<float>(iy) * cellSize;
    const float h = settings->cameraHeight;

    // Seen within the marker's view angle.
    const float d = std::sqrt(h * h + x * x + y * y);
    // h / d is the cosine of the angle from the vertical. At the limit the factor is 0.5; with a
    // cosine of 0.9 against a limit of 0.5 it is sigmoid(8), about 0.9997.
    const float t1 = kernelSigmoid(20.0f * (h / d - cosMarkerAngle));

    const std::array<float, 3> sight = inverseOrientation.rotate({x, -h, y});
    const float n = std::sqrt(sight[0] * sight[0] + sight[1] * sight[1] + sight[2] * sight[2]);
    if (n < 0.001f) {
        return kOutsideValue;
    }
    // Within the field of view, judged from a centre displaced behind the camera.
    const float zz = sight[2] / n + settings->sphereD;
    const float m = std::sqrt((sight[0] / n) * (sight[0] / n) + (sight[1] / n) * (sight[1] / n) + zz * zz);
    // A positive sphereD widens the view: at 90 degrees off the axis, 0 gives a factor of 0.5,
    // while 0.5 gives zz / m = 0.447 and a factor of about 0.99.
    const float t2 = kernelSigmoid(10.0f * zz / m);

    // Not right below the camera.
    const float r = std::sqrt(x * x + y * y);
    const float t3 = kernelSigmoid(10.0f * (r - 0.2f));

    // Not behind it.
    const float xr = x - 0.2f;
    const float yr = y - 0.0f;
    const float k = std::sqrt(xr * xr + yr * yr);
    // The inner term is the cosine to the backward direction, seen from x = 0.2: straight ahead
    // gives sigmoid(7.5), about 0.999, straight behind sigmoid(-2.5), about 0.08.
    const float t4 = kernelSigmoid(5.0f * (0.5f - ((xr / k) * -1.0f + (yr / k) * 0.0f)));

    const float value = t1 * t2 * t3 * t4;
    // At exactly (0.2, 0) k is 0 and the division gives NaN, which would otherwise spread into
    // sums over the grid.
    return std::isfinite(value) ? value : 0.0f;
}

Array2d<float> makeVisibilityKernelGrid(const VuntSimulationSettings& settings, float cellSize,
                                        std::pair<int32_t, int32_t> halfExtents) {
    const int32_t w = halfExtents.first;
    const int32_t h = halfExtents.second;
    Array2d<float> grid(IntRect{-w, -h, w, h});
    const VisibilityKernel kernel(settings, cellSize);
    for (int32_t y = -h; y <= h; ++y) {
        for (int32_t x = -w; x <= w; ++x) {
            grid(x, y) = kernel.valueAt(x, y);
        }
    }
    return grid;
}

float sampleVisibilityKernel(const Array2d<float>& grid, float cellSize, float px, float py) {
    const float ix = std::round(px / cellSize);
    const float iy = std::round(py / cellSize);
    const IntRect& r = grid.rect();
    // Written as a negated test so that NaN also counts as outside, and done before the casts,
    // which are undefined for values out of range.
    if (!(ix >= static_cast<float>(r.x1) && ix <= static_cast<float>(r.x2) &&
          iy >= static_cast<float>(r.y1) && iy <= static_cast<float>(r.y2))) {
        return kOutsideValue;
    }
    return grid(static_cast<int64_t>(ix), static_cast<int64_t>(iy));
}

} // namespace OndrixService
