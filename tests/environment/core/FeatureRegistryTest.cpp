/*
 * Checks which groups of bars the registry reports as features and how that set changes when one
 * bar is added, first on hand-written fields and then against a brute-force definition. A registry
 * is built on a pointer to a field, so the field is declared before it and outlives it. The last
 * two tests drive the static subset search directly: its calls must match those of the literal
 * search one by one, and it must also cope with more bars than the literal search takes.
 */
#include "environment/core/FeatureRegistry.h"
#include "EnvironmentTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using EnvironmentTest::bar;
using Bars = std::vector<RigidBar>;

VuntEnvironmentRigidField fieldWith(FieldSize size, const Bars& bars) {
    VuntEnvironmentRigidField field(size);
    for (const RigidBar& b : bars) {
        field.addBar(b);
    }
    return field;
}

TEST(FeatureRegistry, PatternCodes) {
    const Bars pair = {bar(0, 0, 0), bar(1, 0, 0)};
    // The second argument is a number of quarter turns. The two codes differ, so a quarter turn
    // does not map this pair onto itself.
    EXPECT_EQ(FeatureRegistry::patternCode(pair, 0), 1024u);
    EXPECT_EQ(FeatureRegistry::patternCode(pair, 1), 5377u);
    // Translation and lock kinds do not matter; the order of the bars does not either.
    EXPECT_EQ(FeatureRegistry::patternCode({bar(8, 3, 0, 3), bar(7, 3, 0, 1)}, 0), 1024u);
    const Bars single = {bar(4, 4, 3)};
    for (int q = 0; q < 4; ++q) {
        // Turning a lone bar only advances its rotation modulo 4: rotation 3 gives 3, 0, 1, 2. The
        // four codes differ, so a single bar is never symmetric.
        EXPECT_EQ(FeatureRegistry::patternCode(single, q), static_cast<uint64_t>((3 + q) & 3));
    }
}

TEST(FeatureRegistry, RegistrationCases) {
    struct Case {
        const char* name;
        Bars bars;
        std::vector<Bars> features;
    };
    // Single bars count as groups too. In the rows with two or more bars they all share one
    // arrangement and cancel each other, which is why "a pair is a feature" expects the pair
    // alone. The limit of five columns counts both ends: x of 0 and 4 fit together, 0 and 5 do
    // not.
    const std::vector<Case> cases = {
        {"empty field", {}, {}},
        {"one bar is a feature", {bar(3, 3, 1)}, {{bar(3, 3, 1)}}},
        {"two far bars share the single-bar arrangement", {bar(1, 1, 0), bar(12, 12, 2)}, {}},
        {"facing pair is symmetric", {bar(2, 5, 0), bar(4, 5, 2)}, {}},
        {"a pair is a feature", {bar(2, 5, 0), bar(3, 5, 0)}, {{bar(2, 5, 0), bar(3, 5, 0)}}},
        {"six columns apart", {bar(0, 0, 0), bar(5, 0, 1)}, {}},
        {"five columns apart", {bar(0, 0, 0), bar(4, 0, 1)}, {{bar(0, 0, 0), bar(4, 0, 1)}}},
        {"one arrangement in two places", {bar(0, 0, 0), bar(1, 0, 1), bar(10, 10, 0), bar(11, 10, 1)}, {}},
        {"third occurrence, turned",
         {bar(0, 0, 0), bar(1, 0, 1), bar(10, 10, 0), bar(11, 10, 1), bar(5, 13, 1), bar(5, 14, 2)},
         {}},
    };
    for (const Case& c : cases) {
        const auto field = fieldWith({16, 16}, c.bars);
        const FeatureRegistry registry(&field);
        const FeatureSet features = registry.validFeatures();
        EXPECT_EQ(std::vector<Bars>(features.begin(), features.end()), c.features) << c.name;
    }
}

TEST(FeatureRegistry, RepeatedArrangementEmptiesTheFirstEntry) {
    VuntEnvironmentRigidField field({16, 16});
    FeatureRegistry registry(&field);
    // Passed with the bar at x = 1 first, to show that the stored pattern is sorted.
    registry.registerPattern({bar(1, 0, 1), bar(0, 0, 0)});
    ASSERT_EQ(registry.patterns().size(), 1u);
    EXPECT_EQ(registry.patterns()[0], (Bars{bar(0, 0, 0), bar(1, 0, 1)}));
    registry.registerPattern({bar(10, 10, 0), bar(11, 10, 1)});
    ASSERT_EQ(registry.patterns().size(), 1u);
    // The emptied entry stays in the list as a mark that this arrangement was seen more than once.
    // Without it the third occurrence below, the same pair after a quarter turn, would be
    // registered as if it were new.
    EXPECT_TRUE(registry.patterns()[0].empty());
    registry.registerPattern({bar(5, 5, 1), bar(5, 6, 2)});
    EXPECT_EQ(registry.patterns().size(), 1u);
    registry.registerPattern(
        {bar(0, 0, 0), bar(1, 1, 0), bar(2, 2, 0), bar(3, 3, 0), bar(4, 4, 0)}); // five bars
    EXPECT_EQ(registry.patterns().size(), 1u);
}

TEST(FeatureRegistry, ChangesOfALonelyBar) {
    struct Case {
        const char* name;
        Bars bars;
        Bars added;
        Bars removed;
    };
    // The bar asked about is (10, 10) with rotation 2, too far from the others to form a group. On
    // an empty field it becomes a feature; beside one bar it repeats that bar's arrangement and so
    // removes a feature; beside two bars that already cancel each other it changes nothing.
    const std::vector<Case> cases = {
        {"empty field", {}, {bar(10, 10, 2)}, {}},
        {"one bar far away", {bar(1, 1, 0)}, {}, {bar(1, 1, 0)}},
        {"two bars far away", {bar(1, 1, 0), bar(1, 18, 3)}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto field = fieldWith({20, 20}, c.bars);
        const FeatureRegistry registry(&field);
        FeatureSet added, removed;
        registry.findChangesWithBar(bar(10, 10, 2), added, removed);
        // The first element and the size together pin down the whole set, and the empty check
        // keeps begin() from being dereferenced on an empty set.
        EXPECT_EQ(added.empty() ? Bars{} : *added.begin(), c.added) << c.name;
        EXPECT_EQ(added.size(), c.added.empty() ? 0u : 1u) << c.name;
        EXPECT_EQ(removed.empty() ? Bars{} : *removed.begin(), c.removed) << c.name;
        EXPECT_EQ(removed.size(), c.removed.empty() ? 0u : 1u) << c.name;
    }
}

// Features by definition: every group of at most 4 bars within 5 x 5 whose arrangement occurs
// once up to translation and quarter turn and that no turn maps onto itself.
FeatureSet bruteForceFeatures(const VuntEnvironmentRigidField& field) {
    const Bars& all = field.bars();
    std::vector<Bars> groups;
    const std::size_t n = all.size();
    // Each mask picks one subset of the bars, bit i standing for all[i]. The shift needs fewer
    // than 32 bars, and the work doubles with each one: ten bars mean 1023 masks.
    for (uint32_t mask = 1; mask < (1u << n); ++mask) {
        if (__builtin_popcount(mask) > 4) {
            continue;
        }
        Bars group;
        for (std::size_t i = 0; i < n; ++i) {
            if (mask & (1u << i)) {
                group.push_back(all[i]);
            }
        }
        int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
        for (const RigidBar& b : group) {
            minX = std::min(minX, b.x), maxX = std::max(maxX, b.x), minY = std::min(minY, b.y),
            maxY = std::max(maxY, b.y);
        }
        if (maxX - minX < 5 && maxY - minY < 5) {
            groups.push_back(group);
        }
    }
    std::map<uint64_t, int> occurrences;
    std::vector<std::pair<uint64_t, bool>> keys;
    for (const Bars& group : groups) {
        uint64_t codes[4];
        for (int q = 0; q < 4; ++q) {
            codes[q] = FeatureRegistry::patternCode(group, q);
        }
        // Turned copies of a group have the same four codes in another order, so the smallest is a
        // key common to all of them.
        const uint64_t canonical = *std::min_element(codes, codes + 4);
        bool symmetric = false;
        for (int a = 0; a < 4; ++a) {
            for (int b = a + 1; b < 4; ++b) {
                // Two turns with equal codes mean that some turn maps the group onto itself.
                symmetric = symmetric || codes[a] == codes[b];
            }
        }
        ++occurrences[canonical];
        keys.push_back({canonical, symmetric});
    }
    FeatureSet features;
    // A second pass is needed because a later group may still raise the count of an earlier one.
    // Symmetric groups were counted as well, but are left out here.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (!keys[i].second && occurrences[keys[i].first] == 1) {
            Bars sorted = groups[i];
            // The registry's features are sorted by FeatureLess, so the bars must be in that order
            // for the sets to compare equal.
            std::sort(sorted.begin(), sorted.end(), FeatureLess{});
            features.insert(sorted);
        }
    }
    return features;
}

TEST(FeatureRegistry, MatchesTheDefinitionOnRandomSmallFields) {
    std::mt19937 random(125);
    int withFeatures = 0, withChanges = 0;
    for (int round = 0; round < 150; ++round) {
        // Goes round the six built-in schemes and the fallback, so each gets at least 21 of the
        // 150 rounds.
        const std::string name = EnvironmentTest::allSchemeNames()[round % 7];
        const int w = 1 + static_cast<int>(random() % 11), h = 1 + static_cast<int>(random() % 11);
        RigidEditorField field({w, h}, EnvironmentTest::editorCache(name));
        EnvironmentTest::placeRandomAcceptableBars(field, 1 + static_cast<int>(random() % 9), random);
        const FeatureRegistry registry(&field);
        const FeatureSet expected = bruteForceFeatures(field);
        ASSERT_EQ(registry.validFeatures(), expected) << name << " " << w << "x" << h;
        withFeatures += !expected.empty();

        // Adding one more bar: the changes equal the difference of the definitions.
        for (int tries = 0; tries < 20; ++tries) {
            const RigidBar extra = bar(static_cast<int32_t>(random() % w), static_cast<int32_t>(random() % h),
                                       static_cast<int>(random() % 4));
            if (!field.isBarAcceptable(extra) || field.bars().size() >= 10) {
                continue;
            }
            FeatureSet added, removed;
            registry.findChangesWithBar(extra, added, removed);
            // A copy, because the registry points at the original field, which must stay as it
            // was.
            RigidEditorField after = field;
            after.addBar(extra);
            const FeatureSet afterFeatures = bruteForceFeatures(after);
            FeatureSet gained, lost;
            // One bar can do both: new groups containing it may be features, while an old feature
            // is lost when a new group repeats its arrangement.
            for (const auto& f : afterFeatures) {
                if (!expected.count(f)) {
                    gained.insert(f);
                }
            }
            for (const auto& f : expected) {
                if (!afterFeatures.count(f)) {
                    lost.insert(f);
                }
            }
            // New groups come in the order the search offered their bars (the added bar first).
            FeatureSet addedSorted;
            // Taken by value, since the elements of a set are const and cannot be sorted in place.
            for (Bars f : added) {
                EXPECT_EQ(f.front(), extra);
                std::sort(f.begin(), f.end(), FeatureLess{});
                addedSorted.insert(f);
            }
            ASSERT_EQ(addedSorted, gained) << name << " " << w << "x" << h;
            ASSERT_EQ(removed, lost) << name << " " << w << "x" << h;
            withChanges += !gained.empty() || !lost.empty();
            // One accepted bar per round is enough, so withChanges counts rounds, not bars.
            break;
        }
    }
    // Guards against a test that passes only because nearly every round compared empty sets.
    EXPECT_GT(withFeatures, 30);
    EXPECT_GT(withChanges, 30);
}

TEST(FeatureRegistry, PolynomialSearchChecksWhatTheLiteralOneChecks) {
    std::mt19937 random(16);
    for (int round = 0; round < 300; ++round) {
        const int n = static_cast<int>(random() % 17);
        std::vector<Bars> groups(1 + random() % 4);
        for (int i = 0; i < n; ++i) {
            // The bar's index serves as its x, so no two bars are equal and the recorded calls
            // show exactly which ones were offered.
            groups[random() % groups.size()].push_back(
                bar(i, static_cast<int32_t>(random() % 3), static_cast<int>(random() % 4)));
        }
        std::vector<bool> required;
        // The condition draws a random number at each step, but it matters only once g reaches the
        // number of groups: the list then ends there or gets one flag more than there are groups.
        for (std::size_t g = 0; g < groups.size() + (random() % 2); ++g) {
            required.push_back(random() % 2 == 0);
        }
        // A check that prunes depending on what it has seen before.
        const uint32_t salt = static_cast<uint32_t>(random());
        auto makeCheck = [salt](std::vector<Bars>& calls) {
            // Every makeCheck call starts with seen at 0, so both searches face a check in the
            // same state with the same salt.
            return [&calls, salt, seen = uint64_t{0}](const Bars& bars) mutable {
                calls.push_back(bars);
                uint64_t h = salt;
                for (const RigidBar& b : bars) {
                    h = h * 1000003u + static_cast<uint64_t>(b.x) * 7u + b.properties;
                }
                // The order of calls enters seen, so a single call skipped, added or swapped also
                // changes the answers that follow.
                seen = seen * 31u + h;
                return ((h ^ seen) % 5) != 0;
            };
        };
        std::vector<Bars> literalCalls, polynomialCalls;
        FeatureRegistry::searchSubsetsLiteral(groups, required, makeCheck(literalCalls));
        FeatureRegistry::searchSubsets(groups, required, makeCheck(polynomialCalls));
        // Compares the complete call lists, including the order of the calls and of the bars
        // within each.
        ASSERT_EQ(polynomialCalls, literalCalls) << "round " << round << " with " << n << " bars";
    }
}

TEST(FeatureRegistry, SearchBeyondSixtyThreeBars) {
    Bars many;
    for (int i = 0; i < 70; ++i) {
        many.push_back(bar(i, 0));
    }
    int calls = 0;
    // The first group holds the one required bar, and the 70 others are optional.
    FeatureRegistry::searchSubsets({{bar(100, 0)}, many}, {true, false}, [&calls](const Bars& bars) {
        ++calls;
        return bars.size() > 1; // close everything below the pairs
    });
    // The 4-, 3- and 2-subsets with the required bar, each once, then the bar alone.
    EXPECT_EQ(calls, 70 * 69 * 68 / 6 + 70 * 69 / 2 + 70 + 1);
    // The literal search refuses a list of 70 bars with an exception instead of searching it.
    EXPECT_THROW(FeatureRegistry::searchSubsetsLiteral({many}, {}, [](const Bars&) { return true; }),
                 std::length_error);
}

} // namespace
