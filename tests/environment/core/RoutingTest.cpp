// The cable grid: neighbours, links, the best-first search and its tie rules, networks,
// joints and patches, the three routers, and the routing file body.

#include "EnvironmentTestSupport.h"
#include "environment/core/RoutingFile.h"
#include "environment/core/RoutingGrid.h"
#include "environment/core/RoutingStrategies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <set>
#include <utility>

using namespace Ondrix::Records;
using namespace OndrixService;

using EnvironmentTest::bar;
using EnvironmentTest::editorCache;

namespace {

using Path = std::vector<CellVector>;

// A field with its routing state and grid, the grid sized to the field.
struct Fixture {
    // Members are built in the order they are declared, so field and state exist before the grid
    // that works on them; keep that order. Bars go in before resetRoutingCells lays out the cells.
    Fixture(const std::string& scheme, int w, int h, const std::vector<RigidBar>& bars = {})
        : field({w, h}, editorCache(scheme)), grid(field, state) {
        for (const RigidBar& b : bars) {
            field.addBar(b);
        }
        grid.resetRoutingCells();
    }
    // Nothing checks the cell, so tests can also put a socket where none is allowed. The position
    // in the list is the network's id that shows up as route.
    void socket(int x, int y) { state.powerSockets.push_back({{x, y}, 0}); }
    // Links a chain of cells one after the other.
    void cable(const Path& cells) {
        for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
            grid.linkCells(cells[i], cells[i + 1], true);
        }
    }
    const RoutingCell& at(int x, int y) const { return state.routingCells(x, y); }

    RigidEditorField field;
    RoutingState state;
    RoutingGrid grid;
};

// Reference cost of a path: one per step plus a half for each turn, a turn being two steps whose
// dot product is not positive. Passing a bar has steps two cells long, such as (2, 0) after (1, 0)
// with product 2, so it counts as straight. The result is the same whichever end comes first.
float pathCost(const Path& path) {
    float cost = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
        cost += 1;
        if (i >= 2) {
            const CellVector d1 = path[i] - path[i - 1];
            const CellVector d0 = path[i - 1] - path[i - 2];
            if (d1.x * d0.x + d1.y * d0.y <= 0) {
                cost += 0.5f;
            }
        }
    }
    return cost;
}

// Every link is symmetric, a cable step, and in the grid.
::testing::AssertionResult validLinks(const Fixture& f) {
    const IntRect r = f.state.routingCells.rect();
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            const auto steps = f.grid.getRoutingNeighbours({x, y});
            for (const CellVector& l : f.at(x, y).links) {
                // Neighbours lie inside the grid, so a link leaving it is caught here, before the
                // far cell is read for the way back.
                if (std::find(steps.begin(), steps.end(), l) == steps.end()) {
                    return ::testing::AssertionFailure()
                           << "link " << x << "," << y << " -> " << l.x << "," << l.y;
                }
                const auto& back = f.at(l.x, l.y).links;
                if (std::find(back.begin(), back.end(), CellVector{x, y}) == back.end()) {
                    return ::testing::AssertionFailure() << "one-sided " << x << "," << y;
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(RoutingGrid, DirectionClasses) {
    // Class 0 is +x, 1 is +y, 2 is -x and 3 is -y, and the longer component decides: (1, 2) is 1.
    // For equal lengths a negative y gives 3, otherwise the sign of x gives 0 or 2. A zero offset
    // also gives 3.
    const std::pair<CellVector, int> cases[] = {
        {{1, 0}, 0},  {{0, 1}, 1}, {{-1, 0}, 2}, {{0, -1}, 3},  {{2, 1}, 0},  {{1, 2}, 1}, {{-2, 1}, 2},
        {{1, -2}, 3}, {{1, 1}, 0}, {{-1, 1}, 2}, {{-1, -1}, 3}, {{1, -1}, 3}, {{0, 0}, 3},
    };
    for (const auto& [offset, expected] : cases) {
        EXPECT_EQ(directionClass(offset.x, offset.y), expected) << offset.x << "," << offset.y;
    }
}

TEST(RoutingGrid, NeighboursEnterABarOnlyThroughItsOwnCell) {
    // A rotation-0 puzzle bar at (5, 3): body (4..6, 3), ends (3, 3) and (7, 3).
    Fixture f("puzzle", 11, 7, {bar(5, 3, 0)});
    // The order is part of the result, since it settles ties in the search: right, up, left, down,
    // with the step into a bar last. From the end (3, 3) the cell to the right is body, so the
    // step goes two cells on to the bar's own cell (5, 3).
    EXPECT_EQ(f.grid.getRoutingNeighbours({3, 3}), (Path{{3, 4}, {2, 3}, {3, 2}, {5, 3}}));
    EXPECT_EQ(f.grid.getRoutingNeighbours({5, 3}), (Path{{3, 3}, {7, 3}}));
    EXPECT_TRUE(f.grid.getRoutingNeighbours({4, 3}).empty());
    EXPECT_EQ(f.grid.getRoutingNeighbours({0, 0}), (Path{{1, 0}, {0, 1}}));
    // (5, 3) lies directly below but is entered only from the bar's ends, so it is missing here.
    EXPECT_EQ(f.grid.getRoutingNeighbours({5, 4}), (Path{{6, 4}, {5, 5}, {4, 4}}));
}

TEST(RoutingGrid, LinkCellsKeepsOneLinkEachWay) {
    Fixture f("", 4, 4);
    f.grid.linkCells({0, 0}, {1, 0}, true);
    f.grid.linkCells({0, 0}, {1, 0}, true);
    f.grid.linkCells({1, 0}, {0, 0}, true);
    EXPECT_EQ(f.at(0, 0).links, (Path{{1, 0}}));
    EXPECT_EQ(f.at(1, 0).links, (Path{{0, 0}}));
    f.state.routingCells(0, 0).links.push_back({1, 0}); // a duplicate
    // Unlinking takes out each copy on both sides, even when the two lists do not match.
    f.grid.linkCells({1, 0}, {0, 0}, false);
    EXPECT_TRUE(f.at(0, 0).links.empty());
    EXPECT_TRUE(f.at(1, 0).links.empty());

    f.cable({{0, 1}, {1, 1}, {2, 1}});
    f.grid.cutCablesAt({1, 1});
    EXPECT_TRUE(f.at(0, 1).links.empty());
    EXPECT_TRUE(f.at(1, 1).links.empty());
    EXPECT_TRUE(f.at(2, 1).links.empty());
}

TEST(RoutingGrid, FindPathEdgeCases) {
    Fixture f("", 6, 6);
    const auto cost = f.grid.manhattanCost({4, 4});
    // The target among the starts: that cell alone.
    EXPECT_EQ(f.grid.findPath({{1, 1}, {4, 4}}, {4, 4}, cost), (Path{{4, 4}}));
    // An L: one turn costs half a step more; the path runs target first, start last.
    const Path l = f.grid.findPath({{0, 0}}, {4, 4}, cost);
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l.front(), (CellVector{4, 4}));
    EXPECT_EQ(l.back(), (CellVector{0, 0}));
    EXPECT_FLOAT_EQ(pathCost(l), 8.5f);

    // Cells with links are walls, but a start or the target may have links.
    f.cable({{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}});
    const Path around = f.grid.findPath({{0, 0}}, {4, 0}, f.grid.manhattanCost({4, 0}));
    EXPECT_TRUE(around.empty()) << "the cable closes the field";
    EXPECT_EQ(f.grid.findPath({{2, 2}}, {4, 2}, f.grid.manhattanCost({4, 2})).size(), 3u);
    EXPECT_EQ(f.grid.findPath({{4, 2}}, {2, 2}, f.grid.manhattanCost({2, 2})).size(), 3u);

    // A target outside the field cannot be reached.
    EXPECT_TRUE(f.grid.findPath({{0, 0}}, {9, 9}, f.grid.manhattanCost({9, 9})).empty());
}

TEST(RoutingGrid, RouteAwareCostKeepsNetworksApart) {
    Fixture f("", 6, 3);
    f.state.routingCells(2, 1).route = 0;
    f.state.routingCells(2, 0).route = 0;
    f.state.routingCells(2, 2).route = 1;
    // A negative cost marks a cell as closed. Cell (2, 1) belongs to network 0, so it is closed to
    // a free cable (-1) and to network 1, while for network 0 it costs its distance to (5, 1),
    // which is 3.
    EXPECT_LT(f.grid.routeAwareCost({5, 1}, -1)({2, 1}), 0);
    EXPECT_LT(f.grid.routeAwareCost({5, 1}, 1)({2, 1}), 0);
    EXPECT_FLOAT_EQ(f.grid.routeAwareCost({5, 1}, 0)({2, 1}), 3);
    EXPECT_TRUE(f.grid.findPath({{0, 1}}, {5, 1}, f.grid.routeAwareCost({5, 1}, -1)).empty());

    // Two networks are never joined by hand.
    Fixture g("", 6, 3);
    g.socket(0, 0);
    g.socket(5, 0);
    g.cable({{0, 0}, {0, 1}});
    g.cable({{5, 0}, {5, 1}});
    // routeBetween goes by the route numbers of the cells, and evaluateNetworks is what writes
    // them from the links, so it has to run first. A refused connection must leave no partial
    // cable, and an accepted one also gives the new cells their network.
    ASSERT_GE(g.grid.evaluateNetworks(), 0);
    EXPECT_FALSE(g.grid.routeBetween({0, 1}, {5, 1}));
    EXPECT_TRUE(g.at(1, 1).links.empty());
    EXPECT_TRUE(g.grid.routeBetween({0, 1}, {3, 2}));
    EXPECT_EQ(g.at(3, 2).route, 0);
}

TEST(RoutingGrid, GoldenTieBreaks) {
    // Equal paths tie on priority; the heap's rules pick one, always the same. On the empty
    // field (1, 0) is pushed before (0, 1) and the first of equals stays on top, so the cable
    // runs along x first.
    struct Case {
        const char* what;
        Fixture* fixture;
        Path starts;
        CellVector target;
        Path expected;
    };
    Fixture open("", 4, 4);
    Fixture bars("puzzle", 12, 8, {bar(5, 3, 0)});
    Fixture starts("", 5, 5);
    const Case cases[] = {
        {"diagonal on an empty field", &open, {{0, 0}}, {3, 3}, {}},
        {"through a bar", &bars, {{1, 3}}, {10, 3}, {}},
        {"two starts at equal distance", &starts, {{0, 2}, {4, 2}}, {2, 4}, {}},
    };
    // Entry i is the answer to case i, so both tables must be kept in step. Paths run from the
    // target back to the start. The second one jumps (7, 3), (5, 3), (3, 3) through the bar; in
    // the third both starts are 4 steps away and (4, 2) wins.
    const Path golden[] = {
        {{3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}},
        {{10, 3}, {9, 3}, {8, 3}, {7, 3}, {5, 3}, {3, 3}, {2, 3}, {1, 3}},
        {{2, 4}, {3, 4}, {4, 4}, {4, 3}, {4, 2}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Path path =
            c.fixture->grid.findPath(c.starts, c.target, c.fixture->grid.manhattanCost(c.target));
        EXPECT_EQ(path, golden[i]) << c.what;
    }
}

TEST(CableNetworks, EvaluationTable) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> build;
        double result;
    };
    // The result is the number of cells claimed by all networks, or -1 as soon as one cell is
    // reached twice. That covers a loop as well as two joined sockets: the first network claims
    // (0, 4), so the second socket finds its own cell taken.
    const Case cases[] = {
        {"no sockets", [](Fixture&) {}, 0.0},
        {"a socket without links claims its own cell", [](Fixture& f) { f.socket(0, 2); }, 1.0},
        {"a cable of three cells",
         [](Fixture& f) {
             f.socket(0, 2);
             f.cable({{0, 2}, {1, 2}, {2, 2}});
         },
         3.0},
        {"two sockets joined",
         [](Fixture& f) {
             f.socket(0, 2);
             f.socket(0, 4);
             f.cable({{0, 2}, {0, 3}, {0, 4}});
         },
         -1.0},
        {"a loop",
         [](Fixture& f) {
             f.socket(0, 0);
             f.cable({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 0}, {1, 0}});
         },
         -1.0},
        {"a socket inside another network",
         [](Fixture& f) {
             f.socket(0, 1);
             f.cable({{0, 1}, {0, 0}, {1, 0}});
             f.socket(1, 0);
         },
         -1.0},
    };
    for (const Case& c : cases) {
        Fixture f("", 6, 6);
        c.build(f);
        EXPECT_EQ(f.grid.evaluateNetworks(), c.result) << c.what;
    }
    Fixture none("", 3, 3);
    none.grid.evaluateNetworks();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(none.at(x, y).route, -1);
        }
    }
}

TEST(CableNetworks, JointsAndPatches) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> build;
        RoutingCounts counts;
        std::vector<std::pair<CellVector, int>> joints;
    };
    // A socket counts as one more arm, coming in from beyond the border. On the bottom row one
    // link upwards is therefore straight, one along the border a corner, two links a tee and three
    // a cross. The last four numbers of the counts are the joints in that order.
    const Case cases[] = {
        {"socket on the bottom row going up: straight",
         [](Fixture& f) {
             f.socket(2, 0);
             f.cable({{2, 0}, {2, 1}});
         },
         {1, 0, 1, 0, 0, 0},
         {{{2, 0}, kJointStraight}, {{2, 1}, kJointEnd}}},
        {"socket leaving along the border: corner",
         [](Fixture& f) {
             f.socket(2, 0);
             f.cable({{2, 0}, {3, 0}});
         },
         {1, 0, 0, 1, 0, 0},
         {{{2, 0}, kJointCorner}}},
        // The legs of one link to the corners are short patches too.
        {"four links between two corners: two long patches",
         [](Fixture& f) {
             // A long patch spans two links. The run from (1, 1) to (5, 1) has four, so a straight
             // joint at (3, 1) divides it into two long patches; the two legs add a short one
             // each.
             f.cable({{1, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}});
         },
         {2, 2, 1, 2, 0, 0},
         {{{1, 1}, kJointCorner}, {{3, 1}, kJointStraight}, {{5, 1}, kJointCorner}}},
        {"three links ending on a joint: one long, one short",
         [](Fixture& f) {
             f.cable({{1, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}});
         },
         {3, 1, 1, 2, 0, 0},
         {{{3, 1}, kJointStraight}}},
        {"a cable through a socket: tee",
         [](Fixture& f) {
             f.socket(2, 0);
             f.cable({{1, 0}, {2, 0}, {3, 0}});
         },
         {2, 0, 0, 0, 1, 0},
         {{{2, 0}, kJointTee}}},
        {"a tee at a socket: cross",
         [](Fixture& f) {
             f.socket(2, 0);
             f.cable({{1, 0}, {2, 0}, {3, 0}});
             f.cable({{2, 0}, {2, 1}});
         },
         {3, 0, 0, 0, 0, 1},
         {{{2, 0}, kJointCross}}},
    };
    for (const Case& c : cases) {
        Fixture f("", 8, 6);
        c.build(f);
        ASSERT_GE(f.grid.evaluateNetworks(), 0) << c.what;
        const RoutingCounts counts = f.grid.refreshJoints();
        EXPECT_EQ(counts.x0, c.counts.x0) << c.what;
        EXPECT_EQ(counts.x1, c.counts.x1) << c.what;
        EXPECT_EQ(counts.straightJoints, c.counts.straightJoints) << c.what;
        EXPECT_EQ(counts.cornerJoints, c.counts.cornerJoints) << c.what;
        EXPECT_EQ(counts.tJoints, c.counts.tJoints) << c.what;
        EXPECT_EQ(counts.crossJoints, c.counts.crossJoints) << c.what;
        for (const auto& [cell, joint] : c.joints) {
            EXPECT_EQ(f.at(cell.x, cell.y).joint, joint) << c.what << " at " << cell.x << "," << cell.y;
        }
    }

    // A bar's own cell gets no joint, however it is linked; its ends are straight joints.
    Fixture b("puzzle", 12, 7, {bar(5, 3, 0)});
    // The cable enters the bar at one end and leaves at the other. The bar's own cell has two
    // links in line like a straight joint, yet must stay without one.
    b.cable({{2, 3}, {3, 3}, {5, 3}, {7, 3}, {8, 3}});
    b.grid.refreshJoints();
    EXPECT_EQ(b.at(5, 3).joint, kJointNone);
    EXPECT_EQ(b.at(3, 3).joint, kJointStraight);
    EXPECT_EQ(b.at(7, 3).joint, kJointStraight);
}

namespace {

// The recursive walk the explicit stack replaces.
struct RecursiveNetworks {
    RoutingState& state;
    const RigidEditorField& field;
    double counter = 0;

    // Claims p and all that hangs on it for network id, where d is the number of links from the
    // socket. A cell already claimed, by this walk or an earlier one, ends everything with false;
    // cells claimed up to then keep their marks.
    bool claim(CellVector p, int32_t d, int32_t id) {
        RoutingCell& c = state.routingCells(p.x, p.y);
        if (c.depth < d || c.route != -1) {
            return false;
        }
        c.route = id;
        if (field.getCoveringBar(p.x, p.y)) {
            ++state.powerSockets[static_cast<std::size_t>(id)].barsCount;
        }
        counter += 1;
        c.depth = d;
        for (const CellVector& q : std::vector<CellVector>(c.links)) {
            // A link one step shallower leads back to where the walk came from. Without this skip
            // each two-cell cable would look like a loop.
            if (state.routingCells(q.x, q.y).depth == d - 1) {
                continue;
            }
            if (!claim(q, d + 1, id)) {
                return false;
            }
        }
        return true;
    }
    double evaluate() {
        // Routes are cleared once and depths again for each socket: routes must keep the claims of
        // earlier networks, while depth belongs to a single walk. kUnvisitedDepth has to be no
        // smaller than any depth reached, or the first test in claim would refuse fresh cells.
        for (std::size_t i = 0; i < state.routingCells.size(); ++i) {
            state.routingCells.data()[i].route = -1;
        }
        for (PowerSocket& s : state.powerSockets) {
            s.barsCount = 0;
        }
        for (std::size_t i = 0; i < state.powerSockets.size(); ++i) {
            for (std::size_t k = 0; k < state.routingCells.size(); ++k) {
                state.routingCells.data()[k].depth = RoutingGrid::kUnvisitedDepth;
            }
            if (!claim(state.powerSockets[i].position, 0, static_cast<int32_t>(i))) {
                return -1;
            }
        }
        return counter;
    }
};

} // namespace

TEST(CableNetworks, ExplicitStackMatchesTheRecursiveWalk) {
    std::mt19937 random(3);
    int loops = 0;
    for (int round = 0; round < 200; ++round) {
        Fixture f("", 9, 9);
        // Random cables from random border sockets, sometimes closing loops or joining sockets.
        const int sockets = 1 + static_cast<int>(random() % 3);
        for (int s = 0; s < sockets; ++s) {
            f.socket(static_cast<int>(random() % 9), 0);
        }
        const int links = static_cast<int>(random() % 40);
        for (int k = 0; k < links; ++k) {
            const CellVector a{static_cast<int>(random() % 9), static_cast<int>(random() % 9)};
            const auto steps = f.grid.getRoutingNeighbours(a);
            // With no bars on the field each cell has at least two neighbours, so the modulo is
            // never by zero.
            f.grid.linkCells(a, steps[random() % steps.size()], true);
        }
        RoutingState copy = f.state;
        RecursiveNetworks reference{copy, f.field};
        const double expected = reference.evaluate();
        EXPECT_EQ(f.grid.evaluateNetworks(), expected) << round;
        loops += expected < 0 ? 1 : 0;
        // Routes and depths are compared for failed rounds too. The stack version must therefore
        // visit cells in the same order and stop at the same one, not just reach the same total.
        for (std::size_t i = 0; i < copy.routingCells.size(); ++i) {
            ASSERT_EQ(f.state.routingCells.data()[i].route, copy.routingCells.data()[i].route) << round;
            ASSERT_EQ(f.state.routingCells.data()[i].depth, copy.routingCells.data()[i].depth) << round;
        }
        EXPECT_EQ(f.state.powerSockets, copy.powerSockets) << round;
    }
    // Guards the test data: of 200 rounds more than 10 must fail and more than 10 succeed, or one
    // of the outcomes would hardly be tested.
    EXPECT_GT(loops, 10);
    EXPECT_LT(loops, 190);
}

namespace {

using Router = RoutingCounts (*)(RoutingGrid&, const RoutingRun&);

// A random yellow field with acceptable bars and sockets on free border cells.
void randomFixture(Fixture& f, std::mt19937& random, int bars, int sockets) {
    // Bars come first so that the cover test below sees them. Positions along a side run from 0 to
    // 13, which fits the 14 by 14 fields used here.
    EnvironmentTest::placeRandomAcceptableBars(f.field, bars, random);
    const IntRect r = f.field.rect();
    // The limit of 200 tries ends the search when few border cells are free, so there may be fewer
    // sockets than asked for.
    for (int tries = 0; tries < 200 && static_cast<int>(f.state.powerSockets.size()) < sockets; ++tries) {
        const int side = static_cast<int>(random() % 4);
        const int along = static_cast<int>(random() % 14);
        const CellVector c = side == 0   ? CellVector{along, r.y1}
                             : side == 1 ? CellVector{along, r.y2}
                             : side == 2 ? CellVector{r.x1, along}
                                         : CellVector{r.x2, along};
        const bool taken = std::any_of(f.state.powerSockets.begin(), f.state.powerSockets.end(),
                                       [&](const PowerSocket& s) { return s.position == c; });
        if (!taken && !f.grid.covered(c)) {
            f.socket(c.x, c.y);
        }
    }
}

} // namespace

TEST(RoutingStrategies, EveryRouterLaysValidNetworksWithinTheCapacity) {
    const std::pair<const char*, Router> routers[] = {{"closest first", routeClosestFirst},
                                                      {"assign then order", routeAssignThenOrder},
                                                      {"random restarts", routeRandomRestarts}};
    for (const auto& [name, router] : routers) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            std::mt19937 random(seed);
            Fixture f("yellow", 14, 14);
            randomFixture(f, random, 10, 2);
            OndrixFramework::RandomGenerator generator(seed);
            RoutingRun run;
            run.maxBarsForSocket = 4;
            run.random = &generator;
            router(f.grid, run);
            EXPECT_TRUE(validLinks(f)) << name << " " << seed;
            EXPECT_GE(f.grid.evaluateNetworks(), 0) << name << " " << seed;
            if (router != routeAssignThenOrder) { // it does not test the capacity while routing
                for (const PowerSocket& s : f.state.powerSockets) {
                    EXPECT_LE(s.barsCount, 4) << name << " " << seed;
                }
            }

            // The same seed gives the same grid.
            Fixture again("yellow", 14, 14);
            // Both generators start afresh, since the first ones have moved on. The serialized
            // bytes hold sockets and links, so comparing them compares the whole layout.
            std::mt19937 sameRandom(seed);
            randomFixture(again, sameRandom, 10, 2);
            OndrixFramework::RandomGenerator sameGenerator(seed);
            run.random = &sameGenerator;
            router(again.grid, run);
            EXPECT_EQ(RoutingFile::serialize(again.state), RoutingFile::serialize(f.state))
                << name << " " << seed;
        }
    }
}

TEST(RoutingStrategies, AReachableFixtureIsFullyPowered) {
    const Router routers[] = {routeClosestFirst, routeAssignThenOrder, routeRandomRestarts};
    for (const Router router : routers) {
        Fixture f("puzzle", 14, 10, {bar(4, 4, 0), bar(9, 5, 1), bar(6, 7, 0)});
        f.socket(0, 5);
        OndrixFramework::RandomGenerator generator;
        RoutingRun run;
        run.random = &generator;
        router(f.grid, run);
        ASSERT_GE(f.grid.evaluateNetworks(), 0);
        for (const RigidBar& b : f.field.bars()) {
            EXPECT_EQ(f.at(b.x, b.y).route, 0) << b.x << "," << b.y;
        }
        EXPECT_EQ(f.state.powerSockets[0].barsCount, 3);
    }
}

TEST(RoutingStrategies, ACapacityOfOneAndAStoppedRun) {
    Fixture f("puzzle", 14, 10, {bar(4, 4, 0), bar(9, 5, 1), bar(6, 7, 0)});
    f.socket(0, 5);
    OndrixFramework::RandomGenerator generator;
    RoutingRun run;
    run.maxBarsForSocket = 1;
    run.random = &generator;
    routeClosestFirst(f.grid, run);
    // All three bars can be reached, as the test before shows, so it is the capacity that stops
    // the router after the first.
    EXPECT_EQ(f.state.powerSockets[0].barsCount, 1);

    std::atomic<bool> stop{true};
    f.grid.setCancelFlag(&stop);
    // The flag is set before the call, so both the router and a single search must look at it on
    // their own and give up by exception. The grid gets a pointer, so the flag has to outlive the
    // calls.
    EXPECT_THROW(routeRandomRestarts(f.grid, run), RoutingCancelled);
    EXPECT_THROW(f.grid.findPath({{0, 0}}, {1, 1}, f.grid.manhattanCost({1, 1})), RoutingCancelled);
}

TEST(RoutingStrategies, ShuffleMovesEveryElement) {
    OndrixFramework::RandomGenerator generator(5);
    // The list starts as 0, 1, 2 and so on, so an element equal to its index has not moved. A
    // plain random shuffle could leave some in place; this one may not. Lists start at two
    // elements because a single one has nowhere to go.
    for (int n = 2; n < 8; ++n) {
        std::vector<std::size_t> indices(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < indices.size(); ++i) {
            indices[i] = i;
        }
        shuffleIndices(indices, generator);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            EXPECT_NE(indices[i], i) << n;
        }
    }
}

TEST(RoutingFileBody, HashAndSizes) {
    EXPECT_EQ(RoutingFile::recordHash(reinterpret_cast<const uint8_t*>("abc"), 3), 807794786u);
    EXPECT_EQ(RoutingFile::hashText({'a', 'b', 'c'}), "YvglMA");
    // Bytes from 0x80 count as negative.
    EXPECT_EQ(RoutingFile::recordHash(std::vector<uint8_t>{0xff}.data(), 1), 0xffffffffu);

    Fixture f("", 5, 3);
    // Without sockets the header is three 8-byte numbers, 24 bytes: the socket count, width and
    // height. Each of the 5 * 3 = 15 cells adds an 8-byte link count of zero, 144 bytes in all.
    EXPECT_EQ(RoutingFile::serialize(f.state).size(), 24u + 8u * 15u);
}

TEST(RoutingFileBody, RoundTripIsExact) {
    Fixture f("puzzle", 14, 10, {bar(4, 4, 0), bar(9, 5, 1), bar(6, 7, 0)});
    f.socket(0, 5);
    f.socket(13, 0);
    OndrixFramework::RandomGenerator generator;
    RoutingRun run;
    run.random = &generator;
    routeClosestFirst(f.grid, run);
    const auto bytes = RoutingFile::serialize(f.state);
    EXPECT_LE(bytes.size(), RoutingFile::maxSize(f.field));
    const RoutingState read = RoutingFile::parse(bytes.data(), bytes.size(), f.field);
    EXPECT_EQ(RoutingFile::serialize(read), bytes);
    EXPECT_EQ(read.powerSockets.size(), 2u);
}

TEST(RoutingFileBody, CorruptBodiesAreRejected) {
    // One bar inside, one covering border cells (3..5, 0).
    const std::vector<RigidBar> bars{bar(4, 3, 0), bar(4, 0, 0)};
    Fixture f("puzzle", 8, 6, bars);
    f.socket(0, 3);
    f.cable({{0, 3}, {1, 3}, {2, 3}, {4, 3}});
    const auto good = RoutingFile::serialize(f.state);
    // The starting body must be accepted, or the rejections below could come from something they
    // all share.
    ASSERT_NO_THROW(RoutingFile::parse(good.data(), good.size(), f.field));

    auto built = [&](const std::function<void(Fixture&)>& build) {
        Fixture g("puzzle", 8, 6, bars);
        build(g);
        return RoutingFile::serialize(g.state);
    };
    // Overwrites bytes in place and keeps the length, so offset plus bytes must stay inside the
    // body. Numbers are stored with the highest byte first: {0, 0, 0, 0, 0, 0, 0, 9} is 9.
    auto patched = [&](std::size_t offset, std::vector<uint8_t> bytes) {
        auto body = good;
        std::copy(bytes.begin(), bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(offset));
        return body;
    };
    // Socket count at 0, the socket at 8, width 16, height 24, then the cells from 32; cell
    // (1, 3) comes after 25 cells, one of them, (0, 3), with one link.
    const std::size_t cell13 = 32 + 8 * 25 + 8;
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"a byte past the last cell",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"a huge socket count", patched(0, {0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
        {"a negative socket count", patched(0, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
        {"wrong width", patched(16, {0, 0, 0, 0, 0, 0, 0, 9})},
        {"a socket off the border", built([](Fixture& g) { g.socket(3, 3); })},
        {"a socket under a bar", built([](Fixture& g) { g.socket(4, 0); })},
        {"a socket outside", built([](Fixture& g) { g.socket(-1, 0); })},
        {"a socket twice", built([](Fixture& g) {
             g.socket(0, 0);
             g.socket(0, 0);
         })},
        {"a huge link count", patched(cell13, {0x7f, 0, 0, 0, 0, 0, 0, 0})},
        {"a link that is no step", patched(cell13 + 8, {0, 0, 0, 3, 0, 0, 0, 3})},
        {"a link leaving the grid", patched(cell13 + 8, {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 3})},
        {"a one-sided link", built([](Fixture& g) {
             g.state.routingCells(1, 3).links.push_back({0, 3});
         })},
        {"a repeated link", built([](Fixture& g) {
             // The cable makes the link valid on both sides first, so only the repetition is
             // wrong.
             g.cable({{0, 3}, {1, 3}});
             g.state.routingCells(1, 3).links.push_back({0, 3});
         })},
    };
    for (const auto& [what, bytes] : cases) {
        // An empty body has no bytes and its pointer may be null, so the size must be looked at
        // before anything is read.
        EXPECT_THROW(RoutingFile::parse(bytes.data(), bytes.size(), f.field), std::runtime_error) << what;
    }
    // Every valid body fits the bound checked before a file is read.
    EXPECT_LE(good.size(), RoutingFile::maxSize(f.field));
}
