#include "environment/core/FeatureTally.h"
#include "EnvironmentTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using EnvironmentTest::bar;
using Bars = std::vector<RigidBar>;

FeatureSet difference(const FeatureSet& a, const FeatureSet& b) {
    FeatureSet result;
    for (const auto& feature : a) {
        if (b.count(feature) == 0) {
            result.insert(feature);
        }
    }
    return result;
}

// Fields up to 40 x 40 of every scheme, bars added and removed one at a time: after each step
// the tally holds the features a registry built over the same field finds, its gains and losses
// are exactly the difference, and its estimate of one more bar is the registry's.
TEST(FeatureTally, FollowsTheFieldAsARegistryBuiltAnewWould) {
    struct Case {
        unsigned seed;
        int side;
        int bars;
        int steps;
    };
    const Case cases[] = {{3, 8, 6, 40}, {17, 14, 20, 60}, {29, 25, 60, 60}, {41, 40, 160, 30}};
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        const std::string name = EnvironmentTest::allSchemeNames()[c.seed % 7];
        RigidEditorField field({c.side, c.side}, EnvironmentTest::editorCache(name));
        EnvironmentTest::placeRandomAcceptableBars(field, c.bars, random);
        FeatureTally tally(field);
        FeatureSet features = FeatureRegistry(&field).validFeatures();
        ASSERT_EQ(tally.validFeatures(), features) << name;
        for (int step = 0; step < c.steps; ++step) {
            const std::string where =
                name + " seed " + std::to_string(c.seed) + " step " + std::to_string(step);
            const RigidBar candidate =
                bar(static_cast<int32_t>(random() % c.side), static_cast<int32_t>(random() % c.side),
                    static_cast<int>(random() % 4));
            // The estimate first, on the field as it stands.
            if (field.isBarAcceptable(candidate)) {
                FeatureSet tallyAdded, tallyRemoved, registryAdded, registryRemoved;
                tally.findChangesWithBar(candidate, tallyAdded, tallyRemoved);
                FeatureRegistry(&field).findChangesWithBar(candidate, registryAdded, registryRemoved);
                ASSERT_EQ(tallyAdded, registryAdded) << where;
                ASSERT_EQ(tallyRemoved, registryRemoved) << where;
            }
            FeatureSet gained, lost;
            if (random() % 3 != 0 && field.isBarAcceptable(candidate)) {
                field.addBar(candidate);
                tally.addBar(candidate, gained, lost);
            } else if (!field.bars().empty()) {
                const RigidBar gone = field.bars()[random() % field.bars().size()];
                field.removeBar(gone);
                tally.removeBar(gone, gained, lost);
            } else {
                continue;
            }
            const FeatureSet after = FeatureRegistry(&field).validFeatures();
            ASSERT_EQ(tally.validFeatures(), after) << where;
            EXPECT_EQ(gained, difference(after, features)) << where;
            EXPECT_EQ(lost, difference(features, after)) << where;
            features = after;
        }
        // Counted afresh, the same arrangements: nothing was left behind by the steps.
        EXPECT_EQ(FeatureTally(field).arrangementsCount(), tally.arrangementsCount()) << name;
    }
}

TEST(FeatureTally, RefusesBarsItCannotHold) {
    VuntEnvironmentRigidField field({10, 10});
    field.addBar(bar(4, 4, 1));
    FeatureTally tally(field);
    FeatureSet gained, lost;
    struct Case {
        const char* name;
        RigidBar bar;
        bool add;
    };
    const Case cases[] = {
        {"added on a taken cell", bar(4, 4, 2), true},
        {"added outside", bar(10, 3, 0), true},
        {"added at a negative cell", bar(-1, 0, 0), true},
        {"removed from an empty cell", bar(5, 4, 0), false},
        {"removed outside", bar(3, 12, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.add ? tally.addBar(c.bar, gained, lost) : tally.removeBar(c.bar, gained, lost),
                     std::invalid_argument)
            << c.name;
        EXPECT_TRUE(gained.empty() && lost.empty()) << c.name;
        EXPECT_EQ(tally.validFeatures(), (FeatureSet{{bar(4, 4, 1)}})) << c.name;
    }
    // The stored rotation counts when a bar goes, whatever the caller's says.
    tally.removeBar(bar(4, 4, 3), gained, lost);
    EXPECT_EQ(lost, (FeatureSet{{bar(4, 4, 1)}}));
    EXPECT_TRUE(tally.validFeatures().empty());
}

} // namespace
