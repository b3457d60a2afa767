/*
 * Exercises the tracking optimizer at three levels: random placement of bars on an editor field,
 * single passes of an Optimizer, and whole runs of the worker with several attempts. Results are
 * checked against independent rebuilds: bars are replayed one at a time into an empty field, and
 * qualities are compared with a metric computed from scratch. Tests that place random bars
 * directly seed the calling thread's generator first, while worker runs take their seed from the
 * options.
 */
#include "EnvironmentTestSupport.h"
#include "environment/core/TrackingQualityParallelWorker.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using EnvironmentTest::bar;
using TrackingQualityOptimization::Optimizer;
using TrackingQualityOptimization::Result;

std::shared_ptr<const TrackingMetric::Cache> trackingCache(const std::string& name) {
    return std::make_shared<const TrackingMetric::Cache>(EnvironmentTest::scheme(name),
                                                         VuntSimulationSettings{});
}

OndrixFramework::ParallelWorkerOptions options(uint32_t threads, uint32_t seedBase = 5) {
    OndrixFramework::ParallelWorkerOptions result;
    result.threadsCount = threads;
    result.seedBase = seedBase;
    return result;
}

// Replays the bars in order into an empty field, so each is judged only against those before it. A
// failed ASSERT returns from this helper alone; the calling test carries on.
void expectAllAcceptable(const std::vector<RigidBar>& bars, const std::string& scheme, FieldSize size) {
    RigidEditorField empty(size, EnvironmentTest::editorCache(scheme));
    for (const RigidBar& b : bars) {
        ASSERT_TRUE(empty.isBarAcceptable(b)) << b.x << "," << b.y << " rotation " << barRotation(b);
        empty.addBar(b);
    }
}

TEST(TrackingOptimizer, RandomBarsAreAcceptableAndSpreadUntilNoCellIsLeft) {
    OndrixFramework::threadRandom().seed(3);
    RigidEditorField field({16, 16}, EnvironmentTest::editorCache("puzzle"));
    TrackingQualityParallelWorker::placeRandomBars(12, field);
    EXPECT_EQ(field.bars().size(), 12u);
    expectAllAcceptable(field.bars(), "puzzle", {16, 16});

    // 36 cells for 100 requested bars: placement has to give up on its own before the count is
    // reached.
    RigidEditorField crowded({6, 6}, EnvironmentTest::editorCache("puzzle"));
    TrackingQualityParallelWorker::placeRandomBars(100, crowded);
    EXPECT_LT(crowded.bars().size(), 100u);
    // The two rotation masks are combined with OR, so the result is 0 only if neither of these
    // inner cells has a rotation left.
    EXPECT_EQ(crowded.getFreeRotationsMap()(2, 2) | crowded.getFreeRotationsMap()(3, 3), 0);
    expectAllAcceptable(crowded.bars(), "puzzle", {6, 6});

    RigidEditorField none({3, 3}, EnvironmentTest::editorCache("puzzle")); // the edges refuse every cell
    TrackingQualityParallelWorker::placeRandomBars(5, none);
    EXPECT_TRUE(none.bars().empty());
}

TEST(TrackingOptimizer, PassesNeverLowerTheQualityAndKeepLocks) {
    OndrixFramework::threadRandom().seed(11);
    RigidEditorField field({14, 12}, EnvironmentTest::editorCache("puzzle"));
    // The last argument is the lock kind, and the checks at the end show what each permits: 3
    // keeps the bar as it is, 2 keeps its cell but lets rotation 1 become 3, and 1 keeps the row
    // and an even rotation while x may change.
    const RigidBar fixed = bar(3, 3, 0, 3), flips = bar(10, 4, 1, 2), slides = bar(6, 8, 0, 1);
    for (const RigidBar& b : {fixed, flips, slides}) {
        field.addBar(b);
    }
    TrackingQualityParallelWorker::placeRandomBars(9, field);
    const auto cache = trackingCache("puzzle");
    Optimizer optimizer(field, cache);
    std::atomic<bool> stop{false};
    // Carried over from pass to pass, so a drop between the end of one pass and the first report
    // of the next is caught too.
    double last = optimizer.startQuality();
    bool converged = false;
    // The limit of 30 passes turns a search that never settles into a failed check below instead
    // of an endless loop.
    for (int pass = 0; pass < 30 && !converged; ++pass) {
        converged =
            optimizer.runPass(stop, [&last](const TrackingQualityOptimization::ProgressReport& report) {
                // The slack for rounding is relative: at a quality of 1000 a dip of up to 0.000001
                // passes. The absolute value keeps it positive for a negative quality.
                EXPECT_GE(report.currentQuality, last - 1e-9 * std::abs(last));
                last = report.currentQuality;
            });
        const auto best = optimizer.bestSnapshot();
        ASSERT_TRUE(best);
        EXPECT_NEAR(best->quality, last, 1e-9 * std::abs(last));
    }
    EXPECT_TRUE(converged);
    const auto& bars = optimizer.field().bars();
    expectAllAcceptable(bars, "puzzle", {14, 12});
    EXPECT_NE(std::find(bars.begin(), bars.end(), fixed), bars.end());
    bool flipFound = false, slideFound = false;
    for (const RigidBar& b : bars) {
        flipFound = flipFound || b == flips || b == bar(10, 4, 3, 2);
        slideFound = slideFound || (barLockKind(b) == 1 && b.y == slides.y && barRotation(b) % 2 == 0);
    }
    EXPECT_TRUE(flipFound);
    EXPECT_TRUE(slideFound);
    // The reference for the metric the optimizer kept through all its moves: this one is built
    // anew from the final field.
    const TrackingMetric fresh(&optimizer.field(), cache.get());
    EXPECT_NEAR(fresh.getQuality(), optimizer.metric().getQuality(), 1e-6 * std::abs(fresh.getQuality()));
}

TEST(TrackingOptimizer, MovesThatDoNotFitAreSkipped) {
    // Under an unknown scheme the reversed bar of a bar on the last column lies outside the field.
    RigidEditorField field({5, 5}, EnvironmentTest::editorCache("no such scheme"));
    // Lock kind 2 keeps the bar on its cell, so (4, 2) must still be occupied after the passes.
    field.addBar(bar(4, 2, 0, 2));
    field.addBar(bar(1, 1, 1, 0));
    Optimizer optimizer(field, trackingCache("puzzle"));
    std::atomic<bool> stop{false};
    for (int pass = 0; pass < 5; ++pass) {
        optimizer.runPass(stop, [](const TrackingQualityOptimization::ProgressReport&) {});
    }
    EXPECT_EQ(optimizer.field().getBarIndex(4, 2) != -1, true);
    expectAllAcceptable(optimizer.field().bars(), "no such scheme", {5, 5});
}

// Counts the results delivered by the attempts and forwards each, so the base class still sees it.
// The count is read only after run() has ended.
class CountingTrackingWorker : public TrackingQualityParallelWorker {
public:
    using TrackingQualityParallelWorker::TrackingQualityParallelWorker;
    void consumeOutput(Result output) override {
        ++consumed;
        TrackingQualityParallelWorker::consumeOutput(std::move(output));
    }
    int consumed = 0;
};

TEST(TrackingOptimizer, RunsExactlyTheRequestedAttemptsAndHandsOutImprovingBests) {
    const auto cache = trackingCache("puzzle");
    const auto editor = EnvironmentTest::editorCache("puzzle");
    // With 8 threads there are more threads than attempts, and still exactly 4 attempts may run.
    for (uint32_t threads : {1u, 2u, 8u}) {
        const int attempts = 4;
        // The 5 is the total number of bars, the given locked one included, as the size check
        // below confirms.
        CountingTrackingWorker worker(cache, editor, {10, 10}, {bar(3, 3, 0, 3)}, 5, attempts,
                                      options(threads));
        std::vector<Result> handedOut;
        auto run = std::async(std::launch::async, [&worker] { worker.run(); });
        // The wait doubles as the polling interval, so bests are collected while the search is
        // still running.
        while (run.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
            if (auto best = worker.takeBest(true)) {
                handedOut.push_back(std::move(*best));
            }
        }
        run.get();
        // Picks up a best found between the last poll and the end of the run.
        if (auto best = worker.takeBest(true)) {
            handedOut.push_back(std::move(*best));
        }
        EXPECT_EQ(worker.consumed, attempts) << threads;
        EXPECT_EQ(worker.progressSnapshot().second, static_cast<uint64_t>(attempts)) << threads;
        ASSERT_FALSE(handedOut.empty());
        for (std::size_t i = 0; i < handedOut.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(handedOut[i].quality, handedOut[i - 1].quality);
            }
            RigidEditorField check({10, 10}, editor);
            for (const RigidBar& b : handedOut[i].bars) {
                ASSERT_TRUE(check.isBarAcceptable(b)) << b.x << "," << b.y << " on " << threads << " threads";
                check.addBar(b);
            }
            EXPECT_EQ(handedOut[i].bars.size(), 5u);
            const double fresh = TrackingMetric(&check, cache.get()).getQuality();
            EXPECT_NEAR(handedOut[i].quality, fresh, 1e-6 * std::abs(fresh));
        }
        EXPECT_FALSE(worker.takeBest(true)); // handed out once
        // Without the flag the best is returned even though it was already handed out.
        EXPECT_TRUE(worker.takeBest(false));
    }
}

TEST(TrackingOptimizer, SameSeedSameResult) {
    const auto cache = trackingCache("yellow");
    const auto editor = EnvironmentTest::editorCache("yellow");
    std::vector<Result> results;
    for (int run = 0; run < 2; ++run) {
        TrackingQualityParallelWorker worker(cache, editor, {10, 10}, {}, 5, 3, options(1, 1234));
        worker.run();
        results.push_back(*worker.takeBest(false));
    }
    EXPECT_EQ(results[0].bars, results[1].bars);
    // Compared exactly, without a tolerance: the same seed on one thread must repeat the same
    // calculation.
    EXPECT_EQ(results[0].quality, results[1].quality);
}

} // namespace
