// The selection tool: clicks, dragged rectangles, all, invert and clear through a brush, the map
// and count it publishes, and how the selection follows a resized field.

#include "environment/Float4x2dArrayBackground.h"
#include "environment/RigidFieldEdit.h"
#include "environment/SelectionToolModel.h"

#include "EnvironmentQtTestSupport.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace OndrixService;

using EnvironmentQtTest::rigidRecord;
using OndrixService::Float4x2dArrayBackground;
using OndrixService::RigidFieldEdit;
using OndrixService::SelectionToolModel;

namespace {

using Cells = std::set<std::pair<int, int>>;

class SelectionToolTest : public ::testing::Test {
protected:
    void SetUp() override { open(5, 5); }

    void open(int width, int height) {
        edit.setSerializedEnvironment(rigidRecord("", width, height));
        tool.setFieldEdit(&edit);
        tool.setBackground(&map);
        tool.onComponentCompleted();
    }

    Cells selected() const {
        Cells cells;
        const auto& working = tool.workingSelection();
        // The working selection includes a drag that is not committed yet. The rect's bounds are
        // inclusive, hence <= in both loops.
        const IntRect r = working.rect();
        for (int y = r.y1; y <= r.y2; ++y) {
            for (int x = r.x1; x <= r.x2; ++x) {
                if (working(x, y) != 0) {
                    cells.insert({x, y});
                }
            }
        }
        return cells;
    }

    // Zeros in channel x of the published map, which must equal the count.
    int zerosInMap() const {
        int zeros = 0;
        const auto data = map.textureData();
        // Each cell has four floats, so stepping by 4 reads channel x alone, where 0 marks a
        // selected cell.
        for (int i = 0; i < data.size(); i += 4) {
            zeros += data[i] == 0 ? 1 : 0;
        }
        return zeros;
    }

    // Compares three places that could drift apart: the cells, the counter and the map. A change
    // that forgets to publish fails here even with the right cells.
    void expectSelected(const Cells& cells, const char* what) {
        EXPECT_EQ(selected(), cells) << what;
        EXPECT_EQ(tool.selectedCellsCount(), static_cast<int>(cells.size())) << what;
        EXPECT_EQ(zerosInMap(), static_cast<int>(cells.size())) << what;
    }

    RigidFieldEdit edit;
    Float4x2dArrayBackground map;
    SelectionToolModel tool;
};

Cells allCells(int width, int height) {
    Cells cells;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            cells.insert({x, y});
        }
    }
    return cells;
}

} // namespace

TEST_F(SelectionToolTest, ClicksWithTheDefaultBrush) {
    EXPECT_EQ(map.textureSize(), QSize(5, 5));
    expectSelected({}, "nothing at first");
    tool.clicked({0, 0});
    tool.clicked({2, 3});
    expectSelected({{2, 3}}, "a click selects only its cell");
    tool.clicked({2, 3});
    expectSelected({{2, 3}}, "clicking it again leaves it selected");
    tool.clicked({7, 7});
    expectSelected({}, "a click outside only clears");

    tool.clicked({1, 1});
    // In this mode a click toggles one cell and leaves the others, where a plain click replaces
    // the whole selection.
    tool.setSubtractMode(true);
    tool.clicked({2, 2});
    tool.clicked({3, 3});
    expectSelected({{1, 1}, {2, 2}, {3, 3}}, "subtract mode adds unselected cells");
    tool.clicked({2, 2});
    expectSelected({{1, 1}, {3, 3}}, "and removes selected ones");
}

TEST_F(SelectionToolTest, DraggedRegionCommitsWhenTheDragEnds) {
    EngineTest::SignalLog log(&tool);
    // The corner (-5, -5) is cut to (0, 0), which leaves four cells. Setting a region also starts
    // the drag, so selectionActive() turns true without a call of its own.
    tool.setSelectedRegion({-5, -5}, {1, 1});
    // The order is part of the check: cells, map and count are announced before the region and the
    // active state.
    EXPECT_EQ(log.names,
              QStringList({"selectedCellsChanged", "selectionMapChanged", "selectedCellsCountChanged",
                           "selectedRegionChanged", "selectionActiveChanged"}));
    EXPECT_TRUE(tool.selectionActive());
    EXPECT_EQ(tool.selectedRegion(), QRect(QPoint(0, 0), QPoint(1, 1)));
    expectSelected({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, "shown while dragging");

    log.names.clear();
    tool.setSelectionActive(false);
    EXPECT_EQ(log.names, QStringList({"selectedCellsChanged", "selectionMapChanged",
                                      "selectedCellsCountChanged", "selectionActiveChanged"}));
    EXPECT_TRUE(tool.selectedRegion().isNull());
    expectSelected({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, "committed");

    // Subtract mode clears the dragged cells; writing true changes nothing and signals nothing.
    tool.setSubtractMode(true);
    // Cut to (1, 0) .. (4, 0). Of these only (1, 0) was selected; unlike a click in this mode, the
    // region does not add the other three.
    tool.setSelectedRegion({1, 0}, {9, 0});
    expectSelected({{0, 0}, {0, 1}, {1, 1}}, "subtracted while dragging");
    log.names.clear();
    tool.setSelectionActive(true);
    tool.setSubtractMode(true);
    EXPECT_TRUE(log.names.isEmpty());
    tool.setSelectionActive(false);
    expectSelected({{0, 0}, {0, 1}, {1, 1}}, "subtraction committed");
    // Ended already: nothing is committed or signalled again.
    log.names.clear();
    tool.setSelectionActive(false);
    EXPECT_TRUE(log.names.isEmpty());

    // An empty region selects nothing.
    tool.setSubtractMode(false);
    tool.clear();
    // The second corner is one less than the first on both axes, so the width is 2 - 3 + 1 = 0 and
    // the region holds no cell.
    tool.setSelectedRegion({3, 3}, {2, 2});
    tool.setSelectionActive(false);
    expectSelected({}, "empty region");
}

TEST_F(SelectionToolTest, AllInvertAndClear) {
    tool.invert();
    expectSelected(allCells(5, 5), "invert of nothing is everything");
    tool.invert();
    expectSelected({}, "and back");
    tool.selectAll();
    expectSelected(allCells(5, 5), "all");
    tool.clear();
    expectSelected({}, "clear");
    tool.clicked({4, 4});
    tool.invalidate();
    expectSelected({{4, 4}}, "invalidate with the default brush changes nothing");
}

TEST_F(SelectionToolTest, TwoCellBrush) {
    // Each cell stands for itself and its right neighbour.
    tool.setBrush([](CellVector cell) { return std::vector<CellVector>{cell, {cell.x + 1, cell.y}}; });
    tool.clicked({1, 1});
    expectSelected({{1, 1}, {2, 1}}, "click");
    // (1, 1) gives itself and (2, 1), and (2, 1) gives itself and (3, 1): three cells. With such a
    // brush each invalidate can grow the selection.
    tool.invalidate();
    expectSelected({{1, 1}, {2, 1}, {3, 1}}, "invalidate passes every selected cell through the brush");
    // The cells that were not selected, each with its right neighbour: (0, 1) brings (1, 1)
    // back, (2, 1) and (3, 1) stay out.
    tool.invert();
    // That leaves 25 - 2 = 23 cells. (2, 1) could come only from (1, 1) or itself, both selected
    // before; column 4 has no right neighbour inside the field, and its x = 5 is dropped.
    Cells inverted = allCells(5, 5);
    inverted.erase({2, 1});
    inverted.erase({3, 1});
    expectSelected(inverted, "invert");
    tool.clear();
    tool.selectAll();
    expectSelected(allCells(5, 5), "all");
}

TEST_F(SelectionToolTest, BrushCellsOutsideTheFieldAreSkipped) {
    // Cells past the right edge would land on the next row, cells past the top or below the
    // bottom outside the storage, if they were written.
    tool.setBrush([](CellVector cell) {
        // In a 5 x 5 field none of the four lands inside for any cell: x + 5 and y + 5 are at
        // least 5, x - 5 is at most -1 and y - 50 at most -46.
        return std::vector<CellVector>{
            {cell.x + 5, cell.y}, {cell.x, cell.y + 5}, {cell.x - 5, cell.y}, {cell.x, cell.y - 50}};
    });
    tool.clicked({0, 0});
    expectSelected({}, "click");
    tool.selectAll();
    expectSelected({}, "all");
    tool.invert();
    expectSelected({}, "invert");
    tool.setSelectedRegion({0, 0}, {4, 4});
    expectSelected({}, "region");
    tool.setSelectionActive(false);
    tool.invalidate();
    expectSelected({}, "invalidate");
}

TEST_F(SelectionToolTest, SelectionFollowsTheFieldSize) {
    tool.clicked({4, 4});
    // Subtract mode is set after the first click so that the next two add to the selection instead
    // of replacing it.
    tool.setSubtractMode(true);
    tool.clicked({0, 0});
    tool.clicked({2, 4});
    edit.setFieldSize(QSize(6, 6));
    EXPECT_EQ(map.textureSize(), QSize(6, 6));
    expectSelected({{0, 0}, {2, 4}, {4, 4}}, "growing keeps every cell, the last row and column included");
    tool.clicked({5, 5});
    // Valid coordinates now run from 0 to 3. (2, 4) goes because of its row alone, (4, 4) and (5,
    // 5) because of both.
    edit.setFieldSize(QSize(4, 4));
    expectSelected({{0, 0}}, "shrinking drops the cells outside");
    EXPECT_FALSE(tool.isCellSelected({4, 4}));
    EXPECT_TRUE(tool.isCellSelected({0, 0}));
    // A negative x has to be refused before indexing: in row order (-1, 0) would lie before the
    // storage.
    EXPECT_FALSE(tool.isCellSelected({-1, 0}));
}

TEST(SelectionTool, WithoutAFieldNothingHappens) {
    SelectionToolModel tool;
    EngineTest::SignalLog log(&tool);
    tool.onComponentCompleted();
    tool.clicked({0, 0});
    tool.selectAll();
    tool.invert();
    tool.invalidate();
    tool.clear();
    tool.setSelectedRegion({0, 0}, {3, 3});
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_FALSE(tool.isCellSelected({0, 0}));

    RigidFieldEdit empty; // an editor without an environment
    tool.setFieldEdit(&empty);
    tool.onComponentCompleted();
    tool.selectAll();
    // The edit is set but holds no field, so setting it is the one thing announced; selectAll()
    // has no cell to work on.
    EXPECT_EQ(log.names, QStringList{"fieldEditChanged"});
}
