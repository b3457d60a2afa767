// The editor's change tracking: which bars an edit changed (as the metrics must take them), the
// stale area of each overlay map, whether the field's bars were followed, and when the displayed
// maps are due again.

#include "environment/core/BarChangeTracker.h"
#include "EnvironmentTestSupport.h"
#include "environment/core/RigidEditorField.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

using EnvironmentTest::bar;
using EnvironmentTest::editorCache;

constexpr int32_t kWide = 3;
constexpr int32_t kNarrow = 1;
enum Map { kWideMap, kNarrowMap, kOwnMap };

BarChangeTracker tracker() {
    return BarChangeTracker({kWide, kNarrow, BarChangeTracker::kNoReach});
}

RigidEditorField field(int64_t width, int64_t height, const std::vector<RigidBar>& bars) {
    RigidEditorField made({width, height}, editorCache("yellow"));
    for (const RigidBar& b : bars) {
        made.addBar(b);
    }
    return made;
}

TEST(BarChangeTracker, ChangesAreTheRemovedThenTheAddedBars) {
    struct Case {
        const char* what;
        std::function<void(RigidEditorField&)> edit;
        std::vector<RigidBar> removed;
        std::vector<RigidBar> added;
    };
    // Held: (2, 2) turned 1 and (6, 3) turned 0, with lock kinds the metrics do not see.
    const Case cases[] = {
        {"nothing", [](RigidEditorField&) {}, {}, {}},
        {"a bar added", [](RigidEditorField& f) { f.addBar(bar(4, 7, 2, 1)); }, {}, {bar(4, 7, 2, 1)}},
        {"a bar removed", [](RigidEditorField& f) { f.removeBar(bar(6, 3)); }, {bar(6, 3, 0)}, {}},
        // Held bars are given back with their rotation alone: the lock kind is not held.
        {"a bar turned",
         [](RigidEditorField& f) {
             f.removeBar(bar(2, 2));
             f.addBar(bar(2, 2, 3));
         },
         {bar(2, 2, 1)},
         {bar(2, 2, 3)}},
        {"a lock kind changed", [](RigidEditorField& f) { f.setBarLockKind(1, 3); }, {}, {}},
        {"a bar moved",
         [](RigidEditorField& f) {
             f.removeBar(bar(6, 3));
             f.addBar(bar(6, 4, 0, 2));
         },
         {bar(6, 3, 0)},
         {bar(6, 4, 0, 2)}},
        // Turned bars come first (in the field's order), then the emptied cells row by row.
        {"removed, turned and added together",
         [](RigidEditorField& f) {
             f.removeBar(bar(6, 3));
             f.removeBar(bar(2, 2));
             f.addBar(bar(8, 8, 1));
             f.addBar(bar(6, 3, 2));
         },
         {bar(6, 3, 0), bar(2, 2, 1)},
         {bar(8, 8, 1), bar(6, 3, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RigidEditorField edited = field(10, 10, {bar(2, 2, 1, 2), bar(6, 3, 0, 1)});
        BarChangeTracker changes = tracker();
        changes.hold(edited);
        c.edit(edited);
        const BarChangeTracker::Changes found = changes.changes(edited);
        EXPECT_EQ(found.removed, c.removed);
        EXPECT_EQ(found.added, c.added);
        EXPECT_EQ(found.size(), c.removed.size() + c.added.size());
        // Once taken, the field and the held bars agree.
        changes.take(found, edited);
        EXPECT_EQ(changes.changes(edited).size(), 0u);
    }
}

TEST(BarChangeTracker, TakenChangesMarkEachMapWithinItsReachInsideTheField) {
    RigidEditorField edited = field(10, 8, {});
    BarChangeTracker changes = tracker();
    changes.hold(edited);
    for (const Map map : {kWideMap, kNarrowMap, kOwnMap}) {
        EXPECT_TRUE(changes.stale(map).isEmpty()) << map;
    }

    edited.addBar(bar(1, 6));
    changes.take(changes.changes(edited), edited);
    EXPECT_EQ(changes.stale(kWideMap), (IntRect{0, 3, 4, 7}));
    EXPECT_EQ(changes.stale(kNarrowMap), (IntRect{0, 5, 2, 7}));
    EXPECT_TRUE(changes.stale(kOwnMap).isEmpty());

    // A removal marks too, and the areas grow to hold every change until taken.
    edited.removeBar(bar(1, 6));
    edited.addBar(bar(8, 1, 1));
    changes.take(changes.changes(edited), edited);
    EXPECT_EQ(changes.stale(kNarrowMap), (IntRect{0, 0, 9, 7}));
    EXPECT_EQ(changes.takeStale(kNarrowMap), (IntRect{0, 0, 9, 7}));
    EXPECT_TRUE(changes.stale(kNarrowMap).isEmpty());
    EXPECT_EQ(changes.stale(kWideMap), (IntRect{0, 0, 9, 7}));

    // A map without reach is marked by its holder alone; an empty area adds nothing.
    changes.markStale(kOwnMap, IntRect{2, 2, 3, 3});
    changes.markStale(kOwnMap, IntRect{});
    changes.markStale(kOwnMap, IntRect{5, 1, 5, 1});
    EXPECT_EQ(changes.takeStale(kOwnMap), (IntRect{2, 1, 5, 3}));
    EXPECT_TRUE(changes.takeStale(kOwnMap).isEmpty());

    // Holding the field anew keeps what is stale: the maps were not rebuilt.
    changes.hold(edited);
    EXPECT_EQ(changes.stale(kWideMap), (IntRect{0, 0, 9, 7}));
    EXPECT_THROW(changes.markStale(3, IntRect{0, 0, 1, 1}), std::out_of_range);
}

TEST(BarChangeTracker, FollowedUntilTheFieldIsModified) {
    RigidEditorField edited = field(6, 6, {bar(2, 2)});
    BarChangeTracker changes = tracker();
    changes.hold(edited);
    EXPECT_TRUE(changes.followed(edited));

    edited.addBar(bar(4, 4));
    EXPECT_FALSE(changes.followed(edited));
    changes.take(changes.changes(edited), edited);
    EXPECT_TRUE(changes.followed(edited));

    // A holder that brought its map up to the field without following the bars says so.
    edited.removeBar(bar(2, 2));
    EXPECT_FALSE(changes.followed(edited));
    changes.setFollowed(edited);
    EXPECT_TRUE(changes.followed(edited));
    EXPECT_EQ(changes.changes(edited).removed, (std::vector<RigidBar>{bar(2, 2)}));
}

TEST(BarChangeTracker, MapsAreDueForAnotherFieldModificationOrRegion) {
    struct Case {
        const char* what;
        std::function<void(RigidEditorField&, BarChangeTracker&, IntRect&)> change;
        bool due;
    };
    const Case cases[] = {
        {"nothing", [](RigidEditorField&, BarChangeTracker&, IntRect&) {}, false},
        {"the field modified", [](RigidEditorField& f, BarChangeTracker&, IntRect&) { f.addBar(bar(1, 1)); },
         true},
        {"another region",
         [](RigidEditorField&, BarChangeTracker&, IntRect& r) {
             r = IntRect{0, 0, 2, 2};
         },
         true},
        {"the field replaced", [](RigidEditorField&, BarChangeTracker& t, IntRect&) { t.fieldReplaced(); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RigidEditorField edited = field(5, 5, {});
        BarChangeTracker changes = tracker();
        IntRect region{1, 1, 3, 3};
        EXPECT_TRUE(changes.mapsDue(edited, region));
        changes.mapsSent(edited, region);
        EXPECT_FALSE(changes.mapsDue(edited, region));
        c.change(edited, changes, region);
        EXPECT_EQ(changes.mapsDue(edited, region), c.due);
        changes.mapsSent(edited, region);
        EXPECT_FALSE(changes.mapsDue(edited, region));
    }
}

TEST(BarChangeTracker, AFieldOfAnotherSizeThanTheHeldBarsIsRefused) {
    const RigidEditorField small = field(4, 4, {bar(1, 1)});
    const RigidEditorField large = field(6, 4, {bar(5, 3)});
    BarChangeTracker changes = tracker();
    // Nothing held yet: only an empty field fits.
    EXPECT_THROW(changes.changes(small), std::invalid_argument);
    EXPECT_EQ(changes.changes(field(0, 0, {})).size(), 0u);
    changes.hold(small);
    EXPECT_THROW(changes.changes(large), std::invalid_argument);
    EXPECT_THROW(changes.take(BarChangeTracker::Changes{{}, {bar(5, 3)}}, large), std::invalid_argument);
    // The refused take left the held bars as they were.
    EXPECT_EQ(changes.changes(small).size(), 0u);
    changes.hold(large);
    EXPECT_EQ(changes.changes(large).size(), 0u);
}

} // namespace
