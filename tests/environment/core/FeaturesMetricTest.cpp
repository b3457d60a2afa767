#include "environment/core/FeaturesMetric.h"
#include "EnvironmentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using EnvironmentTest::bar;

const FeaturesMetric::Cache& cacheOf(const std::string& name) {
    static std::map<std::string, std::unique_ptr<FeaturesMetric::Cache>> caches;
    auto& cache = caches[name];
    if (!cache) {
        cache =
            std::make_unique<FeaturesMetric::Cache>(EnvironmentTest::scheme(name), VuntSimulationSettings{});
    }
    return *cache;
}

TEST(FeaturesMetric, CacheSamplesNeverFallBelowTheFloor) {
    const auto& cache = cacheOf("yellow");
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
    ASSERT_EQ(metric.getFeatures(), (std::vector<std::vector<RigidBar>>{{only}}));

    // Offsets seen looking in direction d, turned d quarter turns clockwise.
    const int turns[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const int dx = only.x - x, dy = only.y - y;
            for (int d = 0; d < 4; ++d) {
                float expected = 0;
                if (std::abs(dx) <= 5 && std::abs(dy) <= 5) {
                    const int* m = turns[(4 - d) & 3];
                    expected =
                        cache.visibility(m[0] * dx + m[1] * dy, m[2] * dx + m[3] * dy)[(1 - d + 4) & 3];
                }
                ASSERT_EQ(metric.visibility()(x, y)[d], expected) << x << "," << y << " direction " << d;
            }
        }
    }
}

TEST(FeaturesMetric, QualityOfAFullySeenCell) {
    Float4x2dArray map(IntRect{0, 0, 1, 1}, Float4{});
    map(1, 1) = {1, 1, 1, 1};
    EXPECT_NEAR(FeaturesMetric::qualityOf(map) * 4, 4 * std::atan(5.0) / (M_PI / 2), 1e-6);
    EXPECT_NEAR(FeaturesMetric::qualityOf(map) * 4, 3.5, 0.03);
    EXPECT_EQ(FeaturesMetric::qualityOf(Float4x2dArray()), 0.0);
}

TEST(FeaturesMetric, ABarThatOnlyMakesAFeatureAmbiguous) {
    VuntEnvironmentRigidField field({20, 20});
    field.addBar(bar(2, 2, 0));
    const FeaturesMetric metric(&field, &cacheOf("puzzle"));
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
        do {
            extra = bar(static_cast<int32_t>(random() % 14), static_cast<int32_t>(random() % 12),
                        static_cast<int>(random() % 4));
        } while (!field.isBarAcceptable(extra));
        const double estimate = metric.estimateWithBar(extra);
        field.addBar(extra);
        metric.evaluate();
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

} // namespace
