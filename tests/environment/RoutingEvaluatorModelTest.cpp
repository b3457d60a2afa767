// The routing page's model: sockets, cables drawn and cut with undo, the map, the routers on
// their worker thread (stopped, and destroyed while running), and a routing saved and loaded
// back (the files themselves are RoutingFileStoreTest's).

#include "environment/RoutingEvaluatorModel.h"
#include "environment/Float4x2dArrayBackground.h"
#include "environment/RigidFieldEdit.h"

#include "EnvironmentQtTestSupport.h"
#include "environment/core/RoutingFile.h"
#include "support/EngineTestSupport.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Ondrix::Records;
using namespace OndrixService;

using EnvironmentQtTest::bar;
using EnvironmentQtTest::rigidRecord;
using OndrixService::Float4x2dArrayBackground;
using OndrixService::RigidFieldEdit;
using OndrixService::RoutingEvaluatorModel;
using OndrixService::RoutingFileStore;

namespace {

// Puzzle bars (rotation 0: body x - 1 .. x + 1, ends at x - 2 and x + 2).
QByteArray threeBars() {
    // With this layout, bar(4, 4, 0) has its body on 3..5 and its ends at 2 and 6 of row 4, and
    // bar(6, 7, 0) reaches from 4 to 8 in row 7. The tests put their sockets on edge cells such as
    // (0, 5) and (13, 0), clear of the bars.
    return rigidRecord("puzzle", 14, 10, {bar(4, 4, 0), bar(9, 5, 1), bar(6, 7, 0)});
}

// Connects a model to a field edit and a map of its own, so that two pages in one test share
// nothing but the saved files.
struct Page {
    explicit Page(const QByteArray& record) {
        edit.setSerializedEnvironment(record);
        model.setRoutingBackground(&map);
        model.setFieldEdit(&edit);
        model.onComponentCompleted();
    }
    // Runs the GUI thread until the router's result arrived.
    bool waitIdle(int milliseconds = 20000) {
        // busy() is asked first because wait() reports only signals that come after it started:
        // with an idle model it would sit out the whole timeout and return false. A false result
        // therefore means that no busyChanged came within the timeout.
        QSignalSpy spy(&model, &RoutingEvaluatorModel::busyChanged);
        return !model.busy() || spy.wait(milliseconds);
    }
    QByteArray toBytes() const {
        const auto bytes = RoutingFile::serialize(model.routingState());
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    }
    // The spy lives only for this call, so the count is the number of history signals the action
    // itself emitted. It shows a saved entry even where toBytes() stays the same.
    int historySignals(const std::function<void()>& action) {
        QSignalSpy spy(&model, &RoutingEvaluatorModel::undoRedoStateChanged);
        action();
        return spy.count();
    }

    // Members are destroyed in reverse order: the model goes first, stopping a router that may
    // still run, while the edit and the map it was given still exist.
    RigidFieldEdit edit;
    Float4x2dArrayBackground map;
    RoutingEvaluatorModel model;
};

void clearFolder() {
    QDir(RoutingFileStore::defaultFolder()).removeRecursively();
}

} // namespace

TEST(RoutingEvaluatorModel, SocketsAndCuts) {
    Page page(threeBars());
    page.model.loadRouting(QStringLiteral("no such file"));
    EXPECT_FALSE(page.model.canUndo());
    EXPECT_FALSE(page.model.canRedo());
    EXPECT_EQ(page.map.textureSize(), QSize(14, 10));

    const QByteArray before = page.toBytes();
    EngineTest::SignalLog log(&page.model);
    page.model.clicked(QPoint(0, 5));
    EXPECT_TRUE(log.names.isEmpty());

    page.model.setPowerSocketsPlacingMode(true);
    log.names.clear();
    page.model.doubleClicked(QPoint(4, 4));  // under a bar
    page.model.doubleClicked(QPoint(20, 4)); // outside
    EXPECT_TRUE(log.names.isEmpty());
    // A free cell away from the edge gets no socket, so the bytes stay equal, yet the attempt
    // still emits one history signal. The two refusals above emit nothing.
    EXPECT_EQ(page.historySignals([&] { page.model.doubleClicked(QPoint(2, 2)); }), 1) << "an inner cell";
    EXPECT_EQ(page.toBytes(), before);

    page.model.doubleClicked(QPoint(0, 5));
    ASSERT_EQ(page.model.getPowerSocketsCount(), 1u);
    EXPECT_EQ(page.model.getPowerSocket(0), QPoint(0, 5));
    EXPECT_EQ(page.model.getPowerSocket(1), QPoint(-1, -1));
    // Cast to size_t, -1 is the largest value. A bounds test written as index + 1 <= count would
    // wrap to 0 and accept it.
    EXPECT_EQ(page.model.getPowerSocket(static_cast<size_t>(-1)), QPoint(-1, -1));
    page.model.doubleClicked(QPoint(13, 0));
    page.model.doubleClicked(QPoint(0, 5)); // removes it; the later socket moves down
    ASSERT_EQ(page.model.getPowerSocketsCount(), 1u);
    EXPECT_EQ(page.model.getPowerSocket(0), QPoint(13, 0));

    // Sockets survive clearing.
    page.model.clearRouting();
    EXPECT_EQ(page.model.getPowerSocketsCount(), 1u);

    // A socket on a network another socket feeds is taken back at once.
    page.model.setPowerSocketsPlacingMode(false);
    page.model.dragStarted(QPoint(13, 0));
    page.model.dragTargetChanged(QPoint(13, 3));
    page.model.dragStopped();
    ASSERT_EQ(page.model.routingState().routingCells(13, 3).route, 0);
    page.model.setPowerSocketsPlacingMode(true);
    page.model.doubleClicked(QPoint(13, 1));
    EXPECT_EQ(page.model.getPowerSocketsCount(), 1u);

    // A cut outside placing mode on a cell without links still saves a history entry.
    page.model.setPowerSocketsPlacingMode(false);
    EXPECT_EQ(page.historySignals([&] { page.model.doubleClicked(QPoint(5, 1)); }), 1);
    // Cutting (13, 2) removes its links to (13, 1) and (13, 3). (13, 1) keeps the one to (13, 0),
    // hence size 1, and undo brings both links of (13, 2) back.
    page.model.doubleClicked(QPoint(13, 2));
    EXPECT_TRUE(page.model.routingState().routingCells(13, 2).links.empty());
    EXPECT_TRUE(page.model.routingState().routingCells(13, 1).links.size() == 1);
    page.model.undo();
    EXPECT_EQ(page.model.routingState().routingCells(13, 2).links.size(), 2u);
    page.model.redo();
    EXPECT_TRUE(page.model.routingState().routingCells(13, 2).links.empty());
}

TEST(RoutingEvaluatorModel, DragRedrawsFromTheSavedState) {
    Page page(threeBars());
    page.model.loadRouting(QStringLiteral("none"));
    page.model.dragStarted(QPoint(1, 1));
    page.model.dragTargetChanged(QPoint(1, 4));
    const QByteArray drawn = page.toBytes();
    EXPECT_EQ(page.model.routingState().routingCells(1, 4).links.size(), 1u);
    // Back on the origin: the previous cable stays until the pointer moves on.
    page.model.dragTargetChanged(QPoint(1, 1));
    EXPECT_EQ(page.toBytes(), drawn);
    // A new target does not extend the old cable: the drawing starts again from the state before
    // the drag, so the end at (1, 4) loses its link.
    page.model.dragTargetChanged(QPoint(3, 1));
    EXPECT_TRUE(page.model.routingState().routingCells(1, 4).links.empty());
    // The history entry comes with dragStopped(), so a drag over many targets is one undo step.
    EXPECT_FALSE(page.model.canUndo());
    page.model.dragStopped();
    EXPECT_TRUE(page.model.canUndo());
}

TEST(RoutingEvaluatorModel, PropertiesAndTheMapOfATinyLayout) {
    Page page(rigidRecord("", 3, 2));
    QSignalSpy maxSpy(&page.model, &RoutingEvaluatorModel::maxBarsForSocketChanged);
    page.model.setMaxBarsForSocket(page.model.maxBarsForSocket());
    EXPECT_EQ(maxSpy.count(), 0);
    page.model.setMaxBarsForSocket(page.model.maxBarsForSocket() + 1);
    EXPECT_EQ(maxSpy.count(), 1);
    QSignalSpy countSpy(&page.model, &RoutingEvaluatorModel::connectorsCountChanged);
    page.model.setX0(page.model.x0());
    EXPECT_EQ(countSpy.count(), 0);
    page.model.setX0(3);
    EXPECT_EQ(countSpy.count(), 1);

    // A socket at (0, 0) and a cable (0, 0)-(1, 0)-(1, 1).
    page.model.setPowerSocketsPlacingMode(true);
    page.model.doubleClicked(QPoint(0, 0));
    page.model.setPowerSocketsPlacingMode(false);
    page.model.dragStarted(QPoint(1, 1));
    page.model.dragTargetChanged(QPoint(0, 0));
    page.model.dragStopped();
    const auto data = page.map.textureData();
    // An ASSERT, because at() below indexes the array without a check: 3 x 2 cells with four
    // floats each make 24 values.
    ASSERT_EQ(data.size(), 3 * 2 * 4);
    auto at = [&](int x, int y) {
        const int i = (y * 3 + x) * 4;
        return QVector4D(data[i], data[i + 1], data[i + 2], data[i + 3]);
    };
    // (0, 0): a link to +x, network 0, the socket's joint; (1, 0): -x and +y, a corner.
    EXPECT_EQ(at(0, 0), QVector4D(1.0f / 16, 0, 1, 0));
    // The first channel is the sum of the link directions divided by 16: +x is 1, +y is 2, -x is 4
    // and -y is 8. The corner has 4 + 2, so 6 / 16 = 0.375; the cable's end at (1, 1) has just -y,
    // so 0.5.
    EXPECT_EQ(at(1, 0), QVector4D((4.0f + 2.0f) / 16, 0, 1, 0));
    EXPECT_EQ(at(1, 1), QVector4D(8.0f / 16, 0, 1, 0));
    EXPECT_EQ(at(2, 1), QVector4D(0, 1, 0, 0));
}

TEST(RoutingEvaluatorModel, NothingBeforeAFieldAndTheGridWhenItComes) {
    RoutingEvaluatorModel model;
    EngineTest::SignalLog log(&model);
    model.onComponentCompleted();
    model.doubleClicked(QPoint(0, 0));
    model.dragStarted(QPoint(0, 0));
    model.clearRouting();
    model.loadRouting(QStringLiteral("x"));
    EXPECT_FALSE(model.saveRouting(QStringLiteral("x")));
    model.evaluateRouting();
    model.undo();
    EXPECT_EQ(model.getPowerSocket(0), QPoint(-1, -1));
    EXPECT_EQ(log.names, QStringList({"routingMapChanged"}));

    // An edit without an environment is a second kind of missing field: the pointer is set, but
    // there is no field behind it, so the grid stays empty.
    RigidFieldEdit edit; // no environment yet
    model.setFieldEdit(&edit);
    model.clearRouting();
    model.loadRouting(QStringLiteral("x"));
    EXPECT_TRUE(model.routingState().routingCells.rect().isEmpty());
    edit.setSerializedEnvironment(threeBars());
    // The model follows the edit: the grid gets its size from the new environment without a second
    // setFieldEdit(). getSize() gives width, then height.
    EXPECT_EQ(model.routingState().routingCells.getSize(), std::make_pair(int64_t(14), int64_t(10)));
    model.setPowerSocketsPlacingMode(true);
    model.doubleClicked(QPoint(0, 5));
    EXPECT_EQ(model.getPowerSocketsCount(), 1u);
}

TEST(RoutingEvaluatorModel, RoutersRunOffTheGuiThread) {
    Page page(threeBars());
    page.model.loadRouting(QStringLiteral("none"));
    // No sockets: nothing at all.
    EXPECT_EQ(page.historySignals([&] { page.model.evaluateRouting(); }), 0);
    EXPECT_FALSE(page.model.busy());

    page.model.setPowerSocketsPlacingMode(true);
    page.model.doubleClicked(QPoint(0, 5));
    page.model.setPowerSocketsPlacingMode(false);
    const QByteArray before = page.toBytes();
    QSignalSpy progress(&page.model, &RoutingEvaluatorModel::progressChanged);
    page.model.evaluateRouting();
    // The call returns while the model is busy, and the result is taken over later, in the event
    // loop that waitIdle() runs. The refused calls below therefore need no timing.
    EXPECT_TRUE(page.model.busy());
    // Busy: edits and files do nothing.
    page.model.doubleClicked(QPoint(0, 5));
    page.model.clearRouting();
    EXPECT_FALSE(page.model.saveRouting(QStringLiteral("busy")));
    page.model.evaluateRouting2();
    ASSERT_TRUE(page.waitIdle());
    EXPECT_NE(page.toBytes(), before);
    EXPECT_GE(progress.count(), 2);
    EXPECT_DOUBLE_EQ(page.model.progress(), 1.0);
    EXPECT_GT(page.model.lastSearchCount(), 0u);
    // The cell at each bar's centre must be on route 0, the index of the single socket, so one
    // network reaches the three bars.
    for (const RigidBar& b : page.edit.getField()->bars()) {
        EXPECT_EQ(page.model.routingState().routingCells(b.x, b.y).route, 0);
    }
    EXPECT_TRUE(page.model.canUndo());

    // The same seed gives the same result, the generator goes on across runs.
    Page first(threeBars());
    Page second(threeBars());
    for (Page* p : {&first, &second}) {
        p->model.setPowerSocketsPlacingMode(true);
        p->model.doubleClicked(QPoint(0, 5));
        p->model.doubleClicked(QPoint(13, 0));
        p->model.setRandomSeed(7);
        p->model.evaluateRouting1();
        ASSERT_TRUE(p->waitIdle());
    }
    EXPECT_EQ(first.toBytes(), second.toBytes());
}

TEST(RoutingEvaluatorModel, AStoppedRunChangesNothingAndDestructionIsClean) {
    // A large field: a thousand restarts take long enough to be stopped.
    std::vector<RigidBar> bars;
    // y takes 7 values, 4 to 40, and x takes 6, 4 to 39, which makes 42 bars. Each covers x - 2 ..
    // x + 2, so neighbours in a row leave two free columns for cables, and the edge cells stay
    // free for sockets.
    for (int y = 4; y < 46; y += 6) {
        for (int x = 4; x < 46; x += 7) {
            bars.push_back(bar(x, y, 0));
        }
    }
    const QByteArray record = rigidRecord("puzzle", 50, 50, bars);
    Page page(record);
    page.model.setPowerSocketsPlacingMode(true);
    page.model.doubleClicked(QPoint(0, 10));
    page.model.doubleClicked(QPoint(49, 30));
    page.model.setPowerSocketsPlacingMode(false);
    const QByteArray before = page.toBytes();
    // Placing the sockets already made history entries, so undo is compared with its earlier value
    // and not with false.
    const bool undoBefore = page.model.canUndo();
    EngineTest::SignalLog log(&page.model);
    page.model.evaluateRouting2();
    ASSERT_TRUE(page.model.busy());
    page.model.cancelCurrentTask();
    EXPECT_FALSE(page.model.busy());
    // A result the worker had posted before the stop would be delivered here. The checks come
    // after it, so a late result that still got applied would fail them.
    QCoreApplication::processEvents();
    EXPECT_EQ(page.toBytes(), before);
    EXPECT_EQ(page.model.canUndo(), undoBefore);
    EXPECT_FALSE(log.names.contains("routingMapChanged"));
    EXPECT_FALSE(log.names.contains("undoRedoStateChanged"));

    // Deleting the model while a router runs stops and joins it.
    auto model = std::make_unique<RoutingEvaluatorModel>();
    model->setFieldEdit(&page.edit);
    model->setPowerSocketsPlacingMode(true);
    model->doubleClicked(QPoint(0, 10));
    model->evaluateRouting2();
    ASSERT_TRUE(model->busy());
    model.reset();
    // Events still in the queue run now, so one that reached the deleted model would fail in this
    // test and not in a later one.
    QCoreApplication::processEvents();
}

TEST(RoutingEvaluatorModel, ASavedRoutingComesBackForItsEnvironmentAndUndoGoesBeforeIt) {
    clearFolder();
    Page page(threeBars());
    page.model.setPowerSocketsPlacingMode(true);
    page.model.doubleClicked(QPoint(0, 5));
    ASSERT_TRUE(page.model.saveRouting(QStringLiteral("Fenrik")));

    // A changed environment does not find it.
    Page changed(page.edit.serializedEnvironment().toByteArray());
    changed.edit.addBar(11, 2, 0);
    changed.model.loadRouting(QStringLiteral("Fenrik"));
    EXPECT_EQ(changed.model.getPowerSocketsCount(), 0u);

    Page loaded(threeBars());
    loaded.model.loadRouting(QStringLiteral("Fenrik"));
    EXPECT_EQ(loaded.toBytes(), page.toBytes());
    // Loading is a single history step: one undo returns to the empty routing from before it, and
    // nothing is left to undo after that.
    ASSERT_TRUE(loaded.model.canUndo());
    loaded.model.undo();
    EXPECT_EQ(loaded.model.getPowerSocketsCount(), 0u);
    EXPECT_FALSE(loaded.model.canUndo());
    clearFolder();
}
