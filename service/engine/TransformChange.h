#pragma once

#include <cstdint>

namespace OndrixQt3DEngine {

// Which world values of a transform changed; observers keep the bits they have not applied yet.
enum TransformChange : uint32_t {
    RotationChanged = 1,
    PositionChanged = 2,
    ScaleChanged = 4,
    AllChanged = RotationChanged | PositionChanged | ScaleChanged,
};

} // namespace OndrixQt3DEngine
