#pragma once

#include "environment/core/Float4x2dArray.h"
#include "records/RigidBar.h"

namespace OndrixService {

// A quality measure of a rigid field. Concrete metrics are owned and destroyed through their
// own types, hence no virtual destructor.
class VuntEnvironmentRigidAbstractMetric {
public:
    // Recomputes everything from the field.
    virtual void evaluate() = 0;
    virtual double getQuality() const = 0;
    // The quality the field would have with the bar added; nothing changes.
    virtual double estimateWithBar(const Ondrix::Records::RigidBar& bar) const = 0;
    // Per cell and looking direction, in 0..1; a new map owned by the caller.
    virtual Float4x2dArray getVisibilityMap() const = 0;

protected:
    VuntEnvironmentRigidAbstractMetric() = default;
    VuntEnvironmentRigidAbstractMetric(const VuntEnvironmentRigidAbstractMetric&) = default;
    VuntEnvironmentRigidAbstractMetric& operator=(const VuntEnvironmentRigidAbstractMetric&) = default;
    ~VuntEnvironmentRigidAbstractMetric() = default;
};

} // namespace OndrixService
