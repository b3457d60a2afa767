#pragma once

#include "Parallel/ThreadRandom.h"
#include "environment/core/RoutingGrid.h"

#include <functional>

namespace OndrixService {

// What an automatic router is given besides the grid: the capacity of a socket, the generator
// it draws from, and where it reports its progress (0..1).
struct RoutingRun {
    int32_t maxBarsForSocket = 7;
    OndrixFramework::RandomGenerator* random = nullptr;
    std::function<void(double)> progress;
};

// The three automatic routers. Each replaces the grid's cables by its own result and leaves
// the joints classified and counted (returned). A stopped run throws RoutingCancelled from its
// next search; the grid is then half done, so callers route a copy.

// Greedy: always the shortest remaining connection from any socket's network.
RoutingCounts routeClosestFirst(RoutingGrid& grid, const RoutingRun& run);
// Bars assigned to sockets by path length first; then ten random orders per socket, the best
// kept.
RoutingCounts routeAssignThenOrder(RoutingGrid& grid, const RoutingRun& run);
// A thousand random restarts, each bar taken by the nearest socket that can still take it.
RoutingCounts routeRandomRestarts(RoutingGrid& grid, const RoutingRun& run);

// Indices 0 .. n - 1 in an order drawn from `random`: element k is swapped with element
// next() mod k, for k from n - 1 down to 1.
void shuffleIndices(std::vector<std::size_t>& indices, OndrixFramework::RandomGenerator& random);

} // namespace OndrixService
