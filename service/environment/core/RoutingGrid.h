#pragma once

#include "environment/core/RigidEditorField.h"
#include "environment/core/RoutingState.h"

#include <atomic>
#include <cfloat>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace OndrixService {

// A search given up because its run was stopped.
class RoutingCancelled : public std::runtime_error {
public:
    RoutingCancelled() : std::runtime_error("routing stopped") {}
};

// A straight run of cable: cells start + i * direction for i = 0 .. length.
struct CableRun {
    CellVector start;
    CellVector direction;
    int32_t length = 0;
};

// The cable graph of a routing state over a field: cables join cells no bar covers, and a bar is
// entered and left only through its own cell from its end cells. Lays cables with a best-first
// search (a step costs 1, a turn 0.5 more, and a cost function guides and forbids), and works out
// networks, joints and patches. Works on one state and one field, on one thread at a time.
class RoutingGrid {
public:
    // A cost of a cell: negative forbids it.
    struct ManhattanCost {
        CellVector target;
        float operator()(CellVector c) const {
            return static_cast<float>(std::abs(c.x - target.x) + std::abs(c.y - target.y));
        }
    };
    // Forbids the cells of other networks (of every network for id -1).
    struct RouteAwareCost {
        const RoutingState* state;
        CellVector target;
        int32_t id;
        float operator()(CellVector c) const;
    };

    // A depth no cable reaches, set before a network is walked.
    static constexpr int32_t kUnvisitedDepth = 100500;

    RoutingGrid(const RigidEditorField& field, RoutingState& state);

    const RigidEditorField& field() const { return *m_field; }
    RoutingState& state() { return *m_state; }
    const RoutingState& state() const { return *m_state; }
    // Searches check this flag first and throw RoutingCancelled once it is set.
    void setCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }
    // Searches made so far.
    uint64_t searches() const { return m_searches; }

    ManhattanCost manhattanCost(CellVector target) const { return {target}; }
    RouteAwareCost routeAwareCost(CellVector target, int32_t id) const { return {m_state, target, id}; }

    bool inGrid(CellVector c) const { return m_state->routingCells.contains(c.x, c.y); }
    RoutingCell& cell(CellVector c) { return m_state->routingCells(c.x, c.y); }
    const RoutingCell& cell(CellVector c) const { return m_state->routingCells(c.x, c.y); }
    bool covered(CellVector c) const { return m_field->getCoveringBar(c.x, c.y).has_value(); }

    std::vector<CellVector> getRoutingNeighbours(CellVector c) const;
    void linkCells(CellVector a, CellVector b, bool connect);
    void cutCablesAt(CellVector c);
    // Target first, a start cell last; empty when the target cannot be reached.
    template <class Cost>
    std::vector<CellVector> findPath(const std::vector<CellVector>& starts, CellVector target,
                                     const Cost& cost);
    void applyPath(const std::vector<CellVector>& path, int32_t socketId);
    // A cable from a to b drawn by hand; never joins two networks.
    bool routeBetween(CellVector a, CellVector b);
    // A fresh grid of the field's size; sockets stay.
    void resetRoutingCells();
    // The bars a path would newly power: its cells but the last that a bar covers whose own
    // cell belongs to no network.
    int32_t newBars(const std::vector<CellVector>& path) const;

    // -1 when the cabling is not a forest of trees each rooted at one socket, else the number
    // of cells the sockets claim. Sets routes, depths and the sockets' bar counts.
    double evaluateNetworks();
    void classifyJoint(CellVector p);
    std::vector<CableRun> findCableRuns() const;
    // Fits joints at sockets and along straight runs and counts joints and patches.
    RoutingCounts countJointsAndPatches();
    // Every cell classified afresh, then counted.
    RoutingCounts refreshJoints();

private:
    struct OpenEntry {
        CellVector position;
        CellVector previous;
        float estimate;
        float cost;
        float priority() const { return estimate + cost; }
    };
    struct SearchNode {
        bool closed = false;
        CellVector previous{-1, -1};
        float cost = FLT_MAX;
    };

    // Writes the neighbours into `out` (cleared first): the search's allocation-free form.
    void neighbours(CellVector c, std::vector<CellVector>& out) const;
    bool claimNetwork(CellVector socket, int32_t id, double& counter);
    static void push(std::vector<OpenEntry>& heap, const OpenEntry& entry);
    static OpenEntry pop(std::vector<OpenEntry>& heap);

    const RigidEditorField* m_field;
    RoutingState* m_state;
    const std::atomic<bool>* m_cancel = nullptr;
    uint64_t m_searches = 0;
    std::vector<CellVector> m_scratch;
};

template <class Cost>
std::vector<CellVector> RoutingGrid::findPath(const std::vector<CellVector>& starts, CellVector target,
                                              const Cost& cost) {
    if (m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed)) {
        throw RoutingCancelled();
    }
    ++m_searches;
    const IntRect fieldRect = m_field->rect();
    Array2d<SearchNode> nodes(fieldRect);
    // Existing cables are neither crossed nor touched.
    const IntRect shared = fieldRect.intersected(m_state->routingCells.rect());
    for (int32_t y = shared.y1; y <= shared.y2; ++y) {
        for (int32_t x = shared.x1; x <= shared.x2; ++x) {
            if (!m_state->routingCells(x, y).links.empty()) {
                nodes(x, y).closed = true;
            }
        }
    }
    std::vector<OpenEntry> open;
    for (const CellVector& start : starts) {
        if (!nodes.contains(start.x, start.y)) {
            continue;
        }
        push(open, {start, {-1, -1}, cost(start), 0.0f});
        nodes(start.x, start.y).closed = false;
    }
    if (!nodes.contains(target.x, target.y)) {
        return {};
    }
    nodes(target.x, target.y).closed = false;

    bool found = false;
    std::vector<CellVector>& around = m_scratch;
    while (!open.empty()) {
        const OpenEntry e = pop(open);
        SearchNode& node = nodes(e.position.x, e.position.y);
        if (node.closed) {
            continue;
        }
        node.previous = e.previous;
        if (e.position == target) {
            found = true;
            break;
        }
        node.closed = true;
        node.cost = e.cost;
        neighbours(e.position, around);
        for (const CellVector& n : around) {
            // End cells of a bar may lie outside the field: they have no node.
            if (!nodes.contains(n.x, n.y) || nodes(n.x, n.y).closed) {
                continue;
            }
            float g = node.cost + 1.0f;
            if (node.previous.x >= 0) {
                const CellVector d1 = n - e.position;
                const CellVector d0 = e.position - node.previous;
                if (static_cast<float>(d1.x * d0.x + d1.y * d0.y) < 0.1f) {
                    g += 0.5f;
                }
            }
            const float h = cost(n);
            if (h >= 0) {
                push(open, {n, e.position, h, g});
            }
        }
    }
    if (!found) {
        return {};
    }
    std::vector<CellVector> path{target};
    // A path never repeats a cell, so it is no longer than the field has cells.
    while (path.size() <= nodes.size()) {
        const CellVector previous = nodes(path.back().x, path.back().y).previous;
        if (previous.x < 0) {
            break;
        }
        path.push_back(previous);
    }
    return path;
}

} // namespace OndrixService
