#pragma once

#include "environment/core/Array2d.h"
#include "environment/core/FeatureRegistry.h"
#include "environment/core/VuntEnvironmentRigidField.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace OndrixService {

// Every group of a field (at most 4 bars within a 5 x 5 window) counted by its arrangement, kept
// in step with the field bar by bar. It finds the same features as a FeatureRegistry built over
// the same bars, but a bar added or removed costs only the groups it is part of, where the
// registry is built again from the whole field. The tally keeps its own copy of the bars (cell
// and rotation), so it never reads the field after construction.
class FeatureTally final : public FeatureRegistry::Arrangements {
public:
    explicit FeatureTally(const VuntEnvironmentRigidField& field);

    // Counts the groups the bar forms with the bars around it. `gained` receives the features
    // that appear and `lost` those that stop being features (made ambiguous, or gone), each net
    // of the other. The cell must lie in the field and hold no bar yet (std::invalid_argument).
    void addBar(const Ondrix::Records::RigidBar& bar, FeatureSet& gained, FeatureSet& lost);
    // The same for the bar standing on the bar's cell (its own rotation counts); a cell without
    // one fails with std::invalid_argument.
    void removeBar(const Ondrix::Records::RigidBar& bar, FeatureSet& gained, FeatureSet& lost);
    // As FeatureRegistry::findChangesWithBar over the tallied bars.
    void findChangesWithBar(
        const Ondrix::Records::RigidBar& bar, FeatureSet& added, FeatureSet& removed,
        FeatureRegistry::SubsetSearch search = FeatureRegistry::SubsetSearch::Polynomial) const;
    // The groups whose arrangement occurs once; bars carry their cell and rotation only.
    FeatureSet validFeatures() const;

    int occurrences(const FeatureRegistry::Codes& codes) const override;
    std::vector<Ondrix::Records::RigidBar> feature(const FeatureRegistry::Codes& codes) const override;

    const IntRect& rect() const { return m_rect; }
    std::size_t arrangementsCount() const { return m_arrangements.size(); }

private:
    static constexpr int8_t kNoBar = -1;
    static constexpr int kReach = FeatureRegistry::kWindow - 1;

    // All groups of one arrangement: how many, and the sums of their bars' cells and rotations
    // (bars sorted, slot by slot). While exactly one group is left the sums are that group.
    struct Arrangement {
        uint32_t count = 0;
        uint32_t size = 0;
        std::array<int64_t, 3 * FeatureRegistry::kMaxBars> sums{};
    };

    // The bars within reach of `bar` (one on its own cell included), column by column, rows
    // ascending; with `laterOnly` only those after it in that order.
    std::vector<Ondrix::Records::RigidBar> around(const Ondrix::Records::RigidBar& bar, bool laterOnly) const;
    // Counts (change +1) or uncounts (-1) every group of `bar` with at most 3 of `others`.
    void countGroups(const Ondrix::Records::RigidBar& bar,
                     const std::vector<Ondrix::Records::RigidBar>& others, int change, FeatureSet* gained,
                     FeatureSet* lost);
    void count(std::vector<Ondrix::Records::RigidBar> group, int change, FeatureSet* gained,
               FeatureSet* lost);
    static uint64_t keyOf(const FeatureRegistry::Codes& codes);
    static std::vector<Ondrix::Records::RigidBar> groupOf(const Arrangement& arrangement);
    int8_t& cell(const Ondrix::Records::RigidBar& bar);

    IntRect m_rect;
    Array2d<int8_t> m_rotations;
    std::unordered_map<uint64_t, Arrangement> m_arrangements;
};

} // namespace OndrixService
