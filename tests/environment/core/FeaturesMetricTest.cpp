/*
 * Checks the metric that scores how well a field's features can be seen, on fixed small fields and
 * on seeded random ones. A metric holds pointers to a field and to a scheme's cache, so the tests
 * change the field first and then either call evaluate() or report the single bar to a metric in
 * BarByBar mode. The yardstick is usually a second metric built from scratch over the same field.
 * Caches come from one shared map and outlive the metrics that point to them.
 */
#include "environment/core/FeaturesMetric.h"
#include "EnvironmentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using EnvironmentTest::bar;

// Builds a scheme's cache on first request and keeps it until the process ends. The map owns the
// caches through pointers and nothing is erased, so a returned reference stays valid when later
// schemes are added.
const FeaturesMetric::Cache& cacheOf(const std::string& name) {
    static std::map<std::string, std::unique_ptr<FeaturesMetric::Cache>> caches;
    // Indexing inserts a null pointer for a new name, and that null marks the cache as still to be
    // built.
    auto& cache = caches[name];
    if (!cache) {
        cache =
            std::make_unique<FeaturesMetric::Cache>(EnvironmentTest::scheme(name), VuntSimulationSettings{});
    }
    return *cache;
}

TEST(FeaturesMetric, CacheSamplesNeverFallBelowTheFloor) {
    const auto& cache = cacheOf("yellow");
    // Both corners belong to the rectangle: 11 x 11 offsets with four samples each.
    EXPECT_EQ(cache.visibility.rect(), (IntRect{-5, -5, 5, 5}));
    float largest = 0;
    for (int y = -5; y <= 5; ++y) {
        for (int x = -5; x <= 5; ++x) {
            for (int r = 0; r < 4; ++r) {
                EXPECT_GE(cache.visibility(x, y)[r], 1e-9f);
                largest = std::max(largest, cache.visibility(x, y)[r]);
            }
        }
    }
    // Without this, a cache filled with nothing but the floor value would pass.
    EXPECT_GT(largest, 0.5f);
}

TEST(FeaturesMetric, EmptyField) {
    VuntEnvironmentRigidField field({7, 5});
    const FeaturesMetric metric(&field, &cacheOf("puzzle"));
    EXPECT_EQ(metric.getQuality(), 0.0);
    EXPECT_TRUE(metric.getFeatures().empty());
    const Float4x2dArray map = metric.getVisibilityMap();
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(map(x, y), Float4{});
        }
    }
}

TEST(FeaturesMetric, OneBarIsSeenFromTheCellsAroundIt) {
    VuntEnvironmentRigidField field({20, 20});
    const RigidBar only = bar(8, 9, 1);
    field.addBar(only);
    const auto& cache = cacheOf("puzzle");
    const FeaturesMetric metric(&field, &cache);
    // One group holding one bar, with its own rotation: a lone bar is a feature by itself.
    ASSERT_EQ(metric.getFeatures(), (std::vector<std::vector<RigidBar>>{{only}}));

    // Offsets seen looking in direction d, turned d quarter turns clockwise.
    const int turns[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const int dx = only.x - x, dy = only.y - y;
            for (int d = 0; d < 4; ++d) {
                // Stays zero for a bar more than 5 cells away on either axis, where the cache has
                // no sample.
                float expected = 0;
                if (std::abs(dx) <= 5 && std::abs(dy) <= 5) {
                    // Looking in direction d is undone by turning the offset the other way. For d
                    // = 1 this picks turns[3], which maps (dx, dy) to (dy, -dx), so the offset (2,
                    // 0) is looked up at (0, -2).
                    const int* m = turns[(4 - d) & 3];
                    // The bar's rotation 1 is taken relative to the view: d = 0, 1, 2, 3 read
                    // samples 1, 0, 3, 2. Adding 4 keeps the index from going negative before the
                    // mask.
                    expected =
                        cache.visibility(m[0] * dx + m[1] * dy, m[2] * dx + m[3] * dy)[(1 - d + 4) & 3];
                }
                ASSERT_EQ(metric.visibility()(x, y)[d], expected) << x << "," << y << " direction " << d;
            }
        }
    }
}

TEST(FeaturesMetric, QualityOfAFullySeenCell) {
    // The rectangle includes its corners, so this is a map of four cells, three of them unseen.
    // The quality is a mean over cells, and multiplying by 4 below gives back the sum for the one
    // seen cell.
    Float4x2dArray map(IntRect{0, 0, 1, 1}, Float4{});
    map(1, 1) = {1, 1, 1, 1};
    // Each fully seen direction gives atan(5) / (pi / 2), about 0.874, and four of them about
    // 3.497, hence the rounded 3.5 in the next check.
    EXPECT_NEAR(FeaturesMetric::qualityOf(map) * 4, 4 * std::atan(5.0) / (M_PI / 2), 1e-6);
    EXPECT_NEAR(FeaturesMetric::qualityOf(map) * 4, 3.5, 0.03);
    // A map without cells has quality zero, not the result of a division by zero.
    EXPECT_EQ(FeaturesMetric::qualityOf(Float4x2dArray()), 0.0);
}

TEST(FeaturesMetric, ABarThatOnlyMakesAFeatureAmbiguous) {
    VuntEnvironmentRigidField field({20, 20});
    field.addBar(bar(2, 2, 0));
    const FeaturesMetric metric(&field, &cacheOf("puzzle"));
    // The lone bar must count for something first, or the zero estimate below would prove nothing.
    ASSERT_GT(metric.getQuality(), 0.0);
    // A second lone bar shares the single-bar arrangement and forms no group with the first.
    EXPECT_EQ(metric.estimateWithBar(bar(15, 15, 3)), 0.0);
    EXPECT_GT(metric.getQuality(), 0.0); // unchanged
}

TEST(FeaturesMetric, EstimateEqualsEvaluationAfterAdding) {
    std::mt19937 random(122);
    for (int round = 0; round < 40; ++round) {
        const std::string name = EnvironmentTest::allSchemeNames()[round % 6];
        RigidEditorField field({14, 12}, EnvironmentTest::editorCache(name));
        EnvironmentTest::placeRandomAcceptableBars(field, 4 + round % 14, random);
        FeaturesMetric metric(&field, &cacheOf(name));
        RigidBar extra;
        // Redraws until the field accepts the bar. With 4 to 17 bars on 168 cells there is room
        // left, so the loop ends.
        do {
            extra = bar(static_cast<int32_t>(random() % 14), static_cast<int32_t>(random() % 12),
                        static_cast<int>(random() % 4));
        } while (!field.isBarAcceptable(extra));
        // Has to come before addBar: the metric looks at the field through its pointer and the
        // estimate is for a bar not yet there.
        const double estimate = metric.estimateWithBar(extra);
        field.addBar(extra);
        metric.evaluate();
        // The tolerance is absolute up to a quality of 1 and relative above it.
        EXPECT_NEAR(estimate, metric.getQuality(), 1e-5 * std::max(1.0, metric.getQuality()))
            << name << " " << round;
        const Float4x2dArray map = metric.getVisibilityMap();
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 14; ++x) {
                for (int d = 0; d < 4; ++d) {
                    ASSERT_GE(map(x, y)[d], 0.0f);
                    ASSERT_LE(map(x, y)[d], 1.0f);
                }
            }
        }
    }
}

// The editor's metric follows its field bar by bar; after every step it must equal a metric
// evaluated from scratch. A cell's visibility is a float sum of feature contributions: bar by
// bar they are added and taken away in another order than a whole evaluation adds them, and
// every such step may round the cell by half a float step (6e-8 of its value) for each of the
// dozen or so features it changes there. So cells agree within about 1e-6 of their value per
// step taken, not bit for bit; the squashed qualities follow well within 1e-5.
TEST(FeaturesMetric, BarByBarFollowsTheFieldAsEvaluateWould) {
    struct Case {
        unsigned seed;
        const char* scheme;
        int side;
        int bars;
    };
    const Case cases[] = {{5, "puzzle", 12, 10}, {8, "yellow", 30, 80}, {13, "ceiling", 22, 50}};
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        RigidEditorField field({c.side, c.side}, EnvironmentTest::editorCache(c.scheme));
        EnvironmentTest::placeRandomAcceptableBars(field, c.bars, random);
        FeaturesMetric metric(&field, &cacheOf(c.scheme), FeaturesMetric::Updates::BarByBar);
        for (int step = 0; step < 40; ++step) {
            const RigidBar candidate =
                bar(static_cast<int32_t>(random() % c.side), static_cast<int32_t>(random() % c.side),
                    static_cast<int>(random() % 4));
            // Built before the step changes the field, so both metrics estimate the candidate from
            // the same state.
            const FeaturesMetric evaluated(&field, &cacheOf(c.scheme));
            if (field.isBarAcceptable(candidate)) {
                ASSERT_NEAR(metric.estimateWithBar(candidate), evaluated.estimateWithBar(candidate), 1e-5)
                    << c.scheme << " step " << step;
            }
            // About two steps in three try to add. A refused candidate turns the step into a
            // removal, and on an empty field nothing changes but the comparison still runs.
            if (random() % 3 != 0 && field.isBarAcceptable(candidate)) {
                field.addBar(candidate);
                metric.addBar(candidate);
            } else if (!field.bars().empty()) {
                // Taken by value, since the bar is still needed while it is being removed from the
                // list it came from.
                const RigidBar gone = field.bars()[random() % field.bars().size()];
                metric.removeBar(gone);
                field.removeBar(gone);
            }
            const FeaturesMetric fresh(&field, &cacheOf(c.scheme));
            ASSERT_NEAR(metric.getQuality(), fresh.getQuality(), 1e-5) << c.scheme << " step " << step;
            ASSERT_EQ(metric.getFeatures(), fresh.getFeatures()) << c.scheme << " step " << step;
            for (int y = 0; y < c.side; ++y) {
                for (int x = 0; x < c.side; ++x) {
                    for (int d = 0; d < 4; ++d) {
                        const float expected = fresh.visibility()(x, y)[d];
                        // Grows with the steps taken: 2e-6 at step 0 and 4.1e-5 at step 39, scaled
                        // up for cells whose sum exceeds 1.
                        const float tolerance =
                            1e-6f * static_cast<float>(step + 2) * std::max(1.0f, expected);
                        ASSERT_NEAR(metric.visibility()(x, y)[d], expected, tolerance)
                            << c.scheme << " step " << step << " cell " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(FeaturesMetric, OnlyABarByBarMetricTakesSingleBarsOrAnotherField) {
    VuntEnvironmentRigidField field({10, 10});
    field.addBar(bar(3, 3, 0));
    FeaturesMetric evaluated(&field, &cacheOf("puzzle"));
    EXPECT_THROW(evaluated.addBar(bar(6, 6, 0)), std::logic_error);
    EXPECT_THROW(evaluated.removeBar(bar(3, 3, 0)), std::logic_error);
    // Refused even for the field it already has: the update mode decides, not the field.
    EXPECT_THROW(evaluated.setField(&field), std::logic_error);

    FeaturesMetric followed(&field, &cacheOf("puzzle"), FeaturesMetric::Updates::BarByBar);
    const VuntEnvironmentRigidField wider({11, 10});
    EXPECT_THROW(followed.setField(&wider), std::invalid_argument);
    VuntEnvironmentRigidField same({10, 10});
    // A field of equal size is accepted although it is empty. The metric keeps the state it has
    // followed so far, which is why the bar at (3, 3) can still be taken away next.
    followed.setField(&same);
    followed.removeBar(bar(3, 3, 0));
    EXPECT_EQ(followed.getQuality(), 0.0);
    EXPECT_TRUE(followed.getFeatures().empty());
}

} // namespace
