/*
 * Places, removes and queries bars on a small field and checks what each cell then reports: which
 * bar covers it, which bars end on it and which rotations still fit. The early tests compare with
 * cells worked out by hand for the puzzle scheme, whose bar has a body of three cells and one end
 * cell beyond each side. The random tests rebuild a second field from the first one's bars, or
 * scan the bar list, and expect the same result. Fixed seeds drive them, so a failing sequence can
 * be run again.
 */
#include "environment/core/RigidEditorField.h"
#include "EnvironmentTestSupport.h"
#include "environment/core/BarColumnIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using EnvironmentTest::bar;
using EnvironmentTest::editorCache;

bool accepts(const RigidEditorField& field, int x, int y, int rotation) {
    return field.isBarAcceptable(bar(x, y, rotation));
}

// A puzzle bar reaches two cells from its own cell along its axis, rotations 0 and 2 along x, 1
// and 3 along y. In ten rows the centre must therefore lie in 2 to 7: at y = 8 an upright bar
// would need row 10, and the last row is 9.
TEST(RigidEditorField, PuzzleEdgesOnAnEmptyField) {
    RigidEditorField field({10, 10}, editorCache("puzzle"));
    for (int y : {0, 1, 8, 9}) {
        EXPECT_FALSE(accepts(field, 5, y, 1)) << y;
        EXPECT_FALSE(accepts(field, 5, y, 3)) << y;
        EXPECT_FALSE(accepts(field, y, 5, 0)) << y;
        EXPECT_FALSE(accepts(field, y, 5, 2)) << y;
    }
    EXPECT_TRUE(accepts(field, 5, 2, 1));
    EXPECT_TRUE(accepts(field, 2, 5, 0));
    for (int rotation = 0; rotation < 4; ++rotation) {
        EXPECT_FALSE(accepts(field, 0, 0, rotation));
        EXPECT_FALSE(accepts(field, -1, 5, rotation));
        EXPECT_FALSE(accepts(field, 5, 10, rotation));
    }
}

TEST(RigidEditorField, PuzzleBarFootprint) {
    RigidEditorField field({20, 20}, editorCache("puzzle"));
    const RigidBar placed = bar(10, 10, 0);
    ASSERT_TRUE(field.isBarAcceptable(placed));
    field.addBar(placed);

    for (int x = 9; x <= 11; ++x) {
        EXPECT_EQ(field.getCoveringBar(x, 10), placed) << x;
    }
    // An end cell is not part of the body, so the covering lookup finds nothing there and the bar
    // shows up in the touching list instead. For body cells it is the other way round.
    EXPECT_FALSE(field.getCoveringBar(8, 10));
    for (int x : {8, 12}) {
        EXPECT_EQ(field.getTouchingBars(x, 10), (std::vector<RigidBar>{placed})) << x;
    }
    EXPECT_TRUE(field.getTouchingBars(10, 10).empty());

    struct Case {
        int x, y;
        bool rotations[4];
    };
    // Two bars may share an end cell, but a body may not lie on another bar's body or end. At (14,
    // 10) rotation 0 has ends 12 and 16 and meets the placed bar's end at 12, which is allowed. At
    // (12, 10) rotation 1 the body covers that same end cell and is refused.
    const Case cases[] = {
        {13, 10, {false, true, false, true}},   {7, 10, {false, true, false, true}},
        {10, 11, {true, false, true, false}},   {10, 12, {true, false, true, false}},
        {12, 12, {true, true, true, true}},     {14, 10, {true, true, true, true}},
        {10, 10, {false, false, false, false}}, {12, 10, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        for (int rotation = 0; rotation < 4; ++rotation) {
            EXPECT_EQ(accepts(field, c.x, c.y, rotation), c.rotations[rotation])
                << c.x << "," << c.y << " rotation " << rotation;
        }
    }
    EXPECT_EQ(field.getBarBodyCells(placed), (std::vector<CellVector>{{9, 10}, {10, 10}, {11, 10}}));
    EXPECT_EQ(field.getBarEndCells(bar(10, 10, 1)), (std::vector<CellVector>{{10, 8}, {10, 12}}));
}

TEST(RigidEditorField, RemovalRestoresAndCoveringFollowsTheBody) {
    RigidEditorField field({20, 20}, editorCache("puzzle"));
    const RigidEditorField empty = field;
    field.addBar(bar(10, 10, 0));
    field.removeBar(bar(10, 10, 3)); // the stored rotation is the one unstamped
    // Unstamping along rotation 3 would lower the counters of a column that was not raised and
    // leave row 10 raised, so the whole field is compared, not just the bar's cells.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            EXPECT_EQ(field.occupancy()(x, y).blockCounters, empty.occupancy()(x, y).blockCounters);
            EXPECT_TRUE(field.occupancy()(x, y).touchingBars.empty());
        }
    }
    EXPECT_FALSE(field.getCoveringBar(9, 10));
    field.addBar(bar(10, 10, 1));
    // The new bar has the same own cell and the same index as the removed one. Cover data left
    // over at (9, 10) would wrongly lead to it, so this cell must still report nothing.
    EXPECT_FALSE(field.getCoveringBar(9, 10));
    for (int y = 9; y <= 11; ++y) {
        EXPECT_EQ(field.getCoveringBar(10, y), bar(10, 10, 1));
        EXPECT_EQ(field.getCoveringBarIndex(10, y), std::optional<std::size_t>(0));
    }
    EXPECT_FALSE(field.getCoveringBar(3, 3)); // never covered
    EXPECT_FALSE(field.getCoveringBar(-1, 10));
    EXPECT_EQ(field.modificationCounter(), 3u);
}

TEST(RigidEditorField, TwoBarsEndingOnOneCell) {
    RigidEditorField field({20, 20}, editorCache("puzzle"));
    const RigidBar left = bar(6, 10, 0), right = bar(10, 10, 0); // ends at 8 and 8
    field.addBar(left);
    field.addBar(right); // footprint acceptability is the caller's test
    EXPECT_EQ(field.getTouchingBars(8, 10), (std::vector<RigidBar>{left, right}));
    field.removeBar(left);
    EXPECT_EQ(field.getTouchingBars(8, 10), (std::vector<RigidBar>{right}));
}

TEST(RigidEditorField, FallbackCacheAcceptsEveryFreeCell) {
    RigidEditorField field({4, 3}, editorCache("no such scheme"));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            for (int rotation = 0; rotation < 4; ++rotation) {
                EXPECT_TRUE(accepts(field, x, y, rotation));
            }
        }
    }
    field.addBar(bar(0, 0, 1));
    EXPECT_TRUE(field.getBarBodyCells(bar(0, 0, 1)).empty());
    EXPECT_TRUE(field.getBarEndCells(bar(0, 0, 1)).empty());
    EXPECT_FALSE(field.getCoveringBar(0, 0));
    // No footprint blocks the bar's own cell, yet it holds a bar now.
    for (int rotation = 0; rotation < 4; ++rotation) {
        EXPECT_FALSE(accepts(field, 0, 0, rotation));
    }
    // The map holds one bit per rotation: 15 is 1 + 2 + 4 + 8, so all four fit, and 0 means none
    // does. It must agree with the single-bar test above.
    EXPECT_EQ(field.getFreeRotationsMap()(0, 0), 0);
    EXPECT_EQ(field.getFreeRotationsMap()(1, 0), 15);
    EXPECT_THROW(field.addBar(bar(0, 0, 2)), std::invalid_argument);
    EXPECT_EQ(field.bars().size(), 1u);
    EXPECT_EQ(field.getBarIndex(0, 0), 0);
}

TEST(RigidEditorField, MutatorsRefuseBadCellsAndKeepTheLockFree) {
    RigidEditorField field({20, 20}, editorCache("puzzle"));
    field.addBar(bar(10, 10));
    const uint64_t counter = field.modificationCounter();
    EXPECT_THROW(field.addBar(bar(20, 3)), std::invalid_argument);
    EXPECT_THROW(field.addBar(bar(-1, -1)), std::invalid_argument);
    EXPECT_THROW(field.addBar(bar(10, 10, 1)), std::invalid_argument);
    // An empty cell inside the field makes this removal throw, while a cell outside is ignored.
    // VuntEnvironmentRigidField differs: there both are ignored.
    EXPECT_THROW(field.removeBar(bar(4, 4)), std::bad_optional_access);
    field.removeBar(bar(-5, 40)); // outside: nothing
    EXPECT_EQ(field.modificationCounter(), counter);
    EXPECT_EQ(field.bars().size(), 1u);
    field.addBar(bar(3, 3, 1)); // would wait for ever if a failure had left the lock held
    EXPECT_EQ(field.bars().size(), 2u);
}

TEST(RigidEditorField, BarMovesByLockKind) {
    RigidEditorField field({20, 20}, editorCache("puzzle"));
    field.addBar(bar(10, 10, 0, 3));
    field.addBar(bar(4, 4, 1, 2));
    field.addBar(bar(15, 4, 0, 1));
    const uint64_t before = field.modificationCounter();

    // The lock kind, the last argument of bar, decides which moves exist: 3 allows none, 2 only
    // the reversed bar, 1 sliding along the axis and 0 any nearby cell and rotation. The first two
    // are answered without touching the field, hence the unchanged counter.
    EXPECT_TRUE(field.getBarMoves(bar(10, 10, 0, 3), 2).empty());
    EXPECT_EQ(field.getBarMoves(bar(4, 4, 1, 2), 2), (std::vector<RigidBar>{bar(4, 4, 3, 2)}));
    EXPECT_EQ(field.modificationCounter(), before);

    const std::vector<RigidBar> slides = field.getBarMoves(bar(15, 4, 0, 1), 2);
    const std::vector<RigidBar> expected = {bar(15, 4, 2, 1), bar(13, 4, 0, 1), bar(13, 4, 2, 1),
                                            bar(14, 4, 0, 1), bar(14, 4, 2, 1), bar(16, 4, 0, 1),
                                            bar(16, 4, 2, 1), bar(17, 4, 0, 1), bar(17, 4, 2, 1)};
    EXPECT_EQ(slides, expected);
    // Sliding to x = 14 overlaps the bar's own cells, so they must not count against it during the
    // search. The counter rises by two, as for one removal and one addition, although the same
    // bars are on the field afterwards.
    EXPECT_EQ(field.modificationCounter(), before + 2);
    EXPECT_EQ(field.bars().back(), bar(15, 4, 0, 1));
    EXPECT_EQ(field.bars().size(), 3u);

    RigidEditorField free({20, 20}, editorCache("puzzle"));
    free.addBar(bar(10, 10, 0, 0));
    const std::vector<RigidBar> moves = free.getBarMoves(bar(10, 10, 0, 0), 1);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front(), bar(10, 10, 2, 0));
    EXPECT_EQ(std::count(moves.begin(), moves.end(), bar(10, 10, 0, 0)), 0);
    // Distance 1 gives 3 x 3 cells with 4 rotations, 36 placements. Two of them, the present one
    // and its reverse, are taken out and the reverse is counted once at the front: 35.
    EXPECT_EQ(moves.size(), 1u + 9u * 4u - 2u); // every neighbour placement fits on an empty field
}

TEST(RigidEditorField, ReversedBarOfAnEvenBodyCoversTheSameCells) {
    for (const char* name : {"yellow", "ceiling", "custom2x"}) {
        RigidEditorField field({20, 20}, editorCache(name));
        for (int rotation = 0; rotation < 4; ++rotation) {
            const RigidBar b = bar(10, 10, rotation, 2);
            // An even body has no middle cell, so turning the bar round about its own cell would
            // shift the body. The reversed bar must move its own cell to make up for that.
            const RigidBar reversed = field.reversedBar(b);
            auto cells = field.getBarBodyCells(b);
            auto reversedCells = field.getBarBodyCells(reversed);
            const auto less = [](const CellVector& a, const CellVector& c) {
                return a.x != c.x ? a.x < c.x : a.y < c.y;
            };
            std::sort(cells.begin(), cells.end(), less);
            std::sort(reversedCells.begin(), reversedCells.end(), less);
            EXPECT_EQ(cells, reversedCells) << name << " rotation " << rotation;
            EXPECT_NE(reversed.x * 100 + reversed.y, b.x * 100 + b.y) << name;
        }
    }
}

// Occupancy rebuilt from scratch for the field's bars, in their current order.
RigidEditorField restamped(const RigidEditorField& field) {
    RigidEditorField fresh({field.width(), field.height()}, field.cache());
    for (const RigidBar& b : field.bars()) {
        fresh.addBar(b);
    }
    return fresh;
}

std::vector<CellVector> sortedTouching(const RigidEditorField::Cell& cell) {
    // Sorting is needed because removals reorder the field's bars, and a rebuilt field may then
    // list the same touching bars in another order.
    auto touching = cell.touchingBars;
    std::sort(touching.begin(), touching.end(),
              [](const CellVector& a, const CellVector& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    return touching;
}

// Both fields must have the same size, as the loops run over the first and read the second at the
// same cells. A failed ASSERT leaves only this helper; the calling test goes on.
void expectSameOccupancy(const RigidEditorField& actual, const RigidEditorField& expected) {
    for (int32_t y = 0; y < actual.height(); ++y) {
        for (int32_t x = 0; x < actual.width(); ++x) {
            const auto& a = actual.occupancy()(x, y);
            const auto& e = expected.occupancy()(x, y);
            ASSERT_EQ(a.blockCounters, e.blockCounters) << x << "," << y;
            ASSERT_EQ(a.covered, e.covered) << x << "," << y;
            if (a.covered) {
                ASSERT_EQ(actual.getCoveringBar(x, y), expected.getCoveringBar(x, y));
            }
            ASSERT_EQ(sortedTouching(a), sortedTouching(e)) << x << "," << y;
        }
    }
}

TEST(RigidEditorField, RandomEditsStayConsistent) {
    std::mt19937 random(102);
    for (const std::string& name : EnvironmentTest::allSchemeNames()) {
        const auto cache = editorCache(name);
        RigidEditorField field({16, 13}, cache);
        const RigidEditorField empty = field;
        for (int step = 0; step < 400; ++step) {
            if (random() % 3 != 0 || field.bars().empty()) {
                const RigidBar b =
                    bar(static_cast<int32_t>(random() % 16), static_cast<int32_t>(random() % 13),
                        static_cast<int>(random() % 4), static_cast<int>(random() % 4));
                if (field.isBarAcceptable(b)) {
                    field.addBar(b);
                }
            } else {
                const RigidBar victim = field.bars()[random() % field.bars().size()];
                field.removeBar(victim);
            }
            // Cells and bars agree.
            int64_t occupied = 0;
            for (int32_t y = 0; y < 13; ++y) {
                for (int32_t x = 0; x < 16; ++x) {
                    const int64_t index = field.getBarIndex(x, y);
                    if (index != -1) {
                        ++occupied;
                        ASSERT_EQ(field.bars()[static_cast<std::size_t>(index)].x, x);
                        ASSERT_EQ(field.bars()[static_cast<std::size_t>(index)].y, y);
                    }
                }
            }
            // Each marked cell named a bar lying on it, so different cells name different bars.
            // With equal counts no bar can be missing its cell.
            ASSERT_EQ(occupied, static_cast<int64_t>(field.bars().size()));
            if (step % 40 == 0) {
                expectSameOccupancy(field, restamped(field));
            }
        }
        expectSameOccupancy(field, restamped(field));
        while (!field.bars().empty()) {
            field.removeBar(field.bars()[random() % field.bars().size()]);
        }
        expectSameOccupancy(field, empty);
        field.addBar(bar(5, 5, 1));
        field.clear();
        expectSameOccupancy(field, empty);
        EXPECT_TRUE(field.bars().empty());
    }
}

TEST(RigidEditorField, WindowQueriesMatchBruteForce) {
    std::mt19937 random(5);
    for (const std::string& name : EnvironmentTest::allSchemeNames()) {
        RigidEditorField field({25, 18}, editorCache(name));
        EnvironmentTest::placeRandomAcceptableBars(field, 60, random);
        const BarColumnIndex index(&field);
        for (int query = 0; query < 200; ++query) {
            // Corners run from -8 to 31 in x and -8 to 25 in y on a 25 by 18 field, so windows
            // also lie partly or wholly outside. The extent runs from -1 to 13, and -1 gives an
            // inverted window that must yield nothing.
            const int32_t x1 = static_cast<int32_t>(random() % 40) - 8,
                          y1 = static_cast<int32_t>(random() % 34) - 8;
            IntRect rect{x1, y1, x1 + static_cast<int32_t>(random() % 15) - 1,
                         y1 + static_cast<int32_t>(random() % 15) - 1};
            std::vector<RigidBar> expected;
            for (const RigidBar& b : field.bars()) {
                if (rect.contains(b.x, b.y)) {
                    expected.push_back(b);
                }
            }
            std::sort(expected.begin(), expected.end(), [](const RigidBar& a, const RigidBar& b) {
                return a.x != b.x ? a.x < b.x : a.y < b.y;
            });
            // The index returns bars by column and then by row, hence the sort. The expected list
            // is built before the call because getBarsInRect may clamp the rectangle it is given.
            ASSERT_EQ(index.getBarsInRect(rect), expected) << name;
        }
    }
}

TEST(RigidEditorField, CopyOutlivesEveryOtherHolderOfItsCache) {
    std::optional<RigidEditorField> copy;
    {
        auto cache = editorCache("puzzle");
        RigidEditorField original({12, 12}, cache);
        original.addBar(bar(5, 5, 0));
        copy.emplace(original);
    } // the cache's other holders are gone
    // The copied bar covers (4..6, 5) and this upright one would cover (6, 4..6), so they cross at
    // (6, 5). The answer needs the footprints in the cache, which the copy must therefore keep
    // alive.
    EXPECT_FALSE(copy->isBarAcceptable(bar(6, 5, 1)));
    copy->addBar(bar(5, 8, 0));
    copy->removeBar(bar(5, 5));
    EXPECT_TRUE(copy->isBarAcceptable(bar(5, 5, 0)));
    EXPECT_EQ(copy->getBarMoves(bar(5, 8, 0, 2), 1).size(), 1u);
    copy->clear();
    EXPECT_TRUE(copy->bars().empty());
}

} // namespace
