// One edit on the editor page's GUI thread, through the C++ models wired as the page wires them
// (field editor, selection tool, editor model, map layers): a 100 x 100 "yellow" field with
// 1,000 bars, in each view mode, alone and beside the tracking optimiser running on its default
// threads. Each iteration times one edit and undoes it untimed; the counters give the median
// and the 95th percentile of the timed edits.

#include "EditorPageBench.h"
#include "EnvironmentBenchSupport.h"
#include "bench/BenchRatios.h"
#include "environment/core/TrackingQualityParallelWorker.h"
#include "records/VuntEnvironmentRigid.h"
#include "shell/RecordBytes.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSide = 100;
constexpr std::size_t kBars = 1000;

enum class View { Default, Visibility, Estimations };
enum class Edit { Add, Move, Remove, Rotate, Undo };

QByteArray fieldRecord() {
    const RigidEditorField field = EnvironmentBench::randomField("yellow", kSide, kBars, 5);
    VuntEnvironmentRigid bars;
    bars.fromRigidBars(field.bars());
    // An old record takes the geometry of its scheme when it is converted.
    return toQByteArray(VuntEnvironmentRigidV0{"yellow", {kSide, kSide}, bars.bars}.convert().serialize());
}

// The page's models in one view mode, with estimations around the middle of the field.
struct Page : EditorPageModels {
    explicit Page(View view) : EditorPageModels(fieldRecord()) {
        // As the page binds them: permission unless the visibility maps are shown, estimations
        // only in their own mode.
        model.setDisplayPermission(view != View::Visibility);
        model.setDisplayEstimations(view == View::Estimations);
        model.setDisplayFeaturesVisibility(view == View::Visibility);
        model.setDisplayTrackingVisibility(view == View::Visibility);
        estimateAroundTheMiddle();
    }
};

// Free placements spread over the field, and bars that fit one cell over in some direction.
struct Targets {
    std::vector<RigidBar> free;
    std::vector<std::pair<RigidBar, QPoint>> moves;

    explicit Targets(const RigidEditorField& field) {
        for (int y = 3; y < kSide; y += 7) {
            for (int x = 2; x < kSide; x += 5) {
                for (int r = 0; r < 4; ++r) {
                    const RigidBar bar{x, y, barProperties(r, 0)};
                    if (field.isBarAcceptable(bar)) {
                        free.push_back(bar);
                        break;
                    }
                }
            }
        }
        const QPoint steps[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {2, 0}, {0, 2}};
        for (std::size_t i = 0; i < field.bars().size() && moves.size() < 64; i += 7) {
            RigidEditorField without = field;
            const RigidBar bar = field.bars()[i];
            without.removeBar(bar);
            for (const QPoint step : steps) {
                if (without.isBarAcceptable(RigidBar{bar.x + step.x(), bar.y + step.y(), bar.properties})) {
                    moves.emplace_back(bar, step);
                    break;
                }
            }
        }
    }
};

// The tracking generator's optimiser on a field of its own, on its default threads, until
// the benchmark ends.
class BackgroundOptimiser {
public:
    BackgroundOptimiser() {
        auto trackingCache = EnvironmentBench::metricCache<TrackingMetric::Cache>("yellow");
        auto editorCache = EnvironmentBench::editorCache("yellow");
        OndrixFramework::ParallelWorkerOptions options;
        options.log = [](const std::string&) {};
        m_worker = std::make_unique<TrackingQualityParallelWorker>(
            trackingCache, editorCache, FieldSize{kSide, kSide}, std::vector<RigidBar>{},
            static_cast<int32_t>(kBars), 1 << 20, options);
        m_thread = std::thread([this] { m_worker->run(); });
    }
    ~BackgroundOptimiser() {
        m_worker->stop();
        m_thread.join();
    }
    uint32_t threads() const { return m_worker->threadsCount(); }

private:
    std::unique_ptr<TrackingQualityParallelWorker> m_worker;
    std::thread m_thread;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()));
    return values[at];
}

void OneEdit(benchmark::State& state) {
    const View view = static_cast<View>(state.range(0));
    const Edit kind = static_cast<Edit>(state.range(1));
    Page page(view);
    const Targets targets(*page.edit.getField());
    std::unique_ptr<BackgroundOptimiser> optimiser;
    if (state.range(2) != 0) {
        optimiser = std::make_unique<BackgroundOptimiser>();
        state.counters["optimiserThreads"] = optimiser->threads();
    }
    std::vector<double> milliseconds;
    std::size_t turn = 0;
    for (auto _ : state) {
        const std::size_t i = turn++;
        Clock::time_point start;
        switch (kind) {
        case Edit::Add: {
            const RigidBar bar = targets.free[i % targets.free.size()];
            start = Clock::now();
            if (page.edit.isBarAcceptable(bar.x, bar.y, barRotation(bar))) {
                page.edit.addBar(bar.x, bar.y, barRotation(bar));
            }
            break;
        }
        case Edit::Move: {
            const auto& [bar, step] = targets.moves[i % targets.moves.size()];
            page.tool.clicked(QPoint(bar.x, bar.y));
            start = Clock::now();
            page.model.startDragSelectedBars();
            page.model.setDragDelta(step);
            page.model.stopDragSelectedBars();
            break;
        }
        case Edit::Remove: {
            const RigidBar bar = page.edit.getField()->bars()[(i * 37) % page.edit.getField()->bars().size()];
            start = Clock::now();
            page.model.setEstimationsRegion(bar.x - 1, bar.y - 1, bar.x + 1, bar.y + 1);
            page.edit.removeBar(bar.x, bar.y);
            break;
        }
        case Edit::Rotate:
            start = Clock::now();
            page.edit.rotate(true);
            break;
        case Edit::Undo: {
            const RigidBar bar = targets.free[i % targets.free.size()];
            page.edit.addBar(bar.x, bar.y, barRotation(bar));
            start = Clock::now();
            page.edit.undo();
            break;
        }
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        milliseconds.push_back(seconds * 1e3);
        if (kind != Edit::Undo) {
            page.edit.undo();
        }
    }
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p95_ms"] = percentile(milliseconds, 0.95);
    state.counters["bars"] = static_cast<double>(page.edit.getField()->bars().size());
}

BENCHMARK(OneEdit)
    ->ArgNames({"view", "edit", "optimiser"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const char* views[] = {"default", "visibility", "estimations"};
        const char* edits[] = {"add", "move", "remove", "rotate", "undo"};
        std::printf("\nmedian / p95 of one edit in ms (alone | beside the tracking optimiser)\n");
        for (int v = 0; v < 3; ++v) {
            for (int e = 0; e < 5; ++e) {
                const auto name = [&](int optimiser) {
                    return "OneEdit/view:" + std::to_string(v) + "/edit:" + std::to_string(e) +
                           "/optimiser:" + std::to_string(optimiser) + "/iterations:40/manual_time";
                };
                std::printf("%-12s %-7s %8.3f / %8.3f | %8.3f / %8.3f\n", views[v], edits[e],
                            reporter.counter(name(0), "median_ms"), reporter.counter(name(0), "p95_ms"),
                            reporter.counter(name(1), "median_ms"), reporter.counter(name(1), "p95_ms"));
            }
        }
    });
}
