/*
 * Maintains the cable graph held as link lists in a routing state and derives networks, joints and
 * patch counts from it. The steps open to a cable come from the field's bars; the path search
 * follows them, and applyPath turns a path into two-way links. evaluateNetworks later rebuilds
 * routes, depths and bar counts from the links alone, walking out from each socket. Joints are a
 * separate pass: cells are classified first, then countJointsAndPatches refines those joints in
 * place, so it needs a fresh classification before each call.
 */
#include "environment/core/RoutingGrid.h"

#include <algorithm>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

// Unclaimed cells and cells of network `id` cost their Manhattan distance to the target, so (1, 1)
// with target (3, 4) costs 2 + 3 = 5. The search drops a neighbour whose cost is negative, which
// keeps a cable from running through another network.
float RoutingGrid::RouteAwareCost::operator()(CellVector c) const {
    if (state->routingCells.contains(c.x, c.y)) {
        const int32_t route = state->routingCells(c.x, c.y).route;
        if (route != -1 && route != id) {
            return -1.0f;
        }
    }
    return static_cast<float>(std::abs(c.x - target.x) + std::abs(c.y - target.y));
}

// Only pointers are kept, so the field and the state must outlive the grid.
RoutingGrid::RoutingGrid(const RigidEditorField& field, RoutingState& state)
    : m_field(&field), m_state(&state) {
    m_scratch.reserve(16);
}

// A free cell leads to its free side neighbours and to the own cell of each bar ending on it; a
// bar's own cell leads only to that bar's ends. A path thus passes a bar as end, own cell, end,
// and such a step may be longer than one cell. Other body cells lead nowhere. Only the side steps
// are tested against the grid, so callers must test the bar cells and ends themselves.
void RoutingGrid::neighbours(CellVector c, std::vector<CellVector>& out) const {
    out.clear();
    if (!m_field->getCoveringBar(c.x, c.y)) {
        static const CellVector kSteps[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (const CellVector& step : kSteps) {
            const CellVector n = c + step;
            if (inGrid(n) && !m_field->getCoveringBar(n.x, n.y)) {
                out.push_back(n);
            }
        }
        for (const RigidBar& bar : m_field->getTouchingBars(c.x, c.y)) {
            out.push_back({bar.x, bar.y});
        }
        return;
    }
    if (const auto bar = m_field->getBarAt(c.x, c.y)) {
        for (const CellVector& end : m_field->getBarEndCells(*bar)) {
            out.push_back(end);
        }
    }
}

std::vector<CellVector> RoutingGrid::getRoutingNeighbours(CellVector c) const {
    std::vector<CellVector> result;
    neighbours(c, result);
    return result;
}

// Each side is searched before it is added to, so linking twice changes nothing. Both lists must
// change together, because the network walk and parse's check count on links being two-way.
void RoutingGrid::linkCells(CellVector a, CellVector b, bool connect) {
    if (!inGrid(a) || !inGrid(b)) {
        return;
    }
    auto& linksA = cell(a).links;
    auto& linksB = cell(b).links;
    if (connect) {
        if (std::find(linksB.begin(), linksB.end(), a) == linksB.end()) {
            linksB.push_back(a);
        }
        if (std::find(linksA.begin(), linksA.end(), b) == linksA.end()) {
            linksA.push_back(b);
        }
        return;
    }
    linksB.erase(std::remove(linksB.begin(), linksB.end(), a), linksB.end());
    linksA.erase(std::remove(linksA.begin(), linksA.end(), b), linksA.end());
}

void RoutingGrid::cutCablesAt(CellVector c) {
    if (!inGrid(c)) {
        return;
    }
    RoutingCell& cut = cell(c);
    cut.joint = kJointNone;
    // The cell's own list is the only record of which cells point back at it, so it is cleared
    // after this loop. A neighbour that keeps other links also keeps its old joint until it is
    // classified again.
    for (const CellVector& other : cut.links) {
        if (!inGrid(other)) {
            continue;
        }
        RoutingCell& linked = cell(other);
        linked.links.erase(std::remove(linked.links.begin(), linked.links.end(), c), linked.links.end());
        if (linked.links.empty()) {
            linked.joint = kJointNone;
        }
    }
    cut.links.clear();
}

// A binary heap with the lowest priority in front. The strict comparison leaves a new entry below
// a parent of equal priority.
void RoutingGrid::push(std::vector<OpenEntry>& heap, const OpenEntry& entry) {
    heap.push_back(entry);
    std::size_t i = heap.size() - 1;
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!(heap[parent].priority() > heap[i].priority())) {
            break;
        }
        std::swap(heap[parent], heap[i]);
        i = parent;
    }
}

// The heap must not be empty. Here a child of equal priority does move up, and the right one wins
// over an equal left one. This order decides which of several equally cheap paths the search
// returns, so changing a comparison can change the cables laid.
RoutingGrid::OpenEntry RoutingGrid::pop(std::vector<OpenEntry>& heap) {
    const OpenEntry top = heap.front();
    heap.front() = heap.back();
    heap.pop_back();
    std::size_t i = 0;
    const std::size_t size = heap.size();
    while (true) {
        const std::size_t l = 2 * i + 1;
        const std::size_t r = 2 * i + 2;
        std::size_t chosen = i;
        if (l < size && !(heap[l].priority() > heap[chosen].priority())) {
            chosen = l;
        }
        if (r < size && !(heap[r].priority() > heap[chosen].priority())) {
            chosen = r;
        }
        if (chosen == i) {
            break;
        }
        std::swap(heap[i], heap[chosen]);
        i = chosen;
    }
    return top;
}

void RoutingGrid::applyPath(const std::vector<CellVector>& path, int32_t socketId) {
    if (path.size() < 2) {
        return;
    }
    const std::size_t last = path.size() - 1;
    // Writing the bound as i + 1 avoids subtracting from an unsigned size. A path of two cells
    // skips this loop and is joined by the two calls after it.
    for (std::size_t i = 1; i + 1 < path.size(); ++i) {
        linkCells(path[i], path[i + 1], true);
        linkCells(path[i], path[i - 1], true);
    }
    linkCells(path[0], path[1], true);
    linkCells(path[last], path[last - 1], true);
    for (const CellVector& p : path) {
        if (!inGrid(p)) {
            continue;
        }
        if (const auto bar = m_field->getCoveringBar(p.x, p.y)) {
            const CellVector own{bar->x, bar->y};
            // The bar counts only while its own cell has no route. The route is written after this
            // test, so a later path over that cell does not count the bar again.
            if (socketId != -1 && inGrid(own) && cell(own).route == -1 &&
                static_cast<std::size_t>(socketId) < m_state->powerSockets.size()) {
                ++m_state->powerSockets[static_cast<std::size_t>(socketId)].barsCount;
            }
        }
        cell(p).route = socketId;
    }
}

// The routes of both ends must be current. If a is in network 2 and b in none, the cable takes id
// 2; if neither has one, it runs through unclaimed cells only and stays at -1. Equal ends give a
// one-cell path, which links nothing and still returns true.
bool RoutingGrid::routeBetween(CellVector a, CellVector b) {
    if (!inGrid(a) || !inGrid(b)) {
        return false;
    }
    const int32_t routeA = cell(a).route;
    const int32_t routeB = cell(b).route;
    if (routeA != -1 && routeB != -1 && routeA != routeB) {
        return false;
    }
    const int32_t id = routeA != -1 ? routeA : routeB;
    const std::vector<CellVector> path = findPath({a}, b, routeAwareCost(b, id));
    if (path.empty()) {
        return false;
    }
    applyPath(path, id);
    return true;
}

void RoutingGrid::resetRoutingCells() {
    Array2d<RoutingCell> cells(m_field->rect());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells.data()[i].links.reserve(4);
    }
    m_state->routingCells = std::move(cells);
}

int32_t RoutingGrid::newBars(const std::vector<CellVector>& path) const {
    int32_t count = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (const auto bar = m_field->getCoveringBar(path[i].x, path[i].y)) {
            const CellVector own{bar->x, bar->y};
            if (inGrid(own) && cell(own).route == -1) {
                ++count;
            }
        }
    }
    return count;
}

// Routes are cleared once but depths before each socket: the route reveals a cell claimed by an
// earlier socket, while a depth has meaning only within the current walk. Networks of 3 and 5
// cells give 8, and cables no socket reaches keep route -1 and are not counted. A failure returns
// at once and leaves the values set so far in place.
double RoutingGrid::evaluateNetworks() {
    Array2d<RoutingCell>& cells = m_state->routingCells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells.data()[i].route = -1;
    }
    for (PowerSocket& socket : m_state->powerSockets) {
        socket.barsCount = 0;
    }
    double counter = 0.0;
    for (std::size_t i = 0; i < m_state->powerSockets.size(); ++i) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            cells.data()[k].depth = kUnvisitedDepth;
        }
        if (!claimNetwork(m_state->powerSockets[i].position, static_cast<int32_t>(i), counter)) {
            return -1.0;
        }
    }
    return counter;
}

// The depth-first walk of one socket's network, with an explicit stack (a long cable would
// otherwise recurse once per cell) visiting the cells in the order the recursion would.
bool RoutingGrid::claimNetwork(CellVector socket, int32_t id, double& counter) {
    struct Frame {
        CellVector cell;
        int32_t depth;
        std::size_t next;
    };
    // Claims a cell for this network. It fails on a cell already claimed, so both a loop and a
    // meeting with another socket's network end the walk.
    auto enter = [&](CellVector p, int32_t d) {
        if (!inGrid(p)) {
            return false;
        }
        RoutingCell& c = cell(p);
        if (c.depth < d || c.route != -1) {
            return false; // a loop, or a cell another socket already holds
        }
        c.route = id;
        if (m_field->getCoveringBar(p.x, p.y)) {
            ++m_state->powerSockets[static_cast<std::size_t>(id)].barsCount;
        }
        counter += 1.0;
        c.depth = d;
        return true;
    };
    if (!enter(socket, 0)) {
        return false;
    }
    std::vector<Frame> stack{{socket, 0, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::vector<CellVector>& links = cell(top.cell).links;
        if (top.next >= links.size()) {
            stack.pop_back();
            continue;
        }
        // The link and depth are copied out and `next` is advanced before the push below, which
        // may move the frames and leave `top` dangling.
        const CellVector q = links[top.next++];
        const int32_t d = top.depth;
        // Links are two-way, so the parent shows up again and is known by its depth. In a ring of
        // four cells the depths run 0, 1, 2, 3; the last cell links back to depth 0, not 2, so
        // entering it fails and the loop is found.
        if (inGrid(q) && cell(q).depth == d - 1) {
            continue; // where the walk came from
        }
        if (!enter(q, d + 1)) {
            return false;
        }
        stack.push_back({q, d + 1, 0});
    }
    return true;
}

void RoutingGrid::classifyJoint(CellVector p) {
    RoutingCell& c = cell(p);
    c.joint = kJointNone;
    if (m_field->getCoveringBar(p.x, p.y)) {
        return;
    }
    switch (c.links.size()) {
    case 1:
        c.joint = kJointEnd;
        return;
    case 3:
        c.joint = kJointTee;
        return;
    case 4:
        c.joint = kJointCross;
        return;
    case 2: {
        // Each link sets the bit of its direction class, and two neighbouring bits mean a corner.
        // Copying bit 0 to bit 4 makes classes 3 and 0 neighbours: 1001 becomes 11001, and
        // shifting right reaches 11. Classes 0 and 2 give 10101, which never shows two adjacent
        // bits.
        unsigned m = 0;
        for (const CellVector& link : c.links) {
            m |= 1u << directionClass(link.x - p.x, link.y - p.y);
        }
        m |= (m & 1u) << 4;
        while (m >= 3) {
            if ((m & 3u) == 3u) {
                c.joint = kJointCorner;
                return;
            }
            m >>= 1;
        }
        // A cable that does not bend needs a joint only because of bars. With one bar ending here,
        // a link must lead to that bar; with two, the links are not consulted.
        const std::vector<RigidBar> touching = m_field->getTouchingBars(p.x, p.y);
        if (touching.size() == 1) {
            const CellVector own{touching[0].x, touching[0].y};
            if (c.links[0] == own || c.links[1] == own) {
                c.joint = kJointStraight;
            }
        } else if (touching.size() == 2) {
            c.joint = kJointStraight;
        }
        return;
    }
    default:
        return;
    }
}

// Only one side of a link is looked up, which is enough while links are two-way. Links to or from
// covered cells break a run, so a cable through a bar gives separate runs on either side.
std::vector<CableRun> RoutingGrid::findCableRuns() const {
    std::vector<CableRun> runs;
    const IntRect r = m_state->routingCells.rect();
    auto counts = [&](CellVector a, CellVector b) {
        if (covered(a) || covered(b)) {
            return false;
        }
        const auto& links = cell(a).links;
        return std::find(links.begin(), links.end(), b) != links.end();
    };
    // Lines along `direction` (columns, then rows), each scanned for runs of counted links.
    auto scan = [&](CellVector direction, int32_t lineFirst, int32_t lineLast, int32_t first, int32_t last) {
        for (int32_t line = lineFirst; line <= lineLast; ++line) {
            auto at = [&](int32_t i) { return direction.x == 0 ? CellVector{line, i} : CellVector{i, line}; };
            // -1 stands for no open run, which relies on grid coordinates not being negative.
            // Cells 2 to 5 of a line linked in a row give start 2 and length 3.
            int32_t start = -1;
            for (int32_t i = first; i < last; ++i) {
                if (counts(at(i), at(i + 1))) {
                    if (start < 0) {
                        start = i;
                    }
                } else if (start >= 0) {
                    runs.push_back({at(start), direction, i - start});
                    start = -1;
                }
            }
            // A run that reaches the edge of the grid meets no missing link to close it, so it is
            // closed here.
            if (start >= 0) {
                runs.push_back({at(start), direction, last - start});
            }
        }
    };
    scan({0, 1}, r.x1, r.x2, r.y1, r.y2);
    scan({1, 0}, r.y1, r.y2, r.x1, r.x2);
    return runs;
}

// Changes the joints it counts: a second call without classifying again would raise the socket
// joints once more, from corner to tee and then to cross.
RoutingCounts RoutingGrid::countJointsAndPatches() {
    RoutingCounts counts;
    // A socket through which a cable passes needs a joint to take the supply in.
    for (const PowerSocket& socket : m_state->powerSockets) {
        if (!inGrid(socket.position)) {
            continue;
        }
        RoutingCell& c = cell(socket.position);
        // This has to precede the cutting of runs, where a joint already present decides where a
        // patch ends.
        if (c.joint == kJointNone && c.links.size() == 2) {
            c.joint = kJointStraight;
        }
    }
    // Straight runs are cut into two-link patches with a straight joint between them; a run
    // reaching a joint after one link ends with a one-link patch.
    for (const CableRun& run : findCableRuns()) {
        // k is the number of links since the last joint. A run of 5 links with joints only at its
        // ends gets straight joints at cells 2 and 4, adding 2 to x1, and its last link adds 1 to
        // x0.
        int k = 0;
        for (int32_t i = 0; i <= run.length; ++i) {
            RoutingCell& c = cell({run.start.x + i * run.direction.x, run.start.y + i * run.direction.y});
            if (k == 1 && c.joint != kJointNone) {
                ++counts.x0;
                k = 0;
            } else if (k == 2) {
                k = 0;
                if (c.joint == kJointNone) {
                    c.joint = kJointStraight;
                }
                ++counts.x1;
            }
            ++k;
        }
    }
    // The supply comes in from outside the field.
    const IntRect field = m_field->rect();
    for (const PowerSocket& socket : m_state->powerSockets) {
        if (!inGrid(socket.position)) {
            continue;
        }
        const CellVector p = socket.position;
        RoutingCell& c = cell(p);
        // The supply is one more connection, so each joint moves up one kind. This follows the
        // cutting of runs, which may have put a straight joint on the socket.
        switch (c.joint) {
        case kJointEnd: {
            const CellVector l = c.links.front();
            // sign reduces a link to a bar's cell, which may be several cells away, to a unit
            // step. A socket at (0, 3) linked to (1, 3) has (-1, 3) opposite, outside the field,
            // so the supply runs straight in; linked to (0, 4) it has (0, 2) opposite, inside, so
            // the cable bends.
            const CellVector d{sign(l.x - p.x), sign(l.y - p.y)};
            c.joint = field.contains(p.x - d.x, p.y - d.y) ? kJointCorner : kJointStraight;
            break;
        }
        case kJointStraight:
        case kJointCorner:
            c.joint = kJointTee;
            break;
        case kJointTee:
            c.joint = kJointCross;
            break;
        default:
            break;
        }
    }
    const Array2d<RoutingCell>& cells = m_state->routingCells;
    // Counting comes last so that the totals include the joints added along runs and raised at
    // sockets. End joints are not counted.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        switch (cells.data()[i].joint) {
        case kJointStraight:
            ++counts.straightJoints;
            break;
        case kJointCorner:
            ++counts.cornerJoints;
            break;
        case kJointTee:
            ++counts.tJoints;
            break;
        case kJointCross:
            ++counts.crossJoints;
            break;
        default:
            break;
        }
    }
    return counts;
}

// All cells are classified before any counting, since that resets straight joints left by an
// earlier count and a run's patches depend on the joints further along it.
RoutingCounts RoutingGrid::refreshJoints() {
    const IntRect r = m_state->routingCells.rect();
    for (int32_t y = r.y1; y <= r.y2; ++y) {
        for (int32_t x = r.x1; x <= r.x2; ++x) {
            classifyJoint({x, y});
        }
    }
    return countJointsAndPatches();
}

} // namespace OndrixService
