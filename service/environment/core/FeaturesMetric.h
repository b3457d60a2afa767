#pragma once

#include "environment/core/FeatureRegistry.h"
#include "environment/core/FeatureTally.h"
#include "environment/core/Float4x2dArray.h"
#include "environment/core/VuntEnvironmentRigidAbstractMetric.h"
#include "environment/core/VuntEnvironmentRigidField.h"
#include "environment/core/VuntSimulationSettings.h"

#include <array>
#include <optional>
#include <vector>

namespace Ondrix::Records {
struct VuntEnvironmentRigidScheme;
} // namespace Ondrix::Records

namespace OndrixService {

// How well trackers anywhere on the field see features (unique small bar groups): per cell and
// looking direction the summed visibility of the features near it, squashed into 0..1 and
// averaged over the cells.
class FeaturesMetric : public VuntEnvironmentRigidAbstractMetric {
public:
    static constexpr int kReach = 5;

    // The visibility of one bar per offset and rotation for a tracker looking along +x; built
    // once per scheme and settings and shared read-only.
    struct Cache {
        Cache(const Ondrix::Records::VuntEnvironmentRigidScheme& scheme,
              const VuntSimulationSettings& settings);

        // Over (-5, -5, 5, 5); channel r for a bar of rotation r.
        Float4x2dArray visibility;

        // The same values as a tracker looking in direction d sees them: index
        // [d * 4 + bar rotation][(dy + 5) * 11 + dx + 5] for the bar's offset (dx, dy) from the
        // tracker's cell, already turned. One lookup per bar in the metric's innermost loop.
        static constexpr int kSide = 2 * kReach + 1;
        std::array<std::array<float, kSide * kSide>, 16> seen{};
    };

    // How the metric follows the field: only through evaluate (the optimisers, which measure
    // each layout once), or also bar by bar through addBar and removeBar (the editor), which
    // keeps a tally of every group instead of a registry.
    enum class Updates { Evaluate, BarByBar };

    // Both must outlive the metric (and its copies).
    FeaturesMetric(const VuntEnvironmentRigidField* field, const Cache* cache,
                   Updates updates = Updates::Evaluate);
    FeaturesMetric(const FeaturesMetric&) = default;
    FeaturesMetric(FeaturesMetric&&) = default;
    FeaturesMetric& operator=(const FeaturesMetric&) = default;
    FeaturesMetric& operator=(FeaturesMetric&&) = default;
    ~FeaturesMetric() = default;

    void evaluate() override;
    double getQuality() const override { return m_quality; }
    double estimateWithBar(const Ondrix::Records::RigidBar& bar) const override;
    Float4x2dArray getVisibilityMap() const override;

    // BarByBar only (std::logic_error otherwise): keep the metric in step with a bar the caller
    // has just added to the field, or is removing from it. Only the features the bar changes and
    // the cells they reach are recomputed.
    void addBar(const Ondrix::Records::RigidBar& bar);
    void removeBar(const Ondrix::Records::RigidBar& bar);
    // BarByBar only: the metric now measures `field`, which has the same rectangle and is
    // brought to the bars of the tally through addBar and removeBar (or evaluate).
    void setField(const VuntEnvironmentRigidField* field);

    // BarByBar: the cells whose visibility changed since the last call (all of them after
    // construction or evaluate); empty when none did.
    IntRect takeChangedArea();

    std::vector<std::vector<Ondrix::Records::RigidBar>> getFeatures() const;
    // Adds (or with `negate` subtracts) one feature's visibility to a map over the field.
    void addFeatureVisibility(const std::vector<Ondrix::Records::RigidBar>& feature, Float4x2dArray& target,
                              bool negate) const;

    const Float4x2dArray& visibility() const { return m_visibility; }

    // atan(5 v) / (pi / 2) in single precision.
    static float squash(float value);
    // Mean over the cells of the squashed channels' sum.
    static double qualityOf(const Float4x2dArray& map);

private:
    // The cells a set of features reaches: their windows' bounding rectangle, and which of its
    // cells lie in a window.
    struct Reach {
        IntRect bounds;
        Array2d<uint8_t> inside;
    };

    void accumulate();
    void findChanges(const Ondrix::Records::RigidBar& bar, FeatureSet& added, FeatureSet& removed) const;
    FeatureTally& tally();
    // Applies a change of the tally to the features, the visibility and the quality.
    void apply(const FeatureSet& gained, const FeatureSet& lost);
    void countReach(const std::vector<Ondrix::Records::RigidBar>& feature, int change);
    IntRect windowOf(const std::vector<Ondrix::Records::RigidBar>& feature) const;
    Reach reachOf(const FeatureSet& a, const FeatureSet& b) const;
    static double squashedSum(const Float4x2dArray& map, const Reach& reach);
    double meanOver(double squashedSum) const;

    Float4x2dArray m_visibility;
    const Cache* m_cache;
    const VuntEnvironmentRigidField* m_field;
    // One of the two, as the metric was made.
    std::optional<FeatureRegistry> m_registry;
    std::optional<FeatureTally> m_tally;
    // BarByBar: per cell, the features whose window holds it. A cell that none reaches any more
    // is set to 0 exactly, rather than to what adding and taking away the same floats leaves.
    Array2d<uint32_t> m_reachingFeatures;
    IntRect m_changedArea;
    // The squashed channels summed over the field, and its mean.
    double m_squashedSum = 0;
    double m_quality = 0;
    FeatureSet m_features;
};

} // namespace OndrixService
