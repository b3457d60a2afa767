#include "EnvironmentBenchSupport.h"
#include "bench/BenchRatios.h"
#include "environment/core/BarColumnIndex.h"
#include "environment/core/RigidEditorField.h"

#include <memory>
#include <random>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

// A field of the given side with acceptable "yellow" bars at random (fixed seed) at one bar per
// ten cells, or as many as fit.
RigidEditorField denseField(int side) {
    return EnvironmentBench::randomField("yellow", side, static_cast<std::size_t>(side * side / 10), 17);
}

void AddRemovePair(benchmark::State& state) {
    RigidEditorField field = denseField(100);
    std::vector<RigidBar> free;
    std::mt19937 random(3);
    while (free.size() < 256) {
        const RigidBar bar{static_cast<int32_t>(random() % 100), static_cast<int32_t>(random() % 100),
                           static_cast<uint8_t>(random() % 4)};
        if (field.isBarAcceptable(bar)) {
            free.push_back(bar);
        }
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const RigidBar& bar = free[i++ % free.size()];
        field.addBar(bar);
        field.removeBar(bar);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AddRemovePair);

void CopyField(benchmark::State& state) {
    const RigidEditorField field = denseField(100);
    state.counters["bars"] = static_cast<double>(field.bars().size());
    for (auto _ : state) {
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is measured
        RigidEditorField copy(field);
        benchmark::DoNotOptimize(copy.bars().data());
    }
}
BENCHMARK(CopyField)->Unit(benchmark::kMicrosecond);

void BuildColumnIndex(benchmark::State& state) {
    const RigidEditorField field = denseField(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        BarColumnIndex index(&field);
        benchmark::DoNotOptimize(index.nextBarRow(0, 0));
    }
}
BENCHMARK(BuildColumnIndex)->Arg(100)->Unit(benchmark::kMicrosecond);

void WindowQuery(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const RigidEditorField field = denseField(side);
    const BarColumnIndex index(&field);
    // The same number of windows at random places on both sizes, so neither run can be helped by
    // a short repeating pattern of queries.
    std::vector<IntRect> windows;
    std::mt19937 random(9);
    for (int i = 0; i < 8192; ++i) {
        const int x = static_cast<int>(random() % static_cast<unsigned>(side - 14));
        const int y = static_cast<int>(random() % static_cast<unsigned>(side - 14));
        windows.push_back({x, y, x + 14, y + 14});
    }
    std::size_t i = 0;
    std::vector<RigidBar> found;
    std::size_t bars = 0;
    for (auto _ : state) {
        IntRect rect = windows[i++ % windows.size()];
        found.clear();
        index.appendBarsInRect(rect, found);
        bars += found.size();
    }
    state.counters["barsPerWindow"] = static_cast<double>(bars) / static_cast<double>(state.iterations());
}
BENCHMARK(WindowQuery)->Arg(100)->Arg(20)->Arg(400);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        reporter.printRatio("15 x 15 window query, 100 x 100 over 20 x 20", "WindowQuery/100",
                            "WindowQuery/20");
        // The step from 20 to 100 is the data leaving the first-level cache; a larger field
        // again shows whether the query itself grows with the field.
        reporter.printRatio("15 x 15 window query, 400 x 400 over 100 x 100", "WindowQuery/400",
                            "WindowQuery/100");
    });
}
