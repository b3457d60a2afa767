/*
 * Measures what two field metrics cost to build, to evaluate in full and to ask about one extra
 * bar, and compares two subset searches of a feature registry. The metric benchmarks take their
 * field from fieldFor and their cache from a static that is built before the timed loop starts, so
 * the loops time the metric alone. The estimates also draw candidates from acceptableBars, while
 * the search benchmarks place one fixed bar into the gap that denseCluster leaves. After the runs,
 * main looks results up by benchmark name and prints literal time over polynomial time.
 */
#include "EnvironmentBenchSupport.h"
#include "bench/BenchRatios.h"
#include "environment/core/FeaturesMetric.h"
#include "environment/core/RigidEditorField.h"
#include "environment/core/TrackingMetric.h"
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"

#include <memory>
#include <random>
#include <string>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using namespace EnvironmentBench;

// The default environment "FenrikX4" as the program installs it.
const char* const kFenrikX4 =
    "AAVSaWdpZDIABnllbGxvdwgIDQMFAwABAQEAAAcBAQUAAAEHAAUHAAcFAQYDAQQFAwEEAwMCAAAFAQ";

const TrackingMetric::Cache& trackingCache() {
    // Built on the first call and kept until the program ends. The metrics are given its address,
    // so it has to outlive them.
    static const TrackingMetric::Cache cache(scheme("yellow"), VuntSimulationSettings{});
    return cache;
}

const FeaturesMetric::Cache& featuresCache() {
    static const FeaturesMetric::Cache cache(scheme("yellow"), VuntSimulationSettings{});
    return cache;
}

// 0: "FenrikX4" (8 x 8, 13 bars); 1: 20 x 20 with 60 bars; 2: 100 x 100 with 1,000 bars; the
// larger ones "yellow" with acceptable bars at random places (fixed seed).
RigidEditorField fieldFor(int64_t which) {
    if (which == 0) {
        // The text decodes in two layers: the outer container holds a data block, and that block
        // holds the rigid environment, which names the scheme whose editor cache the field needs.
        const auto container = VuntEnvironment::deserialize(Base64::decode(kFenrikX4));
        const auto rigid = VuntEnvironmentRigid::deserialize(container.data);
        RigidEditorField field({static_cast<int64_t>(rigid.size.x), static_cast<int64_t>(rigid.size.y)},
                               editorCache(rigid.schemeName));
        for (const RigidBar& bar : rigid.toRigidBars()) {
            field.addBar(bar);
        }
        return field;
    }
    // Density differs as well as size: 60 bars on 400 cells is one per 6.7 cells, 1,000 on 10,000
    // is one per ten. Times for the two are therefore not a pure measure of field size.
    return which == 1 ? randomField("yellow", 20, 60, 11) : randomField("yellow", 100, 1000, 11);
}

// Tries each cell in all four rotations, which makes 40,000 checks on a 100 x 100 field, and keeps
// the placements the field would accept. Callers index the result modulo its size, so the field
// must leave room for at least one more bar.
std::vector<RigidBar> acceptableBars(const RigidEditorField& field) {
    std::vector<RigidBar> result;
    for (int32_t y = 0; y < field.height(); ++y) {
        for (int32_t x = 0; x < field.width(); ++x) {
            for (uint8_t r = 0; r < 4; ++r) {
                if (field.isBarAcceptable({x, y, r})) {
                    result.push_back({x, y, r});
                }
            }
        }
    }
    // The scan yields neighbouring placements one after another. Shuffling spreads successive
    // estimates over the field, and the fixed seed repeats the same order in each run.
    std::shuffle(result.begin(), result.end(), std::mt19937(5));
    return result;
}

void label(benchmark::State& state, const RigidEditorField& field) {
    state.counters["bars"] = static_cast<double>(field.bars().size());
    state.counters["side"] = static_cast<double>(field.width());
}

void TrackingCacheBuild(benchmark::State& state) {
    for (auto _ : state) {
        TrackingMetric::Cache cache(scheme("yellow"), VuntSimulationSettings{});
        benchmark::DoNotOptimize(cache.priors.data());
    }
}
BENCHMARK(TrackingCacheBuild)->Unit(benchmark::kMillisecond);

void FeaturesCacheBuild(benchmark::State& state) {
    for (auto _ : state) {
        FeaturesMetric::Cache cache(scheme("yellow"), VuntSimulationSettings{});
        benchmark::DoNotOptimize(cache.visibility.data());
    }
}
BENCHMARK(FeaturesCacheBuild)->Unit(benchmark::kMillisecond);

void TrackingEvaluate(benchmark::State& state) {
    const RigidEditorField field = fieldFor(state.range(0));
    TrackingMetric metric(&field, &trackingCache());
    for (auto _ : state) {
        metric.evaluate();
        benchmark::DoNotOptimize(metric.qualitySum());
    }
    label(state, field);
}
BENCHMARK(TrackingEvaluate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The field and the metric are const here, so each estimate starts from the same bars and only the
// candidate changes.
void TrackingEstimateWithBar(benchmark::State& state) {
    const RigidEditorField field = fieldFor(state.range(0));
    const TrackingMetric metric(&field, &trackingCache());
    const auto candidates = acceptableBars(field);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(metric.estimateWithBar(candidates[i++ % candidates.size()]));
    }
    label(state, field);
}
BENCHMARK(TrackingEstimateWithBar)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void FeaturesEvaluate(benchmark::State& state) {
    const RigidEditorField field = fieldFor(state.range(0));
    FeaturesMetric metric(&field, &featuresCache());
    for (auto _ : state) {
        metric.evaluate();
        benchmark::DoNotOptimize(metric.getQuality());
    }
    label(state, field);
    state.counters["features"] = static_cast<double>(metric.getFeatures().size());
}
BENCHMARK(FeaturesEvaluate)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void FeaturesEstimateWithBar(benchmark::State& state) {
    const RigidEditorField field = fieldFor(state.range(0));
    const FeaturesMetric metric(&field, &featuresCache());
    const auto candidates = acceptableBars(field);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(metric.estimateWithBar(candidates[i++ % candidates.size()]));
    }
    label(state, field);
}
BENCHMARK(FeaturesEstimateWithBar)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A 40 x 40 "ceiling" field with n bars within 4 cells of (20, 20), drawn at random from the
// densest packing (rotation-0 bars on every other column of every row; at most 44).
VuntEnvironmentRigidField denseCluster(int n) {
    // Nine rows of five columns give 45 places. Leaving out (20, 20) makes 44 and keeps that cell
    // open for the bar that FindChanges asks about.
    std::vector<RigidBar> packing;
    for (int32_t y = 16; y <= 24; ++y) {
        for (int32_t x = 16; x <= 24; x += 2) {
            if (x != 20 || y != 20) {
                packing.push_back({x, y, 0});
            }
        }
    }
    // Seeding with n gives each size its own order, so the bars for 12 need not include those for
    // 8.
    std::shuffle(packing.begin(), packing.end(), std::mt19937(static_cast<unsigned>(n)));
    RigidEditorField field({40, 40}, editorCache("ceiling"));
    // An n above 44 yields just the 44 bars of the packing.
    for (int i = 0; i < n && i < static_cast<int>(packing.size()); ++i) {
        field.addBar(packing[static_cast<std::size_t>(i)]);
    }
    return field;
}

// Shared body of the two search benchmarks, which differ only in the search argument. The registry
// is const, so the bar is not added and each iteration answers the same question. The result sets
// are created inside the loop, so their setup and release count towards the time.
void FindChanges(benchmark::State& state, FeatureRegistry::SubsetSearch search) {
    const VuntEnvironmentRigidField field = denseCluster(static_cast<int>(state.range(0)));
    const FeatureRegistry registry(&field);
    const RigidBar bar{20, 20, 0};
    std::size_t added = 0;
    for (auto _ : state) {
        FeatureSet gained, lost;
        registry.findChangesWithBar(bar, gained, lost, search);
        added = gained.size() + lost.size();
    }
    state.counters["barsAround"] = static_cast<double>(field.bars().size());
    state.counters["changes"] = static_cast<double>(added);
}

void FindChangesPolynomial(benchmark::State& state) {
    FindChanges(state, FeatureRegistry::SubsetSearch::Polynomial);
}
BENCHMARK(FindChangesPolynomial)
    ->Arg(8)
    ->Arg(12)
    ->Arg(16)
    ->Arg(20)
    ->Arg(30)
    ->Arg(44)
    ->Unit(benchmark::kMicrosecond);

void FindChangesLiteral(benchmark::State& state) {
    FindChanges(state, FeatureRegistry::SubsetSearch::Literal);
}
// Registered up to 20 bars only, while the polynomial search goes on to 44. The list of sizes in
// main can hold only values registered for both.
BENCHMARK(FindChangesLiteral)->Arg(8)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        for (const char* n : {"8", "12", "16", "20"}) {
            const std::string label =
                std::string("findChangesWithBar, ") + n + " bars around, literal / polynomial";
            // Each name is the function name, a slash and the registered argument, so a renamed
            // function or changed argument must be changed here too.
            reporter.printRatio(label.c_str(), std::string("FindChangesLiteral/") + n,
                                std::string("FindChangesPolynomial/") + n);
        }
    });
}
