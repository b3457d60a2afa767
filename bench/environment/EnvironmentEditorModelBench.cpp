// The editor model's work after every bar change on the GUI thread: both metrics evaluated,
// the displayed maps built and the 3 x 3 estimations of one more bar, against one features
// evaluate of the same field in the same run.

#include "EditorPageBench.h"
#include "bench/BenchRatios.h"
#include "environment/FeaturesGeneratorModel.h"
#include "environment/Float4x2dArrayBackground.h"
#include "environment/RigidEnvironmentEditorModel.h"
#include "environment/RigidFieldEdit.h"
#include "environment/RoutingEvaluatorModel.h"
#include "environment/SelectionToolModel.h"
#include "environment/TrackingGeneratorModel.h"
#include "environment/core/FeaturesMetric.h"
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"
#include "shell/RecordBytes.h"

#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

const char* const kFenrikX4 =
    "AAVSaWdpZDIABnllbGxvdwgIDQMFAwABAQEAAAcBAQUAAAEHAAUHAAcFAQYDAQQFAwEEAwMCAAAFAQ";

// 0: "FenrikX4"; 1 and 2: 20 x 20 and 100 x 100 "ceiling" fields with a bar wherever one fits,
// row by row, but for a hole of 9 x 9 cells in the middle where the estimations have room.
QByteArray recordFor(int64_t which) {
    if (which == 0) {
        return toQByteArray(VuntEnvironment::deserialize(Base64::decode(kFenrikX4)).data);
    }
    const int side = which == 1 ? 20 : 100;
    RigidFieldEdit edit;
    VuntEnvironmentRigid empty;
    empty.schemeName = "ceiling";
    empty.size = {static_cast<uint64_t>(side), static_cast<uint64_t>(side)};
    empty.cellSize = 0.6f;
    edit.setSerializedEnvironment(toQByteArray(empty.serialize()));
    const int middle = side / 2;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (std::abs(x - middle) <= 4 && std::abs(y - middle) <= 4) {
                continue;
            }
            for (int r = 0; r < 4; ++r) {
                if (edit.isBarAcceptable(x, y, r)) {
                    edit.getField()->addBar(RigidBar{x, y, barProperties(r, 0)});
                    break;
                }
            }
        }
    }
    VuntEnvironmentRigid record =
        VuntEnvironmentRigid::deserialize(toRecordBytes(edit.serializedEnvironment().toByteArray()));
    return toQByteArray(record.serialize());
}

// An editor page without its views: the model with every map displayed and a 3 x 3 region of
// estimations in the middle of the field.
struct Page : EditorPageModels {
    explicit Page(int64_t which) : EditorPageModels(recordFor(which)) { estimateAroundTheMiddle(); }

    // Rotations free in the estimations region: the estimations made per map.
    int freeInRegion() {
        const auto free = edit.getField()->getFreeRotationsMap();
        const int w = static_cast<int>(edit.getField()->width());
        const int h = static_cast<int>(edit.getField()->height());
        int count = 0;
        for (int y = h / 2 - 1; y <= h / 2 + 1; ++y) {
            for (int x = w / 2 - 1; x <= w / 2 + 1; ++x) {
                for (int r = 0; r < 4; ++r) {
                    count += (free(x, y) >> r) & 1;
                }
            }
        }
        return count;
    }
};

void BM_FeaturesEvaluate(benchmark::State& state) {
    Page page(state.range(0));
    FeaturesMetric metric = *page.model.featuresMetric();
    for (auto _ : state) {
        metric.evaluate();
        benchmark::DoNotOptimize(metric.getQuality());
    }
    state.counters["bars"] = static_cast<double>(page.edit.getField()->bars().size());
}

void BM_Estimations3x3(benchmark::State& state) {
    Page page(state.range(0));
    for (auto _ : state) {
        // Switching the view on computes the map; writing the same value again does nothing.
        state.PauseTiming();
        page.model.setDisplayEstimations(false);
        state.ResumeTiming();
        page.model.setDisplayEstimations(true);
    }
    state.counters["estimations"] = page.freeInRegion();
}

void BM_BarChangeWork(benchmark::State& state) {
    Page page(state.range(0));
    page.model.setDisplayPermission(true);
    page.model.setDisplayEstimations(true);
    page.model.setDisplayFeaturesVisibility(true);
    page.model.setDisplayTrackingVisibility(true);
    for (auto _ : state) {
        page.model.refresh();
    }
}

// What a finished router costs the GUI thread: the history entry and the routing map of a
// routed 50 x 50 field (the result itself is moved in).
void BM_RoutingResultOnGuiThread(benchmark::State& state) {
    std::vector<RigidBar> bars;
    for (int y = 4; y < 46; y += 5) {
        for (int x = 4; x < 46; x += 6) {
            bars.push_back(RigidBar{x, y, 0});
        }
    }
    VuntEnvironmentRigid record;
    record.schemeName = "puzzle";
    record.size = {50, 50};
    record.cellSize = 0.6f;
    record.fromRigidBars(bars);
    RigidFieldEdit edit;
    edit.setSerializedEnvironment(toQByteArray(record.serialize()));
    Float4x2dArrayBackground map;
    RoutingEvaluatorModel model;
    model.setFieldEdit(&edit);
    model.setRoutingBackground(&map);
    model.setPowerSocketsPlacingMode(true);
    for (const QPoint socket : {QPoint(0, 25), QPoint(49, 25), QPoint(25, 0), QPoint(25, 49)}) {
        model.doubleClicked(socket);
    }
    model.setMaxBarsForSocket(30);
    model.evaluateRouting();
    while (model.busy()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    for (auto _ : state) {
        model.saveState();
        model.onComponentCompleted();
    }
}

// A 100 x 100 "yellow" field with 1,000 bars at random acceptable places, in an editor.
QByteArray thousandBars() {
    RigidFieldEdit edit;
    VuntEnvironmentRigid empty;
    empty.schemeName = "yellow";
    empty.size = {100, 100};
    empty.cellSize = 0.6f;
    edit.setSerializedEnvironment(toQByteArray(empty.serialize()));
    std::mt19937 random(3);
    for (int tries = 0; tries < 1000000 && edit.getField()->bars().size() < 1000; ++tries) {
        const RigidBar bar{static_cast<int32_t>(random() % 100), static_cast<int32_t>(random() % 100),
                           static_cast<uint8_t>(random() % 4)};
        if (edit.getField()->isBarAcceptable(bar)) {
            edit.getField()->addBar(bar);
        }
    }
    return edit.serializedEnvironment().toByteArray();
}

// What a tick that finds a new best costs the GUI thread: the editor's bars replaced (two
// history entries), the quality, and the maps published.
void BM_TrackingTickWithANewBest(benchmark::State& state) {
    RigidFieldEdit edit;
    edit.setSerializedEnvironment(thousandBars());
    Float4x2dArrayBackground map;
    TrackingGeneratorModel model;
    model.setFieldEdit(&edit);
    model.setTrackingVisibilityBackground(&map);
    model.onComponentCompleted();
    const TrackingMetric::Cache cache(*edit.getScheme(), VuntSimulationSettings{});
    const TrackingMetric metric(edit.getField().get(), &cache);
    const TrackingQualityParallelWorker::Result best{edit.getField()->bars(), metric.getQuality(),
                                                     metric.getVisibilityMap()};
    for (auto _ : state) {
        model.applyBest(best);
    }
}

void BM_FeaturesTickWithANewBest(benchmark::State& state) {
    RigidFieldEdit edit;
    edit.setSerializedEnvironment(thousandBars());
    Float4x2dArrayBackground tracking;
    Float4x2dArrayBackground features;
    FeaturesGeneratorModel model;
    model.setFieldEdit(&edit);
    model.setTrackingVisibilityBackground(&tracking);
    model.setFeaturesVisibilityBackground(&features);
    model.onComponentCompleted();
    const FeaturesOptimizationResult best{edit.getField()->bars(), 1.0, 2.0};
    for (auto _ : state) {
        model.applyBest(best);
    }
}

BENCHMARK(BM_TrackingTickWithANewBest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FeaturesTickWithANewBest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoutingResultOnGuiThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FeaturesEvaluate)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Estimations3x3)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarChangeWork)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        const char* names[] = {"FenrikX4", "20 x 20 ceiling", "100 x 100 ceiling"};
        for (int i = 0; i < 3; ++i) {
            const std::string base = "BM_FeaturesEvaluate/" + std::to_string(i);
            reporter.printRatio(
                (std::string("3 x 3 estimations / one features evaluate, ") + names[i]).c_str(),
                "BM_Estimations3x3/" + std::to_string(i), base);
            reporter.printRatio((std::string("bar-change work / one features evaluate, ") + names[i]).c_str(),
                                "BM_BarChangeWork/" + std::to_string(i), base);
        }
    });
}
