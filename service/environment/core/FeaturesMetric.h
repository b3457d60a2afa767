#pragma once

#include "environment/core/FeatureRegistry.h"
#include "environment/core/Float4x2dArray.h"
#include "environment/core/VuntEnvironmentRigidAbstractMetric.h"
#include "environment/core/VuntEnvironmentRigidField.h"
#include "environment/core/VuntSimulationSettings.h"

#include <array>
#include <vector>

struct VuntEnvironmentRigidScheme;

// How well trackers anywhere on the field see features (unique small bar groups): per cell and
// looking direction the summed visibility of the features near it, squashed into 0..1 and
// averaged over the cells.
class FeaturesMetric : public VuntEnvironmentRigidAbstractMetric {
public:
    static constexpr int kReach = 5;

    // The visibility of one bar per offset and rotation for a tracker looking along +x; built
    // once per scheme and settings and shared read-only.
    struct Cache {
        Cache(const VuntEnvironmentRigidScheme& scheme, const VuntSimulationSettings& settings);

        // Over (-5, -5, 5, 5); channel r for a bar of rotation r.
        Float4x2dArray visibility;

        // The same values as a tracker looking in direction d sees them: index
        // [d * 4 + bar rotation][(dy + 5) * 11 + dx + 5] for the bar's offset (dx, dy) from the
        // tracker's cell, already turned. One lookup per bar in the metric's innermost loop.
        static constexpr int kSide = 2 * kReach + 1;
        std::array<std::array<float, kSide * kSide>, 16> seen{};
    };

    // Both must outlive the metric (and its copies).
    FeaturesMetric(const VuntEnvironmentRigidField* field, const Cache* cache);
    FeaturesMetric(const FeaturesMetric&) = default;
    FeaturesMetric(FeaturesMetric&&) = default;
    FeaturesMetric& operator=(const FeaturesMetric&) = default;
    FeaturesMetric& operator=(FeaturesMetric&&) = default;
    ~FeaturesMetric() = default;

    void evaluate() override;
    double getQuality() const override { return m_quality; }
    double estimateWithBar(const RigidBar& bar) const override;
    Float4x2dArray getVisibilityMap() const override;

    std::vector<std::vector<RigidBar>> getFeatures() const;
    // Adds (or with `negate` subtracts) one feature's visibility to a map over the field.
    void addFeatureVisibility(const std::vector<RigidBar>& feature, Float4x2dArray& target,
                              bool negate) const;

    const Float4x2dArray& visibility() const { return m_visibility; }
    const FeatureRegistry& registry() const { return m_registry; }

    // atan(5 v) / (pi / 2) in single precision.
    static float squash(float value);
    // Mean over the cells of the squashed channels' sum.
    static double qualityOf(const Float4x2dArray& map);

private:
    void accumulate();

    Float4x2dArray m_visibility;
    const Cache* m_cache;
    const VuntEnvironmentRigidField* m_field;
    FeatureRegistry m_registry;
    double m_quality = 0;
    FeatureSet m_features;
};
