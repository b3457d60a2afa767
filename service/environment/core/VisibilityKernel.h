#pragma once

#include "environment/core/Array2d.h"
#include "environment/core/Quaternion.h"
#include "environment/core/VuntSimulationSettings.h"

#include <utility>

namespace OndrixService {

// The camera looking along grid +x, tilted down by the settings' pitch, in the world frame
// whose x is grid x, z is grid y and y points up.
Quaternion cameraOrientation(const VuntSimulationSettings& settings);

// How well the simulated camera sees a marker lying at an offset from its foot point: a weight
// in 0..1 built from the marker's view angle, the field of view, and the suppression of
// markers right below and behind the camera.
struct VisibilityKernel {
    VisibilityKernel(const VuntSimulationSettings& settings, float cellSize);

    // The weight of a marker at (x, y) kernel steps from the foot point.
    float valueAt(int32_t x, int32_t y) const;

    Quaternion inverseOrientation;
    float cosMarkerAngle;
    float cellSize;
    const VuntSimulationSettings* settings;
};

// The kernel tabulated over (-w, -h, w, h) kernel steps; element (x, y) is the value at
// (x, y) times cellSize metres.
Array2d<float> makeVisibilityKernelGrid(const VuntSimulationSettings& settings, float cellSize,
                                        std::pair<int32_t, int32_t> halfExtents);

// A grid's value for a point in metres from the foot point, rounded to the nearest element;
// points beyond the grid read 0.001.
float sampleVisibilityKernel(const Array2d<float>& grid, float cellSize, float px, float py);

// 1 / (1 + e^-z), the exponential in single precision and the quotient in double.
float kernelSigmoid(float z);

} // namespace OndrixService
