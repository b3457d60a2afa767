/*
 * Lays the cables that join bars to power sockets, with three alternative routers working on one
 * RoutingGrid. A router searches from a socket's tree, the cells its network already covers, to a
 * bar's own cell, then lays the path found and grows the tree by it, so later searches can branch
 * off the network. The greedy router commits each path for good; the other two run trials, keep a
 * copy of the best-scored cells and put it back before finishRouting.
 */
#include "environment/core/RoutingStrategies.h"

#include <algorithm>
#include <cfloat>
#include <numeric>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

constexpr int kOrderTrials = 10;
constexpr int kRestarts = 1000;
// What a bar left without power adds to a trial's score.
constexpr float kUnreachedBarPenalty = 100.0f;

void report(const RoutingRun& run, double progress) {
    if (run.progress) {
        run.progress(progress);
    }
}

CellVector ownCell(const RigidBar& bar) {
    return {bar.x, bar.y};
}

// Appends the path's cells but the last (the start it grew from) to a socket's tree.
void grow(std::vector<CellVector>& tree, const std::vector<CellVector>& path) {
    // The last cell is already in the tree, so adding it would list it twice. The path must not be
    // empty, as end() - 1 would then be invalid; the callers pass paths of two cells or more.
    tree.insert(tree.end(), path.begin(), path.end() - 1);
}

// Lower is better. Only the bars listed are checked for power, and each one whose own cell has no
// route costs as much as a hundred patches: two such bars with 5 one-link and 12 two-link patches
// give 200 + 17 = 217. Joints do not enter the score.
float score(const RoutingGrid& grid, const std::vector<std::size_t>& bars, const RoutingCounts& counts) {
    const auto& all = grid.field().bars();
    float unreached = 0;
    for (const std::size_t index : bars) {
        if (grid.cell(ownCell(all[index])).route == -1) {
            unreached += kUnreachedBarPenalty;
        }
    }
    return unreached + static_cast<float>(counts.x1 + counts.x0);
}

struct Candidate {
    std::size_t bar;
    std::size_t socket;
    int32_t length;
};

void sortByLength(std::vector<Candidate>& candidates) {
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.length < b.length; });
}

// Counts cells, not links: a path of four cells gives 4. Empty and one-cell paths both give -1,
// which sorts first and has to be skipped by the loops that pick candidates.
int32_t pathLength(const std::vector<CellVector>& path) {
    return path.size() > 1 ? static_cast<int32_t>(path.size()) : -1;
}

// Keeps the grid's cells when the trial scored better than every one before it.
void keepIfBetter(float trialScore, const RoutingGrid& grid, float& best, Array2d<RoutingCell>& bestGrid) {
    if (trialScore >= 0 && trialScore < best) {
        best = trialScore;
        bestGrid = grid.state().routingCells;
    }
}

// Every strategy ends alike: the joints of the routes kept are counted, then the networks are
// evaluated again, so the sockets' bar counts are those of the grid kept, not of a last trial.
RoutingCounts finishRouting(RoutingGrid& grid, const RoutingRun& run) {
    const RoutingCounts counts = grid.refreshJoints();
    grid.evaluateNetworks();
    report(run, 1.0);
    return counts;
}

} // namespace

// As k itself is left out of the draw, no element keeps its place when there are two or more:
// three indices come out as 1, 2, 0 or as 2, 0, 1.
void shuffleIndices(std::vector<std::size_t>& indices, OndrixFramework::RandomGenerator& random) {
    for (std::size_t k = indices.size(); k-- > 1;) {
        std::swap(indices[k], indices[static_cast<std::size_t>(random.next()) % k]);
    }
}

RoutingCounts routeClosestFirst(RoutingGrid& grid, const RoutingRun& run) {
    RoutingState& state = grid.state();
    const auto& bars = grid.field().bars();
    grid.resetRoutingCells();
    // The capacity checks below read the sockets' barsCount, so counts from earlier cables have to
    // be renewed for the emptied grid first.
    grid.evaluateNetworks();
    std::vector<std::vector<CellVector>> trees;
    for (const PowerSocket& socket : state.powerSockets) {
        trees.push_back({socket.position});
    }
    std::vector<std::size_t> remainingBars(bars.size());
    std::iota(remainingBars.begin(), remainingBars.end(), std::size_t{0});
    std::vector<std::size_t> remainingSockets(state.powerSockets.size());
    std::iota(remainingSockets.begin(), remainingSockets.end(), std::size_t{0});
    const std::size_t total = bars.size();
    // Each round lays at most one path and then searches all open pairs afresh, since new cables
    // change both the tree and the cells the other paths were found on.
    while (!remainingBars.empty() && !remainingSockets.empty()) {
        report(run, total == 0
                        ? 1.0
                        : 1.0 - static_cast<double>(remainingBars.size()) / static_cast<double>(total));
        // Only the pairs still open are candidates; the paths found are those laid.
        std::vector<Candidate> candidates;
        std::vector<std::vector<CellVector>> paths;
        for (const std::size_t j : remainingSockets) {
            for (const std::size_t i : remainingBars) {
                const CellVector target = ownCell(bars[i]);
                paths.push_back(grid.findPath(trees[j], target, grid.manhattanCost(target)));
                candidates.push_back({i, j, pathLength(paths.back())});
            }
        }
        // Sorting indices instead of the candidates keeps candidates[k] and paths[k] a pair.
        // Lengths 7, 3 and -1 give the order 2, 1, 0.
        std::vector<std::size_t> order(candidates.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return candidates[a].length < candidates[b].length; });
        bool accepted = false;
        for (const std::size_t k : order) {
            const Candidate& c = candidates[k];
            if (c.length == -1) {
                continue;
            }
            const std::vector<CellVector>& path = paths[k];
            // The whole path has to fit, not just its target: with a capacity of 7 and 5 bars
            // held, room is 2, and a path that brings 3 new bars yields to the next shortest.
            const int32_t room = run.maxBarsForSocket - state.powerSockets[c.socket].barsCount;
            if (grid.newBars(path) > room) {
                continue;
            }
            grow(trees[c.socket], path);
            grid.applyPath(path, static_cast<int32_t>(c.socket));
            remainingBars.erase(std::find(remainingBars.begin(), remainingBars.end(), c.bar));
            if (state.powerSockets[c.socket].barsCount >= run.maxBarsForSocket) {
                remainingSockets.erase(std::find(remainingSockets.begin(), remainingSockets.end(), c.socket));
            }
            accepted = true;
            break;
        }
        // Nothing was laid, so another round would find the same paths again and the loop would
        // not end.
        if (!accepted) {
            break;
        }
    }
    return finishRouting(grid, run);
}

// Works in two stages. Path lengths measured on the empty grid decide which socket takes which
// bar; then the sockets are routed in index order, each on top of the best cables kept for those
// before it.
RoutingCounts routeAssignThenOrder(RoutingGrid& grid, const RoutingRun& run) {
    RoutingState& state = grid.state();
    const auto& bars = grid.field().bars();
    const std::size_t socketCount = state.powerSockets.size();
    grid.resetRoutingCells();
    std::vector<Candidate> candidates;
    for (std::size_t j = 0; j < socketCount; ++j) {
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const CellVector target = ownCell(bars[i]);
            candidates.push_back({i, j,
                                  pathLength(grid.findPath({state.powerSockets[j].position}, target,
                                                           grid.manhattanCost(target)))});
        }
    }
    sortByLength(candidates);
    // A negative capacity compares as a very large count, as an unsigned setting would.
    const std::size_t capacity = static_cast<std::size_t>(static_cast<int64_t>(run.maxBarsForSocket));
    std::vector<std::vector<std::size_t>> assigned(socketCount);
    std::vector<bool> taken(bars.size(), false);
    // The shortest pairs choose first. With capacity 1 and lengths 3 for bar 0 and 4 for bar 1 at
    // socket 0, bar 1 is left for socket 1 even if its path there has length 9.
    for (const Candidate& c : candidates) {
        if (c.length != -1 && assigned[c.socket].size() < capacity && !taken[c.bar]) {
            assigned[c.socket].push_back(c.bar);
            taken[c.bar] = true;
        }
    }
    grid.resetRoutingCells();
    Array2d<RoutingCell> snapshot = state.routingCells;
    for (std::size_t j = 0; j < socketCount; ++j) {
        report(run, static_cast<double>(j) / static_cast<double>(socketCount));
        float best = FLT_MAX;
        Array2d<RoutingCell> bestGrid = snapshot;
        for (int trial = 0; trial < kOrderTrials; ++trial) {
            state.routingCells = snapshot;
            std::vector<std::size_t> order(assigned[j].size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            shuffleIndices(order, *run.random);
            std::vector<CellVector> tree{state.powerSockets[j].position};
            for (const std::size_t position : order) {
                const CellVector target = ownCell(bars[assigned[j][position]]);
                const auto path =
                    grid.findPath(tree, target, grid.routeAwareCost(target, static_cast<int32_t>(j)));
                if (path.size() > 1) {
                    grow(tree, path);
                    grid.applyPath(path, static_cast<int32_t>(j));
                }
            }
            // Only this socket's bars can be charged as unreached; those of later sockets have not
            // been routed yet.
            keepIfBetter(score(grid, assigned[j], grid.countJointsAndPatches()), grid, best, bestGrid);
        }
        snapshot = std::move(bestGrid);
    }
    state.routingCells = std::move(snapshot);
    return finishRouting(grid, run);
}

// An iteration routes the bars of all sockets together and is scored as a whole, so the grid kept
// is one complete iteration and not a mix of several.
RoutingCounts routeRandomRestarts(RoutingGrid& grid, const RoutingRun& run) {
    RoutingState& state = grid.state();
    const auto bars = grid.field().bars();
    const std::size_t socketCount = state.powerSockets.size();
    float best = FLT_MAX;
    grid.resetRoutingCells();
    Array2d<RoutingCell> bestGrid = state.routingCells;
    std::vector<std::size_t> socketOrder(socketCount);
    std::iota(socketOrder.begin(), socketOrder.end(), std::size_t{0});
    std::vector<std::size_t> allBars(bars.size());
    for (int iteration = 0; iteration < kRestarts; ++iteration) {
        report(run, static_cast<double>(iteration) / kRestarts);
        grid.resetRoutingCells();
        std::vector<std::vector<CellVector>> trees;
        for (PowerSocket& socket : state.powerSockets) {
            socket.barsCount = 0;
            trees.push_back({socket.position});
        }
        std::iota(allBars.begin(), allBars.end(), std::size_t{0});
        shuffleIndices(allBars, *run.random);
        for (const std::size_t b : allBars) {
            const CellVector target = ownCell(bars[b]);
            // An earlier path may have run through this bar's cell and already given it a route.
            if (grid.cell(target).route != -1) {
                continue;
            }
            std::sort(socketOrder.begin(), socketOrder.end(), [&](std::size_t a, std::size_t c) {
                const CellVector pa = state.powerSockets[a].position;
                const CellVector pc = state.powerSockets[c].position;
                const int32_t da =
                    (pa.x - target.x) * (pa.x - target.x) + (pa.y - target.y) * (pa.y - target.y);
                const int32_t dc =
                    (pc.x - target.x) * (pc.x - target.x) + (pc.y - target.y) * (pc.y - target.y);
                return da < dc;
            });
            // When next() is a multiple of 4 the second nearest socket is tried first, which lets
            // the restarts reach assignments that strict nearness would rule out.
            if (socketOrder.size() >= 2 && run.random->next() % 4 == 0) {
                std::swap(socketOrder[0], socketOrder[1]);
            }
            for (const std::size_t j : socketOrder) {
                const int32_t remaining = run.maxBarsForSocket - state.powerSockets[j].barsCount;
                if (remaining < 1) {
                    continue;
                }
                const auto path =
                    grid.findPath(trees[j], target, grid.routeAwareCost(target, static_cast<int32_t>(j)));
                // A missing path, or one that brings more bars than fit, passes the bar to the
                // next socket in the order; if none takes it, the bar is not tried again in this
                // iteration.
                if (path.size() > 1 && grid.newBars(path) <= remaining) {
                    grow(trees[j], path);
                    grid.applyPath(path, static_cast<int32_t>(j));
                    break;
                }
            }
        }
        grid.evaluateNetworks();
        std::vector<std::size_t> everyBar(bars.size());
        std::iota(everyBar.begin(), everyBar.end(), std::size_t{0});
        keepIfBetter(score(grid, everyBar, grid.countJointsAndPatches()), grid, best, bestGrid);
    }
    state.routingCells = std::move(bestGrid);
    return finishRouting(grid, run);
}

} // namespace OndrixService
