#pragma once

#include "environment/core/BarColumnIndex.h"
#include "environment/core/VuntEnvironmentRigidField.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

namespace OndrixService {

// Bars ordered by x, then y, then rotation; bar lists lexicographically.
struct FeatureLess {
    bool operator()(const Ondrix::Records::RigidBar& a, const Ondrix::Records::RigidBar& b) const;
    bool operator()(const std::vector<Ondrix::Records::RigidBar>& a,
                    const std::vector<Ondrix::Records::RigidBar>& b) const;
};
using FeatureSet = std::set<std::vector<Ondrix::Records::RigidBar>, FeatureLess>;

// The features of a field: groups of at most 4 bars within a 5 x 5 window whose arrangement
// (relative cells and rotations) occurs exactly once in the field up to translation and quarter
// turns, and does not map onto itself under a quarter, half or three-quarter turn.
class FeatureRegistry {
public:
    static constexpr int kMaxBars = 4;
    static constexpr int kWindow = 5;

    struct PatternRef {
        int64_t patternIndex = 0;
        int32_t rotation = 0;
    };

    using Check = std::function<bool(const std::vector<Ondrix::Records::RigidBar>&)>;
    enum class SubsetSearch { Polynomial, Literal };
    using Codes = std::array<uint64_t, 4>;

    // What an estimate asks of the arrangements already on a field.
    class Arrangements {
    public:
        // How often the arrangement of these codes (its code turned by 0..3 quarter turns)
        // stands on the field as a counted group: 0 never (or it maps onto itself under a turn),
        // 1 once (a feature), 2 for more than once.
        virtual int occurrences(const Codes& codes) const = 0;
        // The one group of an arrangement that occurs once.
        virtual std::vector<Ondrix::Records::RigidBar> feature(const Codes& codes) const = 0;

    protected:
        ~Arrangements() = default;
    };

    // Registers every group of the field; the field must not change while the registry is used.
    explicit FeatureRegistry(const VuntEnvironmentRigidField* field);

    void registerPattern(std::vector<Ondrix::Records::RigidBar> bars);
    // The features `bar` would add, and the registered ones it would make ambiguous.
    void findChangesWithBar(const Ondrix::Records::RigidBar& bar, FeatureSet& added, FeatureSet& removed,
                            SubsetSearch search = SubsetSearch::Polynomial) const;

    // The arrangement code of at most 4 bars fitting a 5 x 5 window, turned by q quarter turns.
    static uint64_t patternCode(const std::vector<Ondrix::Records::RigidBar>& bars, int q);
    // The codes turned by 0..3 quarter turns.
    static Codes patternCodes(const std::vector<Ondrix::Records::RigidBar>& bars);
    // Two equal codes: the arrangement maps onto itself under a turn and is never a feature.
    static bool isSymmetric(const Codes& codes);
    // At most 4 bars spanning fewer than 5 cells in both directions.
    static bool fitsWindow(const std::vector<Ondrix::Records::RigidBar>& bars);
    // The features that `bar` would add among the bars `around` it (those within 4 cells, column
    // by column, rows ascending), and the features of `known` it would make ambiguous.
    static void findChanges(const Ondrix::Records::RigidBar& bar,
                            const std::vector<Ondrix::Records::RigidBar>& around, const Arrangements& known,
                            FeatureSet& added, FeatureSet& removed, SubsetSearch search);
    // Offers `check` the subsets of at most 4 of the groups' bars that hold a bar of every
    // required group, largest first as a breadth-first search from the whole set would; a check
    // answering false closes that subset and all of its subsets. Polynomial in the bar count.
    static void searchSubsets(const std::vector<std::vector<Ondrix::Records::RigidBar>>& groups,
                              const std::vector<bool>& required, const Check& check);
    // The same search done literally over every subset mask: exponential, at most 63 bars (more
    // throw std::length_error). For tests and benchmarks only.
    static void searchSubsetsLiteral(const std::vector<std::vector<Ondrix::Records::RigidBar>>& groups,
                                     const std::vector<bool>& required, const Check& check);

    const std::vector<std::vector<Ondrix::Records::RigidBar>>& patterns() const { return m_patterns; }
    // The non-empty patterns.
    FeatureSet validFeatures() const;
    const VuntEnvironmentRigidField* field() const { return m_field; }

private:
    void sweep();

    const VuntEnvironmentRigidField* m_field;
    BarColumnIndex m_barIndex;
    std::vector<std::vector<Ondrix::Records::RigidBar>> m_patterns;
    std::unordered_map<uint64_t, PatternRef> m_codes;
};

} // namespace OndrixService
