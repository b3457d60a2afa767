// The editing model of a rigid environment: loading, edits with undo and redo, rotation,
// resizing, dragging groups of bars, and what happens without an environment or with records
// that cannot be loaded.

#include "environment/RigidFieldEdit.h"
#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"

#include "EnvironmentQtTestSupport.h"
#include "records/VuntEnvironmentRigid.h"
#include "shell/RecordBytes.h"
#include "support/EngineTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using namespace Ondrix::Records;
using namespace OndrixService;

using EnvironmentQtTest::bar;
using EnvironmentQtTest::fenrikX4Record;
using EnvironmentQtTest::rigidRecord;
using OndrixService::Float4x2dArrayBackground;
using OndrixService::RigidFieldEdit;

namespace {

// Drives a RigidFieldEdit through its public calls and compares three things after each step: the
// emitted signal names in order, the bars on the field, and the serialized bytes. A record goes in
// through setSerializedEnvironment, edits change the field and add history entries, and the
// helpers here read the result back, either as a parsed record or straight from the field. Bars
// lifted off for a drag leave both views until attachBars puts them down. Tests that care about
// signals create the log after loading, so that the signals of the load stay out of the expected
// list.
VuntEnvironmentRigid recordOf(const RigidFieldEdit& edit) {
    return VuntEnvironmentRigid::deserialize(
        OndrixService::toRecordBytes(edit.serializedEnvironment().toByteArray()));
}

// Returns a copy, so the bars of one moment can be kept while the model is edited further. Bars
// lifted off by detachBars are missing here, although getBarsCount still counts them.
std::vector<RigidBar> barsOf(const RigidFieldEdit& edit) {
    return edit.getField()->bars();
}

// Compares bars without regard to order, since removing and re-attaching move bars to other
// indices. Equal bars collapse into one entry, so a test that must rule out a doubled bar checks
// the count as well.
std::set<std::tuple<int, int, int>> barSet(const std::vector<RigidBar>& bars) {
    std::set<std::tuple<int, int, int>> set;
    for (const RigidBar& b : bars) {
        set.insert({b.x, b.y, b.properties});
    }
    return set;
}

// Records that no editor loads: cut short, of an unknown version, or of an absurd size.
struct BadRecord {
    const char* what;
    QByteArray bytes;
};

std::vector<BadRecord> badRecords() {
    const QByteArray good = fenrikX4Record();
    QByteArray version2 = good;
    // The first byte of a record holds its version; the rest stays a valid record, so the version
    // alone must cause the refusal.
    version2[0] = 2;
    VuntEnvironmentRigid huge;
    huge.schemeName = "yellow";
    // The cell count would be 2^80, which wraps to 0 in 64 bits. A limit on the product alone
    // would let this size through, so each side has to be checked by itself.
    huge.size = {uint64_t(1) << 40, uint64_t(1) << 40};
    VuntEnvironmentRigid wide;
    wide.schemeName = "yellow";
    // One more than the widest field allowed: setFieldSize takes 100 and refuses 101, and loading
    // keeps the same limit.
    wide.size = {101, 1};
    return {
        {"empty", QByteArray()},
        {"truncated", good.left(good.size() / 2)},
        {"cut before the last bar's byte", good.left(good.size() - 1)},
        {"version 2", version2},
        {"2^40 x 2^40 cells", OndrixService::toQByteArray(huge.serialize())},
        {"101 cells wide", OndrixService::toQByteArray(wide.serialize())},
    };
}

class RigidFieldEditTest : public ::testing::Test {
protected:
    void load(const QByteArray& record) { edit.setSerializedEnvironment(record); }
    // Gives an empty array while no environment is loaded, and otherwise the record as it would be
    // saved.
    QByteArray state() const { return edit.serializedEnvironment().toByteArray(); }

    RigidFieldEdit edit;
};

} // namespace

TEST_F(RigidFieldEditTest, WithoutAnEnvironmentReadsAreEmptyAndEditsDoNothing) {
    EngineTest::SignalLog log(&edit);
    EXPECT_EQ(edit.fieldSize(), QSize(0, 0));
    EXPECT_EQ(edit.getBarsCount(), 0u);
    EXPECT_TRUE(state().isEmpty());
    EXPECT_FALSE(edit.getField());
    // The zero vector also describes a real bar at (0, 0) turned 0, so a caller has to check the
    // index against getBarsCount first.
    EXPECT_EQ(edit.getBar(0), QVector3D(0, 0, 0));
    EXPECT_EQ(edit.getBarLockState(0, 0), RigidFieldEdit::kNoBarLockState);
    EXPECT_FALSE(edit.isBarAcceptable(0, 0, 0));
    // With no group lifted off there is nothing that fails to fit, so the state reads as true.
    EXPECT_TRUE(edit.getDetachedBarsState());

    // Each of these calls has to return before it touches a field or the history; a single signal
    // from one of them fails the check after the list.
    edit.addBar(1, 1, 0);
    edit.removeBar(1, 1);
    edit.clear();
    edit.rotate(true);
    edit.setFieldSize(QSize(4, 4));
    edit.saveState();
    edit.undo();
    edit.redo();
    edit.detachBars({0});
    edit.moveDetachedBars(1, 1);
    edit.attachBars();
    edit.replaceBars({bar(1, 1)});
    edit.removeBars({0});
    edit.setBars(QVariant());
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(' ').toStdString();
    EXPECT_FALSE(edit.canUndo());
    EXPECT_FALSE(edit.canRedo());

    // Ceiling and marker height are kept for the environment to come.
    edit.setCeiling(true);
    edit.setMarkersHeight(0.25f);
    // Each setter sends its own signal and then the one for the serialized state, even though that
    // state is still empty.
    EXPECT_EQ(log.names, QStringList({"ceilingChanged", "serializedEnvironmentChanged",
                                      "markersHeightChanged", "serializedEnvironmentChanged"}));
    EXPECT_TRUE(state().isEmpty());
}

TEST_F(RigidFieldEditTest, LoadingSignalsInOrderAndMakesTheFirstHistoryEntry) {
    EngineTest::SignalLog log(&edit);
    load(fenrikX4Record());
    // The history signal at the very end belongs to the entry for the loaded state. That entry is
    // the base of the history, which is why canUndo stays false after a first load.
    EXPECT_EQ(log.names, QStringList({"fieldSizeChanged", "barsChanged", "serializedEnvironmentChanged",
                                      "undoRedoStateChanged", "ceilingChanged", "markersHeightChanged",
                                      "schemeChanged", "lockIconOffsetChanged", "undoRedoStateChanged"}));
    EXPECT_EQ(edit.fieldSize(), QSize(8, 8));
    EXPECT_EQ(edit.getBarsCount(), 13u);
    EXPECT_FLOAT_EQ(edit.cellSize(), 0.6f);
    EXPECT_EQ(edit.getScheme()->name, "yellow");
    EXPECT_FALSE(edit.canUndo());
    EXPECT_FALSE(edit.canRedo());
    // Unchanged, the state reads back as the record it came from, byte for byte (a version-0
    // record); changed, as a version-1 record; changed back, as the record again.
    EXPECT_EQ(state(), fenrikX4Record());
    const RigidBar first = edit.getField()->bars()[0];
    edit.removeBar(first.x, first.y);
    // The expected bytes are built by hand from the same record. Bytes are compared here, not
    // sets, so the order of the bars in the record counts too.
    VuntEnvironmentRigid converted =
        VuntEnvironmentRigid::deserialize(OndrixService::toRecordBytes(fenrikX4Record()));
    // The last bar takes the removed one's place.
    converted.bars.front() = converted.bars.back();
    converted.bars.pop_back();
    EXPECT_EQ(state(), OndrixService::toQByteArray(converted.serialize()));
    edit.undo();
    EXPECT_EQ(state(), fenrikX4Record());
}

TEST_F(RigidFieldEditTest, RecordsThatCannotBeLoadedLeaveNoFieldAndNoHistory) {
    for (const BadRecord& bad : badRecords()) {
        // A new model for each record, because a model that already holds an environment reacts
        // differently: it keeps the old one and adds a history entry.
        RigidFieldEdit fresh;
        EngineTest::SignalLog log(&fresh);
        fresh.setSerializedEnvironment(bad.bytes);
        EXPECT_TRUE(log.names.isEmpty()) << bad.what;
        EXPECT_FALSE(fresh.getField()) << bad.what;
        EXPECT_FALSE(fresh.canUndo()) << bad.what;
        // The next good record loads as a first one.
        fresh.setSerializedEnvironment(fenrikX4Record());
        // Had the refused write left an entry behind, this load would be the second one and could
        // be undone.
        EXPECT_FALSE(fresh.canUndo()) << bad.what;
        EXPECT_EQ(fresh.fieldSize(), QSize(8, 8)) << bad.what;
    }
}

TEST_F(RigidFieldEditTest, RecordsThatCannotBeLoadedKeepThePreviousEnvironment) {
    // Ceiling and height are set to true and 0.5 so that a refused load that reset them would show
    // in the bytes.
    load(rigidRecord("puzzle", 10, 6, {bar(5, 3, 1)}, true, 0.5f));
    const QByteArray before = state();
    // Field and cache are kept from before the loop to show that a refused record neither replaces
    // nor rebuilds them.
    const auto field = edit.getField();
    const auto cache = edit.getCache();
    for (const BadRecord& bad : badRecords()) {
        EngineTest::SignalLog log(&edit);
        load(bad.bytes);
        EXPECT_EQ(state(), before) << bad.what;
        EXPECT_EQ(edit.getField(), field) << bad.what;
        EXPECT_EQ(edit.getCache(), cache) << bad.what;
        EXPECT_TRUE(edit.ceiling()) << bad.what;
        // The write still ends with a history entry of the unchanged state.
        EXPECT_EQ(log.names, QStringList({"undoRedoStateChanged"})) << bad.what;
    }
    // The last entries all hold the same state, so one step back changes nothing that can be seen
    // in the bytes.
    edit.undo();
    EXPECT_EQ(state(), before);
}

TEST_F(RigidFieldEditTest, UndoAndRedoStates) {
    load(rigidRecord("puzzle", 10, 10));
    const QByteArray loaded = state();
    edit.addBar(5, 5, 0);
    EXPECT_TRUE(edit.canUndo());
    EXPECT_FALSE(edit.canRedo());
    const QByteArray withBar = state();

    EngineTest::SignalLog log(&edit);
    edit.undo();
    // Undo moves within the history first and then applies the stored state as a load does, which
    // gives the loading signals again. The closing history signal of a load is missing, since
    // stepping back adds no entry.
    EXPECT_EQ(log.names, QStringList({"undoRedoStateChanged", "fieldSizeChanged", "barsChanged",
                                      "serializedEnvironmentChanged", "undoRedoStateChanged",
                                      "ceilingChanged", "markersHeightChanged", "schemeChanged"}));
    EXPECT_EQ(state(), loaded);
    EXPECT_FALSE(edit.canUndo());
    EXPECT_TRUE(edit.canRedo());
    edit.undo(); // nothing before the first entry
    EXPECT_EQ(state(), loaded);

    edit.redo();
    EXPECT_EQ(state(), withBar);
    EXPECT_FALSE(edit.canRedo());
    // At the newest entry redo has nowhere to go and leaves the state as it is.
    edit.redo();
    EXPECT_EQ(state(), withBar);

    // A new edit after an undo drops what could be redone.
    edit.undo();
    // The new bar stands at (2, 5), not (5, 5), so the redo below shows which of the two futures
    // survived.
    edit.addBar(2, 5, 0);
    EXPECT_FALSE(edit.canRedo());
    edit.undo();
    EXPECT_EQ(state(), loaded);
    edit.redo();
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(2, 5, 0)}));
}

TEST_F(RigidFieldEditTest, EditsSignalAndAddHistory) {
    load(rigidRecord("puzzle", 10, 10));
    EngineTest::SignalLog log(&edit);
    edit.addBar(5, 5, 0);
    // For bar edits the history signal comes before barsChanged; resizing and rotating send it
    // after the first barsChanged. Listeners cannot count on one order for all edits.
    EXPECT_EQ(log.names,
              QStringList({"undoRedoStateChanged", "barsChanged", "serializedEnvironmentChanged"}));

    // A bar the footprints refuse is still added; the caller tests first.
    ASSERT_FALSE(edit.isBarAcceptable(6, 5, 0));
    edit.addBar(6, 5, 4 + 0); // the rotation is taken modulo 4
    EXPECT_EQ(edit.getBarsCount(), 2u);
    // The vector holds x, y and rotation. The new bar has index 1 because bars are appended, and
    // its rotation 4 was stored as 0.
    EXPECT_EQ(edit.getBar(1), QVector3D(6, 5, 0));

    // A cell outside the field or one that holds a bar is refused and adds no history.
    log.names.clear();
    edit.addBar(10, 5, 0);
    edit.addBar(5, 5, 1);
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_EQ(edit.getBarsCount(), 2u);

    // Removing through a body cell of the bar, not its own cell.
    edit.removeBar(4, 5);
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(6, 5, 0)}));
    log.names.clear();
    edit.removeBar(0, 0); // no bar covers it
    EXPECT_TRUE(log.names.isEmpty());

    edit.clear();
    EXPECT_EQ(edit.getBarsCount(), 0u);
    EXPECT_EQ(log.names,
              QStringList({"undoRedoStateChanged", "barsChanged", "serializedEnvironmentChanged"}));
}

// What the page's footer says of a drop the field refuses: the first reason that holds, and
// nothing exactly where the field takes the bar.
TEST_F(RigidFieldEditTest, ARefusedBarIsNamedWithItsReason) {
    // The missing field is reported before any cell is looked at, since without a field no cell is
    // inside or outside.
    EXPECT_EQ(edit.barRefusal(1, 1, 0), QStringLiteral("No bar placed: there is no field"));
    load(rigidRecord("puzzle", 10, 10));
    edit.addBar(5, 5, 0);
    const QString outside = QStringLiteral("No bar placed: the cell lies outside the field");
    const QString taken = QStringLiteral("No bar placed: another bar lies on this cell");
    const QString crowded = QStringLiteral(
        "No bar placed: turned this way it would lie too close to another bar or to the field's edge");
    // The reasons are tried in the order outside, taken, too close. The bar at (4, 5) turned 2
    // would also crowd its neighbour, but the taken cell is named because it comes first.
    const struct {
        const char* what;
        int x, y, r;
        QString text;
    } cases[] = {
        {"right of the field", 10, 5, 0, outside},
        {"below the field", 3, -1, 1, outside},
        {"on the bar's own cell", 5, 5, 1, taken},
        {"on a cell the bar's body covers", 4, 5, 2, taken},
        {"two cells below the bar, turned towards it", 5, 3, 1, crowded},
    };
    // The same cell takes a bar turned another way.
    EXPECT_EQ(edit.barRefusal(5, 3, 0), QString());
    for (const auto& c : cases) {
        EXPECT_EQ(edit.barRefusal(c.x, c.y, c.r).toStdString(), c.text.toStdString()) << c.what;
        EXPECT_FALSE(edit.isBarAcceptable(c.x, c.y, c.r)) << c.what;
    }
    // All 400 placements are tried, because the text and the yes-or-no answer are separate calls
    // that must agree: an empty text means exactly that the bar is acceptable.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            for (int r = 0; r < 4; ++r) {
                EXPECT_EQ(edit.barRefusal(x, y, r).isEmpty(), edit.isBarAcceptable(x, y, r))
                    << x << "," << y << "," << r;
            }
        }
    }
}

TEST_F(RigidFieldEditTest, CeilingAndMarkersHeightAddNoHistory) {
    load(rigidRecord("puzzle", 4, 4));
    edit.setCeiling(true);
    edit.setMarkersHeight(1.25f);
    // Both values are part of the record, as the next lines read back, yet changing them leaves
    // the load as the only history entry.
    EXPECT_FALSE(edit.canUndo());
    EXPECT_TRUE(recordOf(edit).ceiling);
    EXPECT_FLOAT_EQ(recordOf(edit).height, 1.25f);
}

TEST_F(RigidFieldEditTest, ShrinkingDropsBarsAndGrowingDoesNotRestoreThem) {
    load(rigidRecord("puzzle", 10, 10, {bar(3, 3, 0), bar(7, 7, 0)}));
    EngineTest::SignalLog log(&edit);
    // At 6 x 6 the last cell is (5, 5), so the bar at (7, 7) is outside, while the one at (3, 3)
    // still fits with its body.
    edit.setFieldSize(QSize(6, 6));
    EXPECT_EQ(log.names, QStringList({"fieldSizeChanged", "barsChanged", "undoRedoStateChanged",
                                      "serializedEnvironmentChanged"}));
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(3, 3, 0)}));
    edit.setFieldSize(QSize(10, 10));
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(3, 3, 0)}));
    // One undo for each resize. The dropped bar returns because undo restores the stored state of
    // the whole field; growing only changes the size.
    edit.undo();
    edit.undo();
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(3, 3, 0), bar(7, 7, 0)}));
}

TEST_F(RigidFieldEditTest, FieldSizeWritesOutsideTheLimitsAreRefused) {
    load(rigidRecord("puzzle", 10, 10));
    EngineTest::SignalLog log(&edit);
    // The last size uses the smallest int, written as a subtraction because 2147483648 does not
    // fit an int literal. Negating or multiplying such a value would overflow, so it must be
    // refused before any arithmetic.
    for (const QSize size :
         {QSize(-1, 5), QSize(5, -1), QSize(101, 5), QSize(5, 101), QSize(-2147483647 - 1, 0)}) {
        edit.setFieldSize(size);
        EXPECT_EQ(edit.fieldSize(), QSize(10, 10));
    }
    EXPECT_TRUE(log.names.isEmpty());
    // The limit of 100 is inclusive.
    edit.setFieldSize(QSize(100, 1));
    EXPECT_EQ(edit.fieldSize(), QSize(100, 1));
    // A field without cells has no width either.
    edit.setFieldSize(QSize(100, 0));
    EXPECT_EQ(edit.fieldSize(), QSize(0, 0));
    EXPECT_EQ(recordOf(edit).size.x, 0u);
}

TEST_F(RigidFieldEditTest, RotationsTurnTheEnvironment) {
    load(fenrikX4Record());
    // Taken before the first turn, as both the half turn and the full turn are measured against
    // it.
    const std::vector<RigidBar> original = barsOf(edit);
    const int w = 8;
    const int h = 8;

    EngineTest::SignalLog log(&edit);
    edit.rotate(true);
    EXPECT_EQ(log.names, QStringList({"fieldSizeChanged", "barsChanged", "undoRedoStateChanged",
                                      "barsChanged", "serializedEnvironmentChanged"}));
    edit.rotate(true);
    std::vector<RigidBar> expected;
    for (const RigidBar& b : original) {
        // Two quarter turns mirror both coordinates and add 2 to the rotation: on the 8 x 8 field
        // a bar at (1, 2) turned 3 goes to (6, 5) turned 1. The lock kind is packed into the same
        // properties value and has to be carried over.
        expected.push_back(
            {w - 1 - b.x, h - 1 - b.y, barProperties((barRotation(b) + 2) % 4, barLockKind(b))});
    }
    EXPECT_EQ(barSet(barsOf(edit)), barSet(expected));
    edit.rotate(true);
    edit.rotate(true);
    EXPECT_EQ(barSet(barsOf(edit)), barSet(original));
}

TEST_F(RigidFieldEditTest, RotationOfANonSquareFieldKeepsLockKinds) {
    load(rigidRecord("", 5, 3, {bar(1, 0, 0, 2), bar(4, 2, 3, 1)}));
    edit.rotate(false);
    EXPECT_EQ(edit.fieldSize(), QSize(3, 5));
    // Counter-clockwise: (x, y) -> (h - 1 - y, x), rotation + 1.
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(2, 1, 1, 2), bar(0, 4, 0, 1)}));
    // The opposite turn uses the new width of 3: (x, y) goes to (y, 3 - 1 - x), so (2, 1) returns
    // to (1, 0).
    edit.rotate(true);
    EXPECT_EQ(edit.fieldSize(), QSize(5, 3));
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(1, 0, 0, 2), bar(4, 2, 3, 1)}));
}

TEST_F(RigidFieldEditTest, UnknownSchemeHasNoFootprintOrEdges) {
    load(rigidRecord("no such scheme", 3, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            for (int r = 0; r < 4; ++r) {
                // Without a footprint no body can cross the edge or touch a neighbour, so even the
                // corner cells accept all four rotations.
                EXPECT_TRUE(edit.isBarAcceptable(x, y, r)) << x << "," << y << "," << r;
            }
        }
    }
    edit.addBar(0, 0, 0);
    edit.addBar(1, 0, 0);
    EXPECT_EQ(edit.getBarsCount(), 2u);
    // What remains without a scheme are the two tests on the cell itself: it must be free and
    // inside the field.
    EXPECT_FALSE(edit.isBarAcceptable(0, 0, 1)); // the cell itself is taken
    EXPECT_FALSE(edit.isBarAcceptable(3, 0, 0));
}

TEST_F(RigidFieldEditTest, LockStateCodes) {
    struct Case {
        int rotation;
        int lockKind;
        int code;
    };
    // Only lock kind 1 depends on the rotation: even rotations give 2 and odd ones 3. Kinds 0, 2
    // and 3 give 4, 1 and 0 however the bar is turned.
    const Case cases[] = {
        {0, 0, 4}, {1, 0, 4}, {0, 1, 2}, {2, 1, 2}, {1, 1, 3},
        {3, 1, 3}, {0, 2, 1}, {3, 2, 1}, {0, 3, 0}, {1, 3, 0},
    };
    for (const Case& c : cases) {
        load(rigidRecord("puzzle", 10, 10, {bar(5, 5, c.rotation, c.lockKind)}));
        EXPECT_EQ(edit.getBarLockState(5, 5), c.code) << c.rotation << "/" << c.lockKind;
        // A body cell answers for its bar, an empty cell with 5.
        const int bodyX = c.rotation % 2 == 0 ? 4 : 5;
        const int bodyY = c.rotation % 2 == 0 ? 5 : 4;
        EXPECT_EQ(edit.getBarLockState(bodyX, bodyY), c.code) << c.rotation << "/" << c.lockKind;
        EXPECT_EQ(edit.getBarLockState(0, 0), RigidFieldEdit::kNoBarLockState);
    }
}

TEST_F(RigidFieldEditTest, GridAndWorld) {
    load(rigidRecord("puzzle", 10, 6)); // cell size 0.6
    struct Case {
        QPoint cell;
        QVector2D centre;
    };
    // The world origin is the middle of the field, so a centre is (cell + 0.5) * 0.6 minus half
    // the field's extent. For (0, 0) that is 0.3 - 3.0 = -2.7 and 0.3 - 1.8 = -1.5.
    const Case cases[] = {{{0, 0}, {-2.7f, -1.5f}}, {{9, 5}, {2.7f, 1.5f}}, {{5, 3}, {0.3f, 0.3f}}};
    for (const Case& c : cases) {
        const QVector2D centre = edit.gridToWorld(c.cell);
        EXPECT_NEAR(centre.x(), c.centre.x(), 1e-5);
        EXPECT_NEAR(centre.y(), c.centre.y(), 1e-5);
        EXPECT_EQ(edit.worldToGrid(centre), c.cell);
    }
    // The left edge is at -3.0, so this point is just outside. Dividing gives about -0.02, which
    // must be rounded down to -1; cutting off the fraction would give column 0, inside the field.
    EXPECT_EQ(edit.worldToGrid(QVector2D(-3.01f, 0)), QPoint(-1, 3));
    EXPECT_EQ(edit.worldToGrid(QVector2D(0, 0)), QPoint(5, 3));
    // The bar's centre lies halfway between its ends; the puzzle bar is centred on its cell.
    const QVector2D barCentre = edit.getBarCenterWorldSpace(5, 3, 1);
    EXPECT_NEAR(barCentre.x(), 0.3f, 1e-5);
    EXPECT_NEAR(barCentre.y(), 0.3f, 1e-5);

    // A scheme of cell size 0 gives no cell at all, not a crash.
    load(rigidRecord("no such scheme", 4, 4));
    EXPECT_EQ(edit.worldToGrid(QVector2D(1, 1)), QPoint(-1, -1));
}

TEST_F(RigidFieldEditTest, DraggingAGroup) {
    load(rigidRecord("puzzle", 20, 10, {bar(4, 4, 0), bar(10, 4, 0), bar(16, 4, 0)}));
    Float4x2dArrayBackground overlay;
    edit.setDetachedBarsOverlay(&overlay);
    // Sizes the overlay texture to one texel per cell and clears it; the overlay is attached first
    // so that there is something to size.
    edit.onComponentCompleted();
    ASSERT_EQ(overlay.textureSize(), QSize(20, 10));
    const auto cleared = overlay.textureData();
    EXPECT_TRUE(std::all_of(cleared.begin(), cleared.end(), [](qreal v) { return v == 0; }));
    auto overlayAt = [&](int x, int y) {
        // Four values per cell, stored row by row: cell (3, 4) starts at (4 * 20 + 3) * 4 = 332.
        const int i = (y * 20 + x) * 4;
        const auto& d = overlay.textureData();
        return QVector4D(d[i], d[i + 1], d[i + 2], d[i + 3]);
    };
    const QByteArray before = state();

    EngineTest::SignalLog log(&edit);
    edit.detachBars({0, 1});
    EXPECT_EQ(log.names, QStringList({"detachedBarsCellsMapChanged"}));
    EXPECT_FALSE(edit.canUndo());
    // The count and getBar cover the dragged bars too, numbered after those still on the field.
    // The bar at (16, 4) therefore becomes index 0 and the lifted ones 1 and 2, so indices from
    // before the call no longer hold.
    EXPECT_EQ(edit.getBarsCount(), 3u);
    EXPECT_EQ(barsOf(edit).size(), 1u);
    EXPECT_EQ(edit.getBar(1), QVector3D(4, 4, 0));
    EXPECT_EQ(edit.getBar(2), QVector3D(10, 4, 0));
    // Body cells of the dragged bars are green with alpha 0.3 while the group fits, and red when
    // it does not.
    EXPECT_EQ(overlayAt(3, 4), QVector4D(0, 1, 0, 0.3f));
    EXPECT_EQ(overlayAt(2, 4), QVector4D(0, 0, 0, 0));
    // Dragged bars are not part of the state.
    EXPECT_EQ(recordOf(edit).bars.size(), 1u);

    log.names.clear();
    edit.moveDetachedBars(2, 0);
    edit.moveDetachedBars(3, 0); // the offset is set, not added
    EXPECT_EQ(log.names, QStringList({"barsChanged", "detachedBarsCellsMapChanged", "barsChanged",
                                      "detachedBarsCellsMapChanged"}));
    // Offsets count from where the bar was lifted: 4 + 3 = 7. Adding the two moves would have
    // given 9.
    EXPECT_EQ(edit.getBar(1), QVector3D(7, 4, 0));
    EXPECT_EQ(edit.getBarLockState(7, 4), 4);
    // (13, 4) is too near the bar at (16, 4): the group does not fit there.
    EXPECT_FALSE(edit.getDetachedBarsState());
    // The colour follows the group as a whole: this bar turns red although the conflict is at (13,
    // 4).
    EXPECT_EQ(overlayAt(7, 4), QVector4D(1, 0, 0, 0.3f));

    edit.moveDetachedBars(0, 3);
    EXPECT_TRUE(edit.getDetachedBarsState());
    log.names.clear();
    edit.attachBars();
    EXPECT_EQ(log.names, QStringList({"undoRedoStateChanged", "barsChanged", "serializedEnvironmentChanged",
                                      "detachedBarsCellsMapChanged"}));
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(4, 7, 0), bar(10, 7, 0), bar(16, 4, 0)}));
    EXPECT_EQ(overlayAt(3, 7), QVector4D(0, 0, 0, 0));
    // The whole drag is a single history entry, made on attaching, so one undo returns to the
    // bytes from before the bars were lifted.
    edit.undo();
    EXPECT_EQ(state(), before);
}

TEST_F(RigidFieldEditTest, ADropWhereTheGroupDoesNotFitPutsItBack) {
    load(rigidRecord("puzzle", 20, 10, {bar(4, 4, 0), bar(10, 4, 0), bar(16, 4, 0)}));
    edit.detachBars({0, 1});
    edit.moveDetachedBars(3, 0);
    edit.attachBars();
    // The first bar alone could have stayed at (7, 4), but the group moves together or not at all,
    // so both return to their old cells.
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(4, 4, 0), bar(10, 4, 0), bar(16, 4, 0)}));
    EXPECT_EQ(edit.getBarsCount(), 3u);
}

TEST_F(RigidFieldEditTest, DetachingIsRefusedWholeForBadIndices) {
    load(rigidRecord("puzzle", 20, 10, {bar(4, 4, 0), bar(10, 4, 0)}));
    const QByteArray before = state();
    // One index past the end, one given twice, a good one together with a bad one, and the largest
    // size_t. The third shows that the good index is not lifted either.
    const std::vector<std::vector<size_t>> bad = {{2}, {0, 0}, {1, 5}, {static_cast<size_t>(-1)}};
    for (const auto& ids : bad) {
        EngineTest::SignalLog log(&edit);
        edit.detachBars(ids);
        EXPECT_TRUE(log.names.isEmpty());
        EXPECT_EQ(barsOf(edit).size(), 2u);
        EXPECT_EQ(edit.getBarsCount(), 2u);
    }
    // A second group while one is lifted off would lose the first.
    edit.detachBars({0});
    edit.detachBars({0});
    EXPECT_EQ(barsOf(edit).size(), 1u);
    EXPECT_EQ(edit.getBarsCount(), 2u);
    edit.attachBars();
    // Only the sizes are compared, because a re-attached bar may come back at another index and
    // change the bytes without changing the set.
    EXPECT_EQ(state().size(), before.size());
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(4, 4, 0), bar(10, 4, 0)}));
}

TEST_F(RigidFieldEditTest, AttachingAfterTheFieldChangedUnderTheDragDropsBarsThatNoLongerFit) {
    load(rigidRecord("puzzle", 20, 10, {bar(4, 4, 0), bar(10, 4, 0)}));
    edit.addBar(14, 4, 0);
    edit.detachBars({0, 1});
    // Shrinking during the drag leaves (10, 4) outside; undoing brings the old bars back under
    // the dragged ones.
    edit.setFieldSize(QSize(9, 10));
    edit.attachBars();
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(4, 4, 0)}));

    // Undo to the state before the resize: the field again holds all three bars, one of them
    // where the dragged bar wants to go back.
    edit.detachBars({0});
    edit.undo();
    edit.undo();
    edit.attachBars();
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(4, 4, 0), bar(10, 4, 0), bar(14, 4, 0)}));
    // The set alone would hide a second bar at (4, 4); the count shows that the dragged one was
    // dropped and not added on top.
    EXPECT_EQ(edit.getBarsCount(), 3u);
}

TEST_F(RigidFieldEditTest, ModelOperations) {
    load(rigidRecord("puzzle", 20, 10, {bar(4, 4, 0), bar(10, 4, 0), bar(16, 4, 0)}));
    // removeBars refuses bad index lists whole.
    for (const std::vector<size_t>& ids : {std::vector<size_t>{3}, std::vector<size_t>{0, 0}}) {
        EngineTest::SignalLog log(&edit);
        edit.removeBars(ids);
        EXPECT_TRUE(log.names.isEmpty());
    }
    // Both indices refer to the list as it was before the call, in whatever order they are given.
    // Removing 0 first and then applying 2 to the shortened list would miss.
    edit.removeBars({2, 0});
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(10, 4, 0)}));

    // replaceBars takes footprints untested but drops bars outside or on taken cells.
    EngineTest::SignalLog log(&edit);
    // The list is taken in order and the first bar on a cell wins, so (4, 4) turned 1 is dropped;
    // x = 25 is outside the width of 20. The old bar at (10, 4) is gone because the list replaces
    // all bars.
    edit.replaceBars({bar(4, 4, 0), bar(5, 4, 0), bar(4, 4, 1), bar(25, 4, 0)});
    EXPECT_EQ(barSet(barsOf(edit)), barSet({bar(4, 4, 0), bar(5, 4, 0)}));
    EXPECT_EQ(log.names,
              QStringList({"undoRedoStateChanged", "barsChanged", "serializedEnvironmentChanged"}));

    log.names.clear();
    // Announces a change without adding a history entry, so the history signal is absent.
    edit.notifyBarsChanged();
    EXPECT_EQ(log.names, QStringList({"barsChanged", "serializedEnvironmentChanged"}));
}

TEST(RigidFieldEditProperty, UndoingARandomEditSequenceFullyGivesTheFirstStateAndRedoingTheLast) {
    // A fixed seed makes each run try the same sequences, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        RigidFieldEdit edit;
        edit.setSerializedEnvironment(rigidRecord(round % 2 == 0 ? "yellow" : "puzzle", 12, 9));
        const QByteArray first = edit.serializedEnvironment().toByteArray();
        for (int step = 0; step < 40; ++step) {
            // Runs from -1 to 12 on a field 12 wide, and y from -1 to 9 on one 9 high, so cells
            // just outside each edge are tried as well.
            const int x = static_cast<int>(random() % 14) - 1;
            const int y = static_cast<int>(random() % 11) - 1;
            const int r = static_cast<int>(random() % 4);
            switch (random() % 6) {
            case 0:
            case 1:
                // addBar does not test the footprint, so the check has to come first for the field
                // to hold only bars that fit.
                if (edit.isBarAcceptable(x, y, r)) {
                    edit.addBar(x, y, r);
                }
                break;
            case 2:
                edit.removeBar(x, y);
                break;
            case 3:
                edit.rotate(r % 2 == 0);
                break;
            case 4:
                // The remainder keeps the sign of x and y, so -1 gives 5. Widths run from 5 to 13
                // and heights from 5 to 11, all within the limits.
                edit.setFieldSize(QSize(6 + x % 8, 6 + y % 6));
                break;
            default:
                // An empty field is skipped, since a remainder by a count of 0 is undefined.
                if (const size_t count = edit.getField()->bars().size()) {
                    edit.detachBars({random() % count});
                    edit.moveDetachedBars(x % 3, y % 3);
                    edit.attachBars();
                }
            }
        }
        const QByteArray last = edit.serializedEnvironment().toByteArray();
        while (edit.canUndo()) {
            edit.undo();
        }
        // Whole records are compared, so undo has to restore size, bars and their order, not just
        // the set of bars.
        EXPECT_EQ(edit.serializedEnvironment().toByteArray(), first) << round;
        while (edit.canRedo()) {
            edit.redo();
        }
        EXPECT_EQ(edit.serializedEnvironment().toByteArray(), last) << round;
    }
}

TEST(EnvironmentQmlTypes, ByteVectorIsASequenceForQml) {
    const int type = QMetaType::type("QVector<uint8_t>");
    // The lookup goes by name, so it succeeds only if the type was registered under exactly this
    // spelling.
    ASSERT_NE(type, QMetaType::UnknownType);
    const QVariant value = QVariant::fromValue(QVector<uint8_t>{1, 2, 250});
    ASSERT_TRUE(value.canConvert<QVariantList>());
    QVariantList items;
    for (const QVariant& item : value.value<QSequentialIterable>()) {
        // Converted to int so that the items compare with the expected list; 250 would come out
        // negative if the bytes were read as signed.
        items.append(item.toInt());
    }
    EXPECT_EQ(items, QVariantList({1, 2, 250}));
}

// Bars of a record the field cannot hold are refused on loading and counted by reason; the
// record read back unchanged still holds them, and the first edit writes it without them.
TEST_F(RigidFieldEditTest, RefusedBarsAreCountedAndNamed) {
    // The extra bars go after (3, 3), so that bar takes its cell first and the later ones are
    // refused on its account.
    const auto recordWith = [](const std::vector<VuntEnvironmentRigidBar>& bars) {
        VuntEnvironmentRigid record = VuntEnvironmentRigid::deserialize(
            OndrixService::toRecordBytes(rigidRecord("puzzle", 8, 8, {bar(3, 3, 0)})));
        record.bars.insert(record.bars.end(), bars.begin(), bars.end());
        return OndrixService::toQByteArray(record.serialize());
    };
    struct Case {
        const char* what;
        std::vector<VuntEnvironmentRigidBar> more; // besides (3, 3) turned 0, which fits
        int refused;
        QString text;
    };
    const uint64_t beyond32Bits = (uint64_t(1) << 32) + 5;
    // The text counts all refused bars together and names each reason once, in the order outside,
    // taken, too close. A bar whose own cell is inside but whose body crosses the edge, such as
    // (0, 5) turned 0, counts as too close and not as outside.
    const Case cases[] = {
        {"every bar fits", {{5, 5, 0}}, 0, ""},
        {"a bar outside",
         {{9, 1, 0}},
         1,
         "1 bar of this environment lies outside the field and is not shown"},
        // Cut to 32 bits it would land on (5, 5), where it fits.
        {"a coordinate beyond 32 bits",
         {{beyond32Bits, 5, 0}},
         1,
         "1 bar of this environment lies outside the field and is not shown"},
        {"two bars on one cell",
         {{3, 3, 1}},
         1,
         "1 bar of this environment lies on a taken cell and is not shown"},
        {"next to a bar and across the edge",
         {{4, 3, 0}, {0, 5, 0}},
         2,
         "2 bars of this environment lie too close to another bar or to the field's edge and are not shown"},
        {"all three",
         {{9, 1, 0}, {3, 3, 1}, {4, 3, 0}},
         3,
         "3 bars of this environment lie outside the field, on a taken cell or too close to another bar or "
         "to the "
         "field's edge and are not shown"},
    };
    for (const Case& c : cases) {
        RigidFieldEdit fresh;
        QSignalSpy refusedSignals(&fresh, &RigidFieldEdit::refusedBarsChanged);
        const QByteArray record = recordWith(c.more);
        fresh.setSerializedEnvironment(record);
        EXPECT_EQ(fresh.refusedBarsCount(), c.refused) << c.what;
        EXPECT_EQ(fresh.refusedBarsText(), c.text) << c.what;
        // The signal is sent only when the count changes, so a record in which every bar fits,
        // going from 0 to 0, sends none.
        EXPECT_EQ(refusedSignals.count(), c.refused > 0 ? 1 : 0) << c.what;
        EXPECT_EQ(fresh.getBarsCount(), 1 + c.more.size() - static_cast<std::size_t>(c.refused)) << c.what;
        EXPECT_EQ(fresh.serializedEnvironment().toByteArray(), record) << c.what;
        // Cell (6, 6) is free in each case, and addBar does not look at footprints, so the bar is
        // added even where it is close to another.
        fresh.addBar(6, 6, 1);
        // After an edit the record is written from the field. In the last case it holds 2 bars,
        // the one that fits and the new one, and not the 4 loaded plus 1.
        EXPECT_EQ(recordOf(fresh).bars.size(), fresh.getBarsCount()) << c.what;
        fresh.undo();
        EXPECT_EQ(fresh.serializedEnvironment().toByteArray(), record) << c.what;
        // A record with nothing refused clears the count.
        fresh.setSerializedEnvironment(recordWith({}));
        EXPECT_EQ(fresh.refusedBarsCount(), 0) << c.what;
        // Two signals in all, one for the first load and one for the load that clears the count;
        // the edit and the undo between them add none.
        EXPECT_EQ(refusedSignals.count(), c.refused > 0 ? 2 : 0) << c.what;
    }
}
