/*
 * Runs the evolutionary search that moves bars to raise feature quality while tracking quality
 * stays above a floor, and checks its parts and its results. A genome has one gene per bar, an
 * index into that bar's list of options, where 0 leaves the bar as it was. Most tests drive
 * ObservedWorker, which snapshots the population whenever the next generation is requested and
 * stops the run after a set number of them. Runs that must repeat exactly use one thread for the
 * search, one for initialisation and a fixed seed base.
 */
#include "EnvironmentTestSupport.h"
#include "environment/core/FeaturesOptimizationParallelWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using EnvironmentTest::bar;
using Genome = FeaturesOptimizationParallelWorker::Genome;

// Held by shared pointer because that is how the workers take them, so many workers can use one
// pair.
struct Caches {
    std::shared_ptr<const TrackingMetric::Cache> tracking;
    std::shared_ptr<const FeaturesMetric::Cache> features;
};

// Built once, on first use, for the yellow scheme. The fields in these tests use that scheme too,
// and a field of another one would not match these caches.
const Caches& caches() {
    static const Caches shared{std::make_shared<const TrackingMetric::Cache>(
                                   EnvironmentTest::scheme("yellow"), VuntSimulationSettings{}),
                               std::make_shared<const FeaturesMetric::Cache>(
                                   EnvironmentTest::scheme("yellow"), VuntSimulationSettings{})};
    return shared;
}

// The log callback swallows its messages to keep test output readable. The seed base matters only
// to tests that compare exact results.
FeaturesOptimizationOptions options(uint32_t threads, uint32_t initThreads, uint32_t seedBase = 77) {
    FeaturesOptimizationOptions result;
    result.worker.threadsCount = threads;
    result.worker.seedBase = seedBase;
    result.worker.log = [](const std::string&) {};
    result.initializationThreads = initThreads;
    return result;
}

// Five bars in a known order, which the tests address by index. The fourth argument of bar
// restricts movement: with 2 the bar at index 1 can only flip, and with 3 the bar at index 3 stays
// fixed.
RigidEditorField layout() {
    RigidEditorField field({9, 9}, EnvironmentTest::editorCache("yellow"));
    for (const RigidBar& b : {bar(2, 2, 0), bar(5, 2, 1, 2), bar(2, 6, 3), bar(6, 6, 2, 3), bar(4, 4, 1)}) {
        field.addBar(b);
    }
    return field;
}

// Tests set their floor a little below this value, so the starting layout itself always qualifies.
double trackingOf(const RigidEditorField& field) {
    return TrackingMetric(&field, caches().tracking.get()).getQuality();
}

// Records the population's state at every generation.
class ObservedWorker : public FeaturesOptimizationParallelWorker {
public:
    using FeaturesOptimizationParallelWorker::FeaturesOptimizationParallelWorker;
    // The snapshot is taken before breeding, so the first entry is the initial population. With
    // stopAfter = 3 the fourth call records its entry and then asks the worker to stop; the base
    // class is still called to produce its answer.
    std::vector<Genome> nextInputs() override {
        // Asks for more units than any population observed here, so the whole population is
        // recorded.
        generations.push_back(progressReport(1000).bestUnits);
        if (generations.size() > stopAfter) {
            stop();
        }
        return FeaturesOptimizationParallelWorker::nextInputs();
    }
    std::vector<std::vector<FeaturesOptimizationUnit>> generations;
    std::size_t stopAfter = 3;
};

// The heap holds indices and orders them by the quality found in a separate vector, highest first.
// Ties don't leave in index order: four equal qualities come out as 0, 2, 1, 3. A heap that
// settles ties in another way would still pop by falling quality, but fails here.
TEST(FeaturesOptimizer, HeapTies) {
    struct Case {
        std::vector<double> quality;
        std::vector<std::size_t> popOrder;
    };
    const Case cases[] = {
        {{1, 1, 1}, {0, 1, 2}},
        {{1, 1, 1, 1}, {0, 2, 1, 3}},
        {{2, 1, 2, 1, 2}, {0, 2, 4, 3, 1}},
        {{0, 3, 3, 1, 3, 0}, {1, 2, 4, 3, 0, 5}},
        {{5, 4, 3, 2, 1}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> heap;
        for (std::size_t i = 0; i < c.quality.size(); ++i) {
            FeaturesOptimizationParallelWorker::heapPush(heap, i, c.quality);
        }
        std::vector<std::size_t> order;
        while (!heap.empty()) {
            order.push_back(FeaturesOptimizationParallelWorker::heapPop(heap, c.quality));
        }
        EXPECT_EQ(order, c.popOrder);
    }
}

TEST(FeaturesOptimizer, OptionsOfAKnownFieldAndAnEmptyPopulationStops) {
    const RigidEditorField field = layout();
    // A floor of -1e9 is low enough to let any layout through, so only the population size of 0
    // decides how the run ends.
    FeaturesOptimizationParallelWorker worker(caches().tracking, caches().features, field, -1e9, 0, 0.2, 0.1,
                                              options(1, 1));
    worker.run(); // population 0: the first generation keeps nobody, the next one stops
    EXPECT_TRUE(worker.finished());
    EXPECT_FALSE(worker.bestUnit());
    const auto& options = worker.options();
    ASSERT_EQ(options.size(), 5u);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const RigidBar original = field.bars()[i];
        // Options are expected from the bar alone on the field: its neighbours don't limit the
        // list, so a combination of options can still collide.
        RigidEditorField alone({9, 9}, field.cache());
        alone.addBar(original);
        // The unmoved bar comes first, which makes the all-zero genome the starting layout.
        std::vector<RigidBar> expected{original};
        for (const RigidBar& move : alone.getBarMoves(original, 1)) {
            expected.push_back(move);
        }
        EXPECT_EQ(options[i], expected) << i;
    }
    EXPECT_EQ(options[1].size(), 2u); // flips only
    EXPECT_EQ(options[3].size(), 1u); // fixed
}

TEST(FeaturesOptimizer, MutationDrawsAndProgress) {
    // A seed whose first draw is 32767: with p = 1 that gene still stays.
    uint32_t seed = 0;
    while (OndrixFramework::RandomGenerator(seed).next() != 32767) {
        ++seed;
    }
    const RigidEditorField field = layout();
    FeaturesOptimizationParallelWorker worker(caches().tracking, caches().features, field, -1e9, 0, 0.2, 0.1,
                                              options(1, 1));
    // With a population of 0 this ends at once and leaves options() filled for mutate.
    worker.run();
    // mutate draws from the calling thread's generator. Seeding it just before the call makes
    // 32767 the draw that decides the first gene.
    OndrixFramework::threadRandom().seed(seed);
    Genome genome{2, 0, 0, 0, 0};
    worker.mutate(genome, 1.0);
    EXPECT_EQ(genome[0], 2u);
    EXPECT_EQ(genome[3], 0u); // a fixed bar has one option
    for (int round = 0; round < 50; ++round) {
        worker.mutate(genome, 1.0);
        for (std::size_t i = 0; i < genome.size(); ++i) {
            EXPECT_LT(genome[i], worker.options()[i].size());
        }
        EXPECT_EQ(genome[3], 0u);
    }
    // The ratio is computed in float and then widened, so the expected value is 0.37f and not the
    // double 0.37.
    EXPECT_DOUBLE_EQ(FeaturesOptimizationParallelWorker::initializationProgress(37, 100),
                     static_cast<double>(0.37f));
    // A survival rate above 1 is cut to 1 at construction; this worker is never run.
    FeaturesOptimizationParallelWorker clamped(caches().tracking, caches().features, field, 0, 10, 1.5, 0.1);
    EXPECT_EQ(clamped.survivalRate(), 1.0);
}

TEST(FeaturesOptimizer, BestNeverFallsAndEveryUnitMeetsTheFloor) {
    const RigidEditorField field = layout();
    // Two below the start, which leaves the search room to trade tracking for features.
    const double floor = trackingOf(field) - 2.0;
    ObservedWorker worker(caches().tracking, caches().features, field, floor, 16, 0.25, 0.3, options(2, 2));
    worker.stopAfter = 4;
    worker.run();
    ASSERT_GE(worker.generations.size(), 2u);
    double best = -1e300;
    for (const auto& units : worker.generations) {
        ASSERT_FALSE(units.empty());
        // Units are listed best first. The best is carried from one generation to the next, so a
        // fall would mean that a good unit was lost.
        EXPECT_GE(units.front().featuresQuality, best);
        best = units.front().featuresQuality;
        for (const FeaturesOptimizationUnit& unit : units) {
            EXPECT_GE(unit.trackingQuality, floor);
        }
    }
    const auto result = worker.bestUnit();
    ASSERT_TRUE(result);
    // Puts the winner on an empty field bar by bar: each must be acceptable beside those already
    // placed, and a fresh metric must then confirm the quality the worker reported.
    RigidEditorField check({9, 9}, field.cache());
    for (const RigidBar& b : result->bars) {
        ASSERT_TRUE(check.isBarAcceptable(b));
        check.addBar(b);
    }
    EXPECT_NEAR(FeaturesMetric(&check, caches().features.get()).getQuality(), result->featuresQuality, 1e-9);
}

TEST(FeaturesOptimizer, SameSeedSameResult) {
    const RigidEditorField field = layout();
    std::vector<std::vector<std::vector<FeaturesOptimizationUnit>>> runs;
    for (int run = 0; run < 2; ++run) {
        ObservedWorker worker(caches().tracking, caches().features, field, trackingOf(field) - 3.0, 10, 0.3,
                              0.2, options(1, 1, 4242));
        worker.stopAfter = 3;
        worker.run();
        runs.push_back(worker.generations);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (std::size_t g = 0; g < runs[0].size(); ++g) {
        ASSERT_EQ(runs[0][g].size(), runs[1][g].size());
        for (std::size_t u = 0; u < runs[0][g].size(); ++u) {
            EXPECT_EQ(runs[0][g][u].genes, runs[1][g][u].genes);
            // Compared exactly, without tolerance: equal genes evaluated in the same order must
            // give the same bits.
            EXPECT_EQ(runs[0][g][u].featuresQuality, runs[1][g][u].featuresQuality);
        }
    }
}

TEST(FeaturesOptimizer, NothingToBreedWaitsInsteadOfSpinning) {
    // Every bar fixed: all genomes are the starting one, so every generation is empty.
    RigidEditorField field({9, 9}, EnvironmentTest::editorCache("yellow"));
    field.addBar(bar(2, 2, 0, 3));
    field.addBar(bar(6, 6, 1, 3));
    ObservedWorker worker(caches().tracking, caches().features, field, -1e9, 20, 0.2, 0.5, options(2, 2));
    // Far out of reach, so only the stop() below ends the run.
    worker.stopAfter = 1000;
    const auto began = std::chrono::steady_clock::now();
    auto run = std::async(std::launch::async, [&worker] { worker.run(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    worker.stop();
    // Waits for the run to end before generations is read, because the worker's thread appends to
    // it until then.
    run.get();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // At most one generation per wait, over the time the run really had: a loaded machine can
    // keep this thread asleep well past its 300 ms.
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(start - began);
    // Dividing two durations gives a whole number, rounded down. The 2 added below leave room for
    // the first generation, which no wait precedes, and for one more at the rounded or interrupted
    // end.
    const auto waits =
        static_cast<std::size_t>(ran / FeaturesOptimizationParallelWorker::kEmptyGenerationWait);
    EXPECT_LE(worker.generations.size(), waits + 2u);
    EXPECT_EQ(worker.bestUnit()->bars, field.bars());
}

TEST(FeaturesOptimizer, StopDuringInitialisation) {
    RigidEditorField field({20, 20}, EnvironmentTest::editorCache("yellow"));
    // The helper needs a generator it can modify. Dereferencing the pointer provides one, and it
    // lives until the end of this statement.
    EnvironmentTest::placeRandomAcceptableBars(field, 25, *std::make_unique<std::mt19937>(8));
    // Tracking qualities lie nowhere near 1e9, so the 2000 places can't be filled and
    // initialisation goes on until it is stopped.
    FeaturesOptimizationParallelWorker worker(caches().tracking, caches().features, field, 1e9, 2000, 0.2,
                                              0.1, options(2, 4));
    auto run = std::async(std::launch::async, [&worker] { worker.run(); });
    // Stopping earlier would not test initialisation. The check for finished() keeps this loop
    // from waiting forever if the run ends before it is seen initialising.
    while (!worker.progressReport(0).initializing && !worker.finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.stop();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    run.get();
    EXPECT_TRUE(worker.finished());
}

} // namespace

namespace {

// The best unit after a few generations with one worker thread and one initialisation thread,
// where every draw is fixed: whatever the worker's inner scheduling and scratch memory, the
// search itself comes out the same, to the last bit of both qualities.
TEST(FeaturesOptimizer, OneThreadRunsAreFixed) {
    struct Case {
        uint32_t layoutSeed;
        int32_t side;
        int bars;
        uint64_t population;
        double survival;
        double mutability;
        std::size_t generations;
        // One gene per bar, so its length equals bars: ten genes for the first case.
        Genome best;
        // Written in hexadecimal so that every bit is given. The first case's qualities are about
        // 1.579 for features and -41.8 for tracking.
        double featuresQuality;
        double trackingQuality;
    };
    const Case cases[] = {
        {1,
         12,
         10,
         30,
         0.25,
         0.2,
         4,
         {10, 0, 8, 3, 16, 30, 11, 19, 11, 3},
         0x1.942e8c46572dcp+0,
         -0x1.4e79140b902e2p+5},
        {2,
         14,
         16,
         40,
         0.2,
         0.1,
         5,
         {15, 21, 0, 5, 15, 30, 6, 28, 12, 4, 5, 1, 34, 6, 2, 13},
         0x1.e232fafce1295p+0,
         -0x1.f40e7ec35631bp+4},
        {3,
         16,
         20,
         24,
         0.5,
         0.3,
         6,
         {11, 11, 0, 0, 0, 13, 0, 5, 29, 3, 12, 15, 3, 29, 21, 24, 4, 14, 5, 11},
         0x1.8c747c41782cbp+0,
         -0x1.cf6178ed005f3p+4},
        {4, 10, 6, 50, 0.1, 0.5, 3, {24, 9, 21, 14, 0, 17}, 0x1.5e554cf4b7da1p+0, -0x1.eae89766914cp+5},
        {5,
         20,
         30,
         40,
         0.2,
         0.1,
         4,
         {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 1, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         0x1.6729ceafd48e4p+0,
         -0x1.0747263aacb5bp+5},
    };
    for (const Case& c : cases) {
        RigidEditorField field({c.side, c.side}, EnvironmentTest::editorCache("yellow"));
        std::mt19937 random(c.layoutSeed);
        EnvironmentTest::placeRandomAcceptableBars(field, c.bars, random);
        // The layout seed also sets the seed base, 3000 for layout 3, so each case repeats on its
        // own, whatever ran before it.
        ObservedWorker worker(caches().tracking, caches().features, field, trackingOf(field) - 4.0,
                              c.population, c.survival, c.mutability, options(1, 1, c.layoutSeed * 1000));
        worker.stopAfter = c.generations;
        worker.run();
        // Asks for one unit only, the best one left when the run has stopped.
        const auto best = worker.progressReport(1).bestUnits;
        ASSERT_EQ(best.size(), 1u) << c.layoutSeed;
        EXPECT_EQ(best.front().genes, c.best) << c.layoutSeed;
        // Exact on purpose: adding the same contributions in another order can change the last
        // bits and fails here, even if the genes agree.
        EXPECT_EQ(best.front().featuresQuality, c.featuresQuality) << c.layoutSeed;
        EXPECT_EQ(best.front().trackingQuality, c.trackingQuality) << c.layoutSeed;
    }
}

} // namespace
