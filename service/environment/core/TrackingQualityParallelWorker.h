#pragma once

#include "Parallel/ParallelWorker.h"
#include "environment/core/Float4x2dArray.h"
#include "environment/core/RigidEditorField.h"
#include "environment/core/TrackingMetric.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace OndrixService {

namespace TrackingQualityOptimization {

struct Result {
    std::vector<Ondrix::Records::RigidBar> bars;
    double quality = 0;
    Float4x2dArray trackingVisibility;
};

struct ProgressReport {
    double startQuality = 0;
    double currentQuality = 0;
};

// What an attempt answers when it fails or is stopped before its first pass: no bars and the
// lowest quality, so it never beats a real result.
Result emptyResult();

// One attempt: its own field and tracking metric, improved by passes of single-bar moves.
class Optimizer {
public:
    // The metric keeps a pointer to this object's field: an optimizer stays where it is built.
    Optimizer(RigidEditorField field, std::shared_ptr<const TrackingMetric::Cache> trackingCache);
    Optimizer(const Optimizer&) = delete;
    Optimizer& operator=(const Optimizer&) = delete;

    // Visits every bar once in a random order, putting each where the quality gains most among
    // the acceptable moves its lock allows; answers whether the pass moved no bar. Looks at
    // `stop` before each bar and each move weighed, so a stop is noticed within one estimate:
    // the worker threads run at a low priority, and a loaded machine gives them little time. A
    // stopped pass keeps the last whole pass as the best.
    bool runPass(const std::atomic<bool>& stop, const std::function<void(const ProgressReport&)>& report);
    std::optional<Result> bestSnapshot() const;

    double startQuality() const { return m_startQuality; }
    const RigidEditorField& field() const { return m_field; }
    const TrackingMetric& metric() const { return m_metric; }

private:
    bool visit(const Ondrix::Records::RigidBar& bar, const std::atomic<bool>& stop,
               const std::function<void(const ProgressReport&)>& report);

    RigidEditorField m_field;
    std::shared_ptr<const TrackingMetric::Cache> m_trackingCache;
    TrackingMetric m_metric;
    mutable std::mutex m_mutex;
    std::optional<Result> m_best;
    bool m_converged = false;
    double m_startQuality = 0;
};

} // namespace TrackingQualityOptimization

// Lays out a requested number of bars for the best tracking quality: many independent attempts
// on all worker threads, each placing the missing bars at random (preferring cells far from
// other bars) and improving them move by move. The run ends after `iterationsCount` completed
// attempts; the best placement so far is offered to another thread through takeBest.
class TrackingQualityParallelWorker
    : public OndrixFramework::ParallelWorker<int, TrackingQualityOptimization::Result> {
public:
    using Result = TrackingQualityOptimization::Result;
    using ProgressReport = TrackingQualityOptimization::ProgressReport;

    TrackingQualityParallelWorker(std::shared_ptr<const TrackingMetric::Cache> trackingCache,
                                  std::shared_ptr<const RigidEditorField::Cache> editorCache, FieldSize size,
                                  std::vector<Ondrix::Records::RigidBar> lockedBars,
                                  int32_t requestedBarsCount, int32_t iterationsCount,
                                  OndrixFramework::ParallelWorkerOptions options = {});

    std::vector<int> nextInputs() override;
    void consumeOutput(Result output) override;
    std::function<Result(int)> makeTask(unsigned threadIndex) override;

    // The current best; with onlyIfNew, each best is handed out once.
    std::optional<Result> takeBest(bool onlyIfNew);
    std::pair<std::vector<ProgressReport>, uint64_t> progressSnapshot() const;
    void reportProgress(unsigned threadIndex, const ProgressReport& report);

    // Adds bars at random (this thread's generator) until the field holds n bars, no cell
    // accepts one, or `stop` (when given) is up before a bar.
    static void placeRandomBars(int32_t n, RigidEditorField& field, const std::atomic<bool>* stop = nullptr);

    Result runAttempt(int barsCount, unsigned threadIndex);

protected:
    Result failureOutput() override { return TrackingQualityOptimization::emptyResult(); }

private:
    int32_t m_stallCount = 0;
    const int32_t m_requestedBarsCount;
    const int32_t m_iterationsCount;
    std::atomic<int32_t> m_bestTaken{0};
    std::optional<Result> m_best;
    mutable std::mutex m_bestMutex;
    mutable std::mutex m_progressMutex;
    RigidEditorField m_baseField;
    std::shared_ptr<const TrackingMetric::Cache> m_trackingCache;
    std::vector<ProgressReport> m_threadProgress;
    uint64_t m_reportedStallCount = 0;
};

} // namespace OndrixService
