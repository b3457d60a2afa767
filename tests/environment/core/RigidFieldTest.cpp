/*
 * Checks the storage and lookup layers below the editor field: the two-dimensional array, the
 * plain bar field, the column index and the bar end-point geometry. The array either owns its
 * elements or is a view into another array's, and the first tests pin which copies and moves share
 * storage. Field tests fill a field through addBar, and the index tests then build the column
 * index from it and compare windows with hand-made lists or a full scan. Rectangles include both
 * corners, so x2 = x1 - 1 means no columns.
 */
#include "environment/core/Array2d.h"
#include "environment/core/BarColumnIndex.h"
#include "environment/core/BarGeometry.h"
#include "environment/core/VuntEnvironmentRigidField.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

RigidBar bar(int32_t x, int32_t y, int rotation = 0, int lockKind = 0) {
    return {x, y, barProperties(rotation, lockKind)};
}

TEST(Array2d, CopyMoveAndViewRules) {
    Array2d<int> owner(IntRect{-1, -1, 1, 0}, 7);
    EXPECT_EQ(owner.getSize(), (std::pair<int64_t, int64_t>{3, 2}));
    owner(1, 0) = 9;
    EXPECT_EQ(owner.data()[5], 9); // (y - y1) * width + (x - x1)

    Array2d<int> copy(owner);
    EXPECT_TRUE(copy.owned());
    EXPECT_NE(copy.data(), owner.data());
    copy(0, 0) = 1;
    EXPECT_EQ(owner(0, 0), 7);

    Array2d<int> view = owner.shiftedView(10, 20);
    EXPECT_FALSE(view.owned());
    EXPECT_EQ(view.rect(), (IntRect{9, 19, 11, 20}));
    EXPECT_EQ(view(11, 20), 9);
    // Copying an owner copies the elements, but copying a view gives a second view of the same
    // ones. Such a view is usable only while the owner's storage exists.
    Array2d<int> viewCopy(view);
    EXPECT_EQ(viewCopy.data(), owner.data());

    Array2d<int> moved(std::move(copy));
    EXPECT_TRUE(moved.owned());
    // The moved-from owner gives up its pointer, so that only one array is left to free the
    // elements. A moved-from view has nothing to give up and keeps pointing at them.
    EXPECT_EQ(copy.data(), nullptr);
    EXPECT_FALSE(copy.owned());
    EXPECT_EQ(moved(0, 0), 1);

    Array2d<int> movedView(std::move(viewCopy));
    EXPECT_EQ(movedView.data(), owner.data());
    EXPECT_EQ(viewCopy.data(), owner.data());

    const Array2d<int> empty;
    EXPECT_EQ(empty.rect(), IntRect{});
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.getSize(), (std::pair<int64_t, int64_t>{0, 0}));
}

TEST(Array2d, CopyAssignmentKeepsStorageOfTheSameSize) {
    Array2d<int> source(IntRect{0, 0, 2, 1}, 5);
    source(2, 1) = 8;
    struct Case {
        const char* what;
        IntRect targetRect;
        bool keepsStorage;
    };
    // What counts is the number of elements, not the shape: {-4, 7, -3, 9} is 2 by 3 and holds 6
    // like the 3 by 2 source, so its storage is reused. Targets with 16 elements or 1 need a new
    // block.
    const Case cases[] = {
        {"same rectangle", {0, 0, 2, 1}, true},
        {"same count elsewhere", {-4, 7, -3, 9}, true},
        {"more elements", {0, 0, 3, 3}, false},
        {"fewer elements", {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        Array2d<int> target(c.targetRect, 1);
        const int* before = target.data();
        target = source;
        EXPECT_EQ(target.data() == before, c.keepsStorage) << c.what;
        EXPECT_TRUE(target.owned()) << c.what;
        EXPECT_NE(target.data(), source.data()) << c.what;
        EXPECT_EQ(target.rect(), source.rect()) << c.what;
        EXPECT_EQ(target(2, 1), 8) << c.what;
        EXPECT_EQ(target(0, 0), 5) << c.what;
    }
    // A view stays a view of the same storage when assigned to an owner of its size.
    Array2d<int> owner(IntRect{0, 0, 2, 1}, 0);
    owner = source.shiftedView(1, 1);
    EXPECT_FALSE(owner.owned());
    EXPECT_EQ(owner.data(), source.data());
}

TEST(RigidField, EmptyField) {
    VuntEnvironmentRigidField field({0, 0});
    EXPECT_EQ(field.cells().rect(), (IntRect{0, 0, -1, -1}));
    EXPECT_TRUE(field.bars().empty());
    EXPECT_FALSE(field.getBarAt(0, 0));
    EXPECT_EQ(field.getBarIndex(0, 0), -1);
}

TEST(RigidField, RemovalMovesTheLastBarIntoTheHole) {
    VuntEnvironmentRigidField field({5, 5});
    const RigidBar p = bar(0, 0), q = bar(1, 2, 1), r = bar(4, 4, 3, 2);
    field.addBar(p);
    field.addBar(q);
    field.addBar(r);
    field.removeBar(bar(0, 0, 2)); // the rotation given does not matter
    // The last bar r fills slot 0, so the order becomes r, q and no other bar changes its index.
    // The cell of r must be pointed from 2 to 0 in the same step, or lookups at (4, 4) would run
    // past the list.
    ASSERT_EQ(field.bars(), (std::vector<RigidBar>{r, q}));
    EXPECT_EQ(field.getBarIndex(4, 4), 0);
    EXPECT_EQ(field.getBarIndex(1, 2), 1);
    EXPECT_EQ(field.getBarIndex(0, 0), -1);

    field.removeBar(bar(2, 2));  // empty cell
    field.removeBar(bar(-1, 7)); // outside
    EXPECT_EQ(field.bars().size(), 2u);

    field.removeBar(q); // the last bar itself
    field.removeBar(r);
    EXPECT_TRUE(field.bars().empty());
    EXPECT_EQ(field.getBarIndex(4, 4), -1);
    EXPECT_EQ(field.getBarIndex(1, 2), -1);
}

TEST(RigidField, AddBarRefusesBadCellsAndChangesNothing) {
    struct Case {
        RigidBar bar;
    };
    // Valid columns and rows are 0 to 4. The extreme pair would upset a bounds check that adds or
    // subtracts first, and (2, 2) is taken whatever the rotation.
    const Case cases[] = {{bar(-1, 0)},  {bar(0, -1)}, {bar(5, 0)}, {bar(0, 5)}, {bar(INT32_MIN, INT32_MAX)},
                          {bar(2, 2, 1)}};
    for (const Case& c : cases) {
        VuntEnvironmentRigidField field({5, 5});
        field.addBar(bar(2, 2));
        EXPECT_THROW(field.addBar(c.bar), std::invalid_argument) << c.bar.x << "," << c.bar.y;
        EXPECT_EQ(field.bars(), (std::vector<RigidBar>{bar(2, 2)}));
        EXPECT_EQ(field.getBarIndex(2, 2), 0);
    }
}

TEST(RigidField, BarLookups) {
    VuntEnvironmentRigidField field({3, 3});
    field.addBar(bar(1, 1, 2));
    EXPECT_EQ(field.getBarAt(1, 1), bar(1, 1, 2));
    EXPECT_FALSE(field.getBarAt(3, 1));
    // SIZE_MAX is what the -1 of getBarIndex becomes as an unsigned index, so a failed lookup
    // passed straight on yields no bar. Index 1, just past the end, throws instead.
    EXPECT_FALSE(field.getBar(SIZE_MAX));
    EXPECT_EQ(field.getBar(0), bar(1, 1, 2));
    EXPECT_THROW(field.getBar(1), std::out_of_range);
}

TEST(RigidField, LockKindChangesInPlace) {
    VuntEnvironmentRigidField field({4, 4});
    field.addBar(bar(1, 1, 3, 0));
    field.addBar(bar(2, 2, 1, 2));
    field.setBarLockKind(0, 3);
    field.setBarLockKind(1, 0);
    EXPECT_EQ(field.bars(), (std::vector<RigidBar>{bar(1, 1, 3, 3), bar(2, 2, 1, 0)}));
    EXPECT_EQ(field.getBarIndex(1, 1), 0);
    EXPECT_THROW(field.setBarLockKind(2, 1), std::out_of_range);
}

TEST(RigidField, CopyIsIndependent) {
    VuntEnvironmentRigidField field({4, 4});
    field.addBar(bar(1, 1));
    VuntEnvironmentRigidField copy(field);
    copy.addBar(bar(2, 2));
    copy.removeBar(bar(1, 1));
    EXPECT_EQ(field.bars(), (std::vector<RigidBar>{bar(1, 1)}));
    EXPECT_EQ(field.getBarIndex(1, 1), 0);
    EXPECT_EQ(field.getBarIndex(2, 2), -1);
}

TEST(BarColumnIndex, NextRowAndClampedWindow) {
    VuntEnvironmentRigidField field({5, 5});
    field.addBar(bar(4, 4));
    field.addBar(bar(2, 3));
    field.addBar(bar(2, 0));
    const BarColumnIndex index(&field);
    // The answer is the nearest bar row at or above y. Column 2 has bars in rows 0 and 3: row 0
    // gives 0, rows 1 to 3 give 3, and row 4 has none left and gives the largest int32.
    const int32_t expected[] = {0, 3, 3, 3, 2147483647};
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(index.nextBarRow(2, y), expected[y]) << y;
    }
    IntRect rect{-3, -3, 9, 9};
    EXPECT_EQ(index.getBarsInRect(rect), (std::vector<RigidBar>{bar(2, 0), bar(2, 3), bar(4, 4)}));
    EXPECT_EQ(rect, (IntRect{0, 0, 4, 4}));

    struct Case {
        IntRect rect;
        std::vector<RigidBar> bars;
    };
    const Case cases[] = {
        {{0, 5, 4, 9}, {}},          // wholly above the field
        {{-9, -9, -1, 9}, {}},       // wholly left of it
        {{2, 1, 2, 2}, {}},          // between two bars of a column
        {{2, 3, 2, 3}, {bar(2, 3)}}, // one cell
        {{1, 0, 3, 2}, {bar(2, 0)}}, // the window's top row is below the next bar
        {{0, 3, 4, 4}, {bar(2, 3), bar(4, 4)}},
        {{3, 1, 1, 4}, {}}, // inverted
    };
    for (const Case& c : cases) {
        // getBarsInRect writes the clamped window back, as the check above shows, so it gets a
        // copy. hasBarsInRect and the message still need the window as written in the table.
        IntRect r = c.rect;
        EXPECT_EQ(index.getBarsInRect(r), c.bars)
            << c.rect.x1 << "," << c.rect.y1 << "," << c.rect.x2 << "," << c.rect.y2;
        EXPECT_EQ(index.hasBarsInRect(c.rect), !c.bars.empty());
    }
}

TEST(BarColumnIndex, OneRowAndEmptyFields) {
    VuntEnvironmentRigidField row({4, 1});
    row.addBar(bar(3, 0));
    const BarColumnIndex rowIndex(&row);
    IntRect all{0, 0, 3, 0};
    EXPECT_EQ(rowIndex.getBarsInRect(all), (std::vector<RigidBar>{bar(3, 0)}));

    VuntEnvironmentRigidField empty({0, 0});
    const BarColumnIndex emptyIndex(&empty);
    IntRect rect{0, 0, 3, 3};
    EXPECT_TRUE(emptyIndex.getBarsInRect(rect).empty());
}

TEST(BarColumnIndex, MatchesBruteForceOnRandomFields) {
    std::mt19937 random(22);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + static_cast<int>(random() % 30), h = 1 + static_cast<int>(random() % 30);
        VuntEnvironmentRigidField field({w, h});
        for (int i = 0; i < w * h / 3; ++i) {
            const RigidBar b = bar(static_cast<int32_t>(random() % w), static_cast<int32_t>(random() % h),
                                   static_cast<int>(random() % 4));
            if (field.getBarIndex(b.x, b.y) == -1) {
                field.addBar(b);
            }
        }
        const BarColumnIndex index(&field);
        for (int query = 0; query < 50; ++query) {
            IntRect rect{static_cast<int32_t>(random() % 50) - 10, static_cast<int32_t>(random() % 50) - 10,
                         0, 0};
            rect.x2 = rect.x1 + static_cast<int32_t>(random() % 20) - 2;
            rect.y2 = rect.y1 + static_cast<int32_t>(random() % 20) - 2;
            std::vector<RigidBar> expected;
            // The scan goes column by column and upwards within each, which is the order the index
            // must return. Bounds are clamped to the field, so an inverted or outside window runs
            // no rounds.
            for (int x = std::max(rect.x1, 0); x <= std::min(rect.x2, w - 1); ++x) {
                for (int y = std::max(rect.y1, 0); y <= std::min(rect.y2, h - 1); ++y) {
                    if (const auto b = field.getBarAt(x, y)) {
                        expected.push_back(*b);
                    }
                }
            }
            IntRect r = rect;
            ASSERT_EQ(index.getBarsInRect(r), expected);
        }
    }
}

TEST(BarGeometry, PointsOfAllRotations) {
    // The bar is 2 long and centred, so its ends are at -1 and 1, and the middle point lies at
    // 0.75 of the length: -1 + 0.75 * 2 = 0.5. Each further rotation is a quarter turn, which is
    // why rotation 2 has the negated x.
    const BarGeometry g = makeBarGeometry(2.0f, 0.75f, 0.0f, {0, 0});
    const Point2f rotation0[3] = {{-1, 0}, {0.5f, 0}, {1, 0}};
    const Point2f rotation1[3] = {{0, -1}, {0, 0.5f}, {0, 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(g.points[0][k].x, rotation0[k].x);
        EXPECT_FLOAT_EQ(g.points[0][k].y, rotation0[k].y);
        EXPECT_FLOAT_EQ(g.points[1][k].x, rotation1[k].x);
        EXPECT_FLOAT_EQ(g.points[1][k].y, rotation1[k].y);
        EXPECT_FLOAT_EQ(g.points[2][k].x, -rotation0[k].x);
        EXPECT_FLOAT_EQ(g.points[3][k].y, -rotation0[k].x);
    }
    EXPECT_FLOAT_EQ(g.originInBarFrame.x, 0.5f);
    EXPECT_FLOAT_EQ(g.originInBarFrame.y, 0.0f);
    EXPECT_FLOAT_EQ(g.axis[0], 1.0f);
    EXPECT_FLOAT_EQ(g.axis[1], 0.0f);

    // Seen from the start point the origin is at (-1, -1). Dividing by the segment length 2 gives
    // -0.5 along and -0.5 across.
    const Point2f frame = originInSegmentFrame({1, 1}, {3, 1}); // origin lies behind and right
    EXPECT_FLOAT_EQ(frame.x, -0.5f);
    EXPECT_FLOAT_EQ(frame.y, -0.5f);
}

} // namespace
