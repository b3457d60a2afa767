/*
 * Checks the tracking metric from its arithmetic up to its bookkeeping. Each cell holds a 6x6
 * information matrix for each of four directions; the determinants of these matrices go through a
 * clamped logarithm into one quality figure. The determinant and the marker information are
 * compared with independent calculations written here. The later tests change a field and its
 * metric side by side and compare the result with a metric built afresh, so both objects must
 * receive the same bars.
 */
#include "environment/core/TrackingMetric.h"
#include "EnvironmentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using EnvironmentTest::bar;
using Bars = std::vector<RigidBar>;

// Built on the first call and kept until the program ends, so metrics can hold its address and the
// tests using it share the cost of building it.
const TrackingMetric::Cache& puzzleCache() {
    static const TrackingMetric::Cache cache(EnvironmentTest::scheme("puzzle"), VuntSimulationSettings{});
    return cache;
}

TEST(TrackingMetric, SafeLog) {
    struct Case {
        double x, expected;
    };
    // Results are held at -200 or above: log(1e-100) is about -230 and is raised, while
    // exp(-199.5) is just inside and passes through. Infinity gives the floor as well, so a broken
    // determinant cannot raise the quality.
    const Case cases[] = {{-1, -200},
                          {0, -200},
                          {1e-100, -200},
                          {1, 0},
                          {NAN, -200},
                          {INFINITY, -200},
                          {std::exp(-199.5), -199.5},
                          {std::exp(3.0), 3.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(TrackingMetric::safeLog(c.x), c.expected, 1e-9) << c.x;
    }
}

// Determinant by Gaussian elimination with partial pivoting, independent of the Cholesky one.
double luDeterminant(InformationMatrix a) {
    // The matrix is taken by value because the elimination overwrites it. The determinant is the
    // product of the pivots, with the sign flipped for each row swap.
    double det = 1;
    for (int k = 0; k < 6; ++k) {
        int pivot = k;
        for (int i = k + 1; i < 6; ++i) {
            // Taking the largest entry of the column as pivot keeps the factors f at most 1 in
            // size, which limits the growth of rounding errors.
            if (std::abs(a[i * 6 + k]) > std::abs(a[pivot * 6 + k])) {
                pivot = i;
            }
        }
        if (pivot != k) {
            for (int j = 0; j < 6; ++j) {
                std::swap(a[k * 6 + j], a[pivot * 6 + j]);
            }
            det = -det;
        }
        det *= a[k * 6 + k];
        for (int i = k + 1; i < 6; ++i) {
            const double f = a[i * 6 + k] / a[k * 6 + k];
            for (int j = k; j < 6; ++j) {
                a[i * 6 + j] -= f * a[k * 6 + j];
            }
        }
    }
    return det;
}

TEST(TrackingMetric, DeterminantMatchesLuOnPositiveDefiniteMatrices) {
    std::mt19937 random(123);
    std::uniform_real_distribution<double> value(-1, 1);
    for (int round = 0; round < 200; ++round) {
        double b[36];
        for (double& v : b) {
            // The scale runs through 0.01, 0.1, 1, 10 and 100, so the determinants span many
            // orders of magnitude.
            v = value(random) * std::pow(10.0, round % 5 - 2);
        }
        // B times its transpose is symmetric and has no negative eigenvalues; the 1e-3 added to
        // the diagonal makes it strictly positive definite, as a Cholesky factorisation requires.
        InformationMatrix a{};
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) {
                for (int k = 0; k < 6; ++k) {
                    a[i * 6 + j] += b[i * 6 + k] * b[j * 6 + k];
                }
            }
            a[i * 6 + i] += 1e-3;
        }
        const double expected = luDeterminant(a);
        // The tolerance is relative, since a fixed one would be meaningless for the tiny
        // determinants and too strict for the huge ones.
        EXPECT_NEAR(TrackingMetric::determinant(a), expected, 1e-9 * std::abs(expected)) << round;
    }
    InformationMatrix prior{};
    prior[3 * 6 + 3] = prior[5 * 6 + 5] = 0.001;
    EXPECT_EQ(TrackingMetric::determinant(prior), 0.0); // stops at its first row
    InformationMatrix identity{};
    for (int i = 0; i < 6; ++i) {
        identity[i * 6 + i] = 1;
    }
    EXPECT_DOUBLE_EQ(TrackingMetric::determinant(identity), 1.0);
}

// The marker's image as the Part's projection of p moved by a small pose change.
std::array<double, 2> project(const double p[3], double xi) {
    // Scales p to unit length, shifts it by xi along z and normalises again; m is the length after
    // the shift. For p = (3, 0, 4) and xi = 0, rho is 5 and m is 1, so the image is (0.6, 0).
    const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double m = std::sqrt(1 + 2 * xi * p[2] / rho + xi * xi);
    return {p[0] / (rho * m), p[1] / (rho * m)};
}

TEST(TrackingMetric, MarkerInformationMatchesFiniteDifferences) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> offset(-6, 6);
    VuntSimulationSettings settings;
    // At zero, m would be 1 for every point and the derivatives of the shift would go untested.
    settings.sphereD = 0.3f;
    for (int round = 0; round < 40; ++round) {
        const double x = offset(random), y = offset(random);
        const int direction = round % 4;
        const Rotation3 r = TrackingMetric::directionRotation(settings, direction);
        const double h = settings.cameraHeight;
        // The marker lies at (x, -h, y) relative to the camera, on a plane h below it, and r turns
        // that into camera coordinates.
        const double p[3] = {r[0] * x - r[1] * h + r[2] * y, r[3] * x - r[4] * h + r[5] * y,
                             r[6] * x - r[7] * h + r[8] * y};
        // How p moves for each of the six pose parameters: three translations along the axes, then
        // three rotations, each the cross product of an axis with p. The order must match the rows
        // and columns of the information matrix.
        const double columns[6][3] = {{1, 0, 0},        {0, 1, 0},        {0, 0, 1},
                                      {0, -p[2], p[1]}, {p[2], 0, -p[0]}, {-p[1], p[0], 0}};
        double j[2][6];
        const double step = 1e-6;
        for (int c = 0; c < 6; ++c) {
            double plus[3], minus[3];
            for (int k = 0; k < 3; ++k) {
                plus[k] = p[k] + step * columns[c][k];
                minus[k] = p[k] - step * columns[c][k];
            }
            const auto up = project(plus, settings.sphereD), down = project(minus, settings.sphereD);
            // A central difference cancels the second-order term, leaving an error that shrinks
            // with the square of the step.
            j[0][c] = (up[0] - down[0]) / (2 * step);
            j[1][c] = (up[1] - down[1]) / (2 * step);
        }
        const InformationMatrix info = TrackingMetric::markerInformation(x, y, r, settings);
        // Entries are judged against the largest one, because those close to zero consist mostly
        // of rounding noise from the differences.
        double scale = 0;
        for (double v : info) {
            scale = std::max(scale, std::abs(v));
        }
        for (int a = 0; a < 6; ++a) {
            for (int b = 0; b < 6; ++b) {
                // This is the Jacobian's transpose times the Jacobian, summed over the two image
                // coordinates, with no visibility weight applied.
                const double expected = j[0][a] * j[0][b] + j[1][a] * j[1][b];
                EXPECT_NEAR(info[a * 6 + b], expected, 1e-6 * scale)
                    << x << "," << y << " [" << a << "][" << b << "]";
            }
        }
    }
}

TEST(TrackingMetric, PriorOnlyGivesTheFloor) {
    VuntEnvironmentRigidField field({6, 4});
    const TrackingMetric metric(&field, &puzzleCache());
    EXPECT_EQ(metric.determinants(2)(3, 1), 0.0);
    // A singular prior gives the -200 floor in each of four directions, hence -800. The figure is
    // per cell: summed over the 24 cells it would be -19200.
    EXPECT_DOUBLE_EQ(metric.getQuality(), -800.0);
    const Float4x2dArray map = metric.getVisibilityMap();
    EXPECT_EQ(map.rect(), field.rect());
    EXPECT_EQ(map(0, 0), (Float4{0, 0, 0, 0}));
}

TEST(TrackingMetric, ReachOfABar) {
    VuntEnvironmentRigidField field({30, 30});
    field.addBar(bar(15, 15, 1));
    const TrackingMetric metric(&field, &puzzleCache());
    const InformationMatrix& prior = puzzleCache().priors[0];
    struct Case {
        int x, y;
        bool informed;
    };
    // The bar informs cells up to 7 away on each axis, so x = 8 and x = 22 are in while 7 and 23
    // are out. The corner (22, 22) counts too, so the reach is a square and not a circle.
    const Case cases[] = {{8, 15, true}, {7, 15, false}, {22, 15, true}, {23, 15, false},
                          {15, 8, true}, {15, 7, false}, {22, 22, true}, {23, 22, false}};
    for (const Case& c : cases) {
        bool differs = false;
        for (int d = 0; d < 4; ++d) {
            // One prior serves for all four directions; an uninformed cell must equal it in each
            // of them.
            differs = differs || metric.information(d)(c.x, c.y) != prior;
        }
        EXPECT_EQ(differs, c.informed) << c.x << "," << c.y;
    }
}

TEST(TrackingMetric, MapChannelOfADeterminant) {
    struct Case {
        double determinant;
        float channel;
    };
    // The channel is (log10(determinant) + 10) / 12, limited to 0..1: 1e-4 gives 6 / 12 = 0.5, and
    // 1e5 would give 15 / 12 and is cut to 1.
    const Case cases[] = {{1.0, 10.0f / 12.0f}, {100.0, 1.0f}, {1e5, 1.0f},
                          {1e-10, 0.0f},        {0.0, 0.0f},   {1e-4, 0.5f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(TrackingMetric::mapChannel(c.determinant), c.channel) << c.determinant;
    }
}

TEST(TrackingMetric, IncrementalUpdatesMatchTheWholeComputation) {
    std::mt19937 random(24);
    for (const char* name : {"puzzle", "yellow", "ceiling"}) {
        const TrackingMetric::Cache cache(EnvironmentTest::scheme(name), VuntSimulationSettings{});
        RigidEditorField field({18, 14}, EnvironmentTest::editorCache(name));
        EnvironmentTest::placeRandomAcceptableBars(field, 12, random);
        TrackingMetric metric(&field, &cache);
        for (int round = 0; round < 6; ++round) {
            RigidBar added;
            // Draws again until the field accepts the bar, so the metric is only updated with bars
            // the field can hold.
            do {
                added = bar(static_cast<int32_t>(random() % 18), static_cast<int32_t>(random() % 14),
                            static_cast<int>(random() % 4));
            } while (!field.isBarAcceptable(added));
            const double before = metric.qualitySum();
            // The estimate has to be taken before the bar is added, as it predicts the quality the
            // metric will have afterwards.
            const double estimate = metric.estimateWithBar(added);
            field.addBar(added);
            metric.addBar(added);
            EXPECT_NEAR(metric.getQuality(), estimate, 1e-9 * std::abs(estimate)) << name;
            const TrackingMetric fresh(&field, &cache);
            EXPECT_NEAR(metric.getQuality(), fresh.getQuality(), 1e-9 * std::abs(fresh.getQuality())) << name;
            // Even rounds undo their bar and odd rounds keep it, so later rounds start from a
            // metric that already carries earlier updates and their rounding. The bar leaves the
            // metric before the field, the reverse of adding it.
            if (round % 2 == 0) {
                metric.removeBar(added);
                field.removeBar(added);
                EXPECT_NEAR(metric.qualitySum(), before, 1e-9 * std::abs(before)) << name;
            }
        }
    }
}

// Bars added and taken away again leave a cell that no bar reaches with the prior alone,
// exactly: what adding and subtracting the same numbers leaves behind would be factorised as
// a tiny but non-singular matrix instead of the prior's singular one.
TEST(TrackingMetric, ACellNoBarReachesAnyMoreHoldsThePriorAgain) {
    const TrackingMetric::Cache cache(EnvironmentTest::scheme("yellow"), VuntSimulationSettings{});
    RigidEditorField field({30, 12}, EnvironmentTest::editorCache("yellow"));
    TrackingMetric metric(&field, &cache);
    const TrackingMetric empty(&field, &cache);
    // Three bars stand close together and one apart, so some cells are reached by several bars and
    // must stay informed until the last of those is gone.
    const Bars bars = {bar(5, 5, 0), bar(8, 6, 1), bar(6, 3, 2), bar(20, 6, 3)};
    for (const RigidBar& b : bars) {
        field.addBar(b);
        metric.addBar(b);
    }
    for (const RigidBar& b : bars) {
        metric.removeBar(b);
        field.removeBar(b);
    }
    for (int d = 0; d < 4; ++d) {
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 30; ++x) {
                ASSERT_EQ(metric.information(d)(x, y), empty.information(d)(x, y)) << x << "," << y;
                ASSERT_EQ(metric.determinants(d)(x, y), empty.determinants(d)(x, y)) << x << "," << y;
            }
        }
    }
    // The sum is compared with a tolerance, unlike the cells, because running additions and
    // subtractions may leave rounding behind in it.
    EXPECT_NEAR(metric.qualitySum(), empty.qualitySum(), 1e-9 * std::abs(empty.qualitySum()));

    // One row more than the metric's own field is enough for the new field to be refused.
    const RigidEditorField other({30, 13}, EnvironmentTest::editorCache("yellow"));
    EXPECT_THROW(metric.setField(&other), std::invalid_argument);
}

// The quality alone, with no per-cell state kept, is the whole metric's to the last bit; a
// re-evaluated metric (its arrays reused) agrees too, on fields of several sizes, and knows which
// cells its bars reach: taking them all away again leaves the empty field's prior exactly.
TEST(TrackingMetric, QualityAloneAndReevaluationMatchAFreshMetric) {
    std::mt19937 random(31);
    // Handed to each quality call without being cleared here, so what an earlier case left in it
    // must not affect the result.
    std::vector<RigidBar> near;
    struct Case {
        const char* scheme;
        int64_t width, height;
        int bars;
    };
    const Case cases[] = {
        {"puzzle", 18, 14, 12}, {"yellow", 9, 9, 0}, {"ceiling", 25, 7, 20}, {"yellow", 1, 1, 1}};
    for (const Case& c : cases) {
        const TrackingMetric::Cache cache(EnvironmentTest::scheme(c.scheme), VuntSimulationSettings{});
        RigidEditorField field({c.width, c.height}, EnvironmentTest::editorCache(c.scheme));
        // Built while the field is still empty, so its arrays hold results that evaluate() must
        // fully replace once the bars are placed.
        TrackingMetric reused(&field, &cache);
        EnvironmentTest::placeRandomAcceptableBars(field, c.bars, random);
        reused.evaluate();
        const TrackingMetric fresh(&field, &cache);
        // Equality is exact, so both paths have to do the same arithmetic in the same order; a
        // reordered sum could differ in its last bits.
        EXPECT_EQ(TrackingMetric::quality(field, cache, near), fresh.getQuality())
            << c.scheme << " " << c.width;
        EXPECT_EQ(reused.getQuality(), fresh.getQuality()) << c.scheme << " " << c.width;
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(reused.determinants(d).rect(), field.rect());
        }
        // A copy, because removing bars from the field changes the list being walked.
        const Bars placed = field.bars();
        for (const RigidBar& b : placed) {
            reused.removeBar(b);
            field.removeBar(b);
        }
        const TrackingMetric empty(&field, &cache);
        for (int d = 0; d < 4; ++d) {
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < c.width; ++x) {
                    ASSERT_EQ(reused.information(d)(x, y), empty.information(d)(x, y))
                        << c.scheme << " " << x;
                }
            }
        }
    }
}

} // namespace
