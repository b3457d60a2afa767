// Cable routing: one cable search against a plain Dijkstra over the same cable steps, the three
// routers (with their search counts), on fields with bars.

#include "EnvironmentBenchSupport.h"
#include "bench/BenchRatios.h"
#include "environment/core/RoutingGrid.h"
#include "environment/core/RoutingStrategies.h"

#include <queue>
#include <string>
#include <vector>

using namespace OndrixService;

namespace {

// Turns the benchmark argument into a side length. Benchmark names carry the argument and not the
// side, so main calls this again for its labels.
int sideOf(int64_t which) {
    return which == 0 ? 20 : which == 1 ? 50 : 100;
}

// Bars on about a twelfth of the cells, so cables wind between them.
RigidEditorField fieldOf(int side) {
    // Integer division sets the number of bars asked for: 33, 208 and 833 for sides of 20, 50 and
    // 100.
    return EnvironmentBench::randomField("puzzle", side, static_cast<std::size_t>(side * side / 12), 5);
}

// Four sockets, one in the middle of each edge (moved along it until free).
void placeSockets(RoutingGrid& grid) {
    const IntRect r = grid.field().rect();
    const CellVector mids[4] = {{r.x2 / 2, r.y1}, {r.x2, r.y2 / 2}, {r.x2 / 2, r.y2}, {r.x1, r.y2 / 2}};
    const CellVector along[4] = {{1, 0}, {0, 1}, {1, 0}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        CellVector c = mids[k];
        // The top and bottom sockets move towards larger x, the left and right ones towards larger
        // y. This relies on a free cell between the middle of the edge and its end.
        while (grid.covered(c)) {
            c = c + along[k];
        }
        grid.state().powerSockets.push_back({c, 0});
    }
}

// The same search with uniform steps, no turn cost and no guide: a baseline of the graph walk.
std::size_t dijkstra(const RoutingGrid& grid, CellVector start, CellVector target) {
    const IntRect r = grid.field().rect();
    Array2d<float> cost(r, 1e30f);
    using Entry = std::pair<float, CellVector>;
    // The queue puts its greatest element on top, so the comparison is reversed to bring out the
    // cheapest entry first.
    auto later = [](const Entry& a, const Entry& b) { return a.first > b.first; };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> open(later);
    cost(start.x, start.y) = 0;
    open.push({0, start});
    std::size_t settled = 0;
    while (!open.empty()) {
        const auto [c, p] = open.top();
        open.pop();
        // Drops an entry whose cell has since been reached more cheaply. With steps that all cost
        // 1, entries leave the queue in rising cost, so a cell's first cost is already its lowest;
        // the check starts to matter once steps differ in cost.
        if (c > cost(p.x, p.y)) {
            continue;
        }
        ++settled;
        if (p == target) {
            break;
        }
        for (const CellVector& n : grid.getRoutingNeighbours(p)) {
            // The bounds test must come first, because the cost array covers only the field's
            // rectangle.
            if (r.contains(n.x, n.y) && c + 1 < cost(n.x, n.y)) {
                cost(n.x, n.y) = c + 1;
                open.push({c + 1, n});
            }
        }
    }
    // Includes the target when it was reached; otherwise this is the number of cells reachable
    // from the start.
    return settled;
}

// Holds a field, its routing grid and two free cells near opposite corners for both path
// benchmarks. The grid is constructed from field and state, and members are initialised in the
// order of declaration, so grid must stay below both.
struct SearchFixture {
    explicit SearchFixture(int64_t which) : field(fieldOf(sideOf(which))), grid(field, state) {
        grid.resetRoutingCells();
        const int side = sideOf(which);
        start = {0, 0};
        target = {side - 1, side - 1};
        // Start moves right along the first row and target left along the last, each until it
        // meets a free cell.
        while (grid.covered(start)) {
            start.x += 1;
        }
        while (grid.covered(target)) {
            target.x -= 1;
        }
    }
    RigidEditorField field;
    RoutingState state;
    RoutingGrid grid;
    CellVector start;
    CellVector target;
};

void BM_FindPath(benchmark::State& state) {
    SearchFixture f(state.range(0));
    std::size_t length = 0;
    for (auto _ : state) {
        length = f.grid.findPath({f.start}, f.target, f.grid.manhattanCost(f.target)).size();
        benchmark::DoNotOptimize(length);
    }
    state.counters["path"] = static_cast<double>(length);
}

void BM_PlainDijkstra(benchmark::State& state) {
    SearchFixture f(state.range(0));
    std::size_t settled = 0;
    for (auto _ : state) {
        settled = dijkstra(f.grid, f.start, f.target);
        benchmark::DoNotOptimize(settled);
    }
    state.counters["settled"] = static_cast<double>(settled);
}

template <RoutingCounts (*Router)(RoutingGrid&, const RoutingRun&)> void BM_Router(benchmark::State& state) {
    const int side = state.range(0) == 0 ? 20 : 50;
    // The larger field is also sparser: 40 bars on 400 cells is one per ten, 150 on 2,500 about
    // one per 17.
    const std::size_t bars = state.range(0) == 0 ? 40 : 150;
    RigidEditorField field = EnvironmentBench::randomField("puzzle", side, bars, 9);
    uint64_t searches = 0;
    for (auto _ : state) {
        // Each iteration routes from a fresh state, so no cables carry over. Resetting the cells
        // and placing the sockets therefore fall within the measured time.
        RoutingState routing;
        RoutingGrid grid(field, routing);
        grid.resetRoutingCells();
        placeSockets(grid);
        OndrixFramework::RandomGenerator random;
        RoutingRun run;
        run.random = &random;
        Router(grid, run);
        searches = grid.searches();
    }
    state.counters["bars"] = static_cast<double>(field.bars().size());
    state.counters["searches"] = static_cast<double>(searches);
}

// Registers arguments 0, 1 and 2, the same three that main loops over to pair this search with the
// baseline.
BENCHMARK(BM_FindPath)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDijkstra)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Router, routeClosestFirst)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_Router, routeAssignThenOrder)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_Router, routeRandomRestarts)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        for (int i = 0; i < 3; ++i) {
            const std::string side = std::to_string(sideOf(i));
            reporter.printRatio(("findPath / plain Dijkstra, " + side + " x " + side).c_str(),
                                "BM_FindPath/" + std::to_string(i), "BM_PlainDijkstra/" + std::to_string(i));
        }
    });
}
