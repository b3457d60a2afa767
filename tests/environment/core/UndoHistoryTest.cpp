// The editors' undo history: how far back undo goes for each floor, redo back to the newest, a
// push after an undo dropping what could have been redone, and an empty history.

#include "environment/core/UndoHistory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

using OndrixService::UndoHistory;

namespace {

TEST(UndoHistory, UndoStopsAtTheFloorAndRedoReturnsToTheNewest) {
    // undoneTo lists the states that undo steps back to, in the order they are reached, until it
    // stops.
    struct Case {
        const char* what;
        std::size_t floor;
        int pushes;
        std::vector<int> undoneTo;
    };
    const Case cases[] = {
        {"floor 0, three states", 0, 3, {1, 0}},
        {"floor 0, one state", 0, 1, {}},
        // The routing editor's: its two oldest states are not the user's to undo.
        {"floor 1, three states", 1, 3, {1}},
        {"floor 1, two states", 1, 2, {}},
        {"floor 1, one state", 1, 1, {}},
    };
    for (const Case& c : cases) {
        UndoHistory<int> history(c.floor);
        // The states are pushed as 0, 1, 2, so a state's value is also its position and the newest
        // equals pushes - 1.
        for (int state = 0; state < c.pushes; ++state) {
            history.push(state);
        }
        EXPECT_FALSE(history.canRedo()) << c.what;
        std::vector<int> undone;
        // With floor 1 and three pushes the position goes from 2 to 1, which is the floor, and the
        // loop ends with only 1 recorded.
        while (history.canUndo()) {
            undone.push_back(*history.undo());
            EXPECT_EQ(*history.current(), undone.back()) << c.what;
        }
        // A refused undo returns null and must not move the position, or the number of redo steps
        // below would no longer match.
        EXPECT_EQ(history.undo(), nullptr) << c.what;
        EXPECT_EQ(undone, c.undoneTo) << c.what;

        std::vector<int> redone;
        while (history.canRedo()) {
            redone.push_back(*history.redo());
        }
        EXPECT_EQ(history.redo(), nullptr) << c.what;
        EXPECT_EQ(redone.size(), undone.size()) << c.what;
        EXPECT_EQ(*history.current(), c.pushes - 1) << c.what;
    }
}

TEST(UndoHistory, APushAfterAnUndoDropsWhatCouldHaveBeenRedone) {
    UndoHistory<int> history;
    for (int state = 0; state < 3; ++state) {
        history.push(state);
    }
    // Two undos lead from 2 back to 0, so the push of 7 replaces 1 and 2 and leaves the history as
    // 0, 7.
    history.undo();
    history.undo();
    history.push(7);
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.redo(), nullptr);
    EXPECT_EQ(*history.current(), 7);
    ASSERT_TRUE(history.canUndo());
    EXPECT_EQ(*history.undo(), 0);
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(*history.redo(), 7);
}

TEST(UndoHistory, AnEmptyHistoryHasNothingToStepTo) {
    // Floor 1 is tried as well, since a floor above the number of states must not make an empty
    // history look undoable.
    for (const std::size_t floor : {std::size_t{0}, std::size_t{1}}) {
        UndoHistory<int> history(floor);
        EXPECT_FALSE(history.canUndo()) << floor;
        EXPECT_FALSE(history.canRedo()) << floor;
        EXPECT_EQ(history.undo(), nullptr) << floor;
        EXPECT_EQ(history.redo(), nullptr) << floor;
        EXPECT_EQ(history.current(), nullptr) << floor;
    }
}

} // namespace
