// The rigid editor's further pages in the program as a new user starts it, driven through the X
// server by xdotool: "Opt tracking" started, its thread bars and attempts left moving, stopped
// and accepted; "Routing" with a socket placed on a border cell, "Evaluate" and the routing
// saved; then a tracking optimisation left running while the window closes, which must end the
// program cleanly. Screenshots (when asked for) go to $ONDRIX_TEST_OUTPUT_DIR.

#include "environment/RigidFieldEdit.h"
#include "support/ProgramWindow.h"
#include "support/QtTestMain.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::centreOf;
using TestSupport::clickAt;
using TestSupport::currentPageItem;
using TestSupport::evaluate;
using TestSupport::eventuallyProcessingEvents;
using TestSupport::screenshot;
using TestSupport::waitForCurrentPage;
using TestSupport::xdotool;

namespace {

// Start-up makes the application object itself.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication());

const QString kPage = QStringLiteral("stackView.currentItem");

bool clickItem(QQuickWindow* window, const QString& name) {
    QQuickItem* item = currentPageItem(window, name);
    return item && clickAt(centreOf(item));
}

// "check" in the toolbar of the current page.
bool clickCheck(QQuickWindow* window) {
    auto* button =
        qobject_cast<QQuickItem*>(evaluate(window, kPage + ".toolBar.actionButtons").value<QObject*>());
    return button && clickAt(centreOf(button));
}

} // namespace

TEST(SubPagesProgram, ANewUserOptimisesTrackingAndRoutesCables) {
    TestSupport::runProgramUnderXdotool([&](QQuickWindow* window) {
        // Also waits until the cards have grown in, so that the card menu is where it is drawn.
        screenshot(window, "subpages-0-cards");
        TestSupport::openRigidEditorFromCard(window, "FenrikX4");
        const QString editor = QStringLiteral("stackView.get(1)");

        // "Opt tracking": started with the editor's 13 bars; the attempts and the threads move.
        ASSERT_TRUE(clickItem(window, "optTrackingButton"));
        ASSERT_TRUE(waitForCurrentPage(window, "trackingGenerator"));
        EXPECT_FALSE(evaluate(window, editor + ".enabled").toBool());
        EXPECT_EQ(evaluate(window, kPage + ".generator.requestedBarsCount").toInt(), 13);
        EXPECT_EQ(evaluate(window, kPage + ".iterationsCount").toInt(), 10);
        screenshot(window, "subpages-1-tracking-opened");
        ASSERT_TRUE(clickItem(window, "runButton"));
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return evaluate(window, kPage + ".generator.busy").toBool(); }));
        EXPECT_FALSE(evaluate(window, kPage + ".toolBar.actionButtons.enabled").toBool());
        QQuickItem* attempts = currentPageItem(window, "attemptsLabel");
        ASSERT_NE(attempts, nullptr);
        EXPECT_EQ(attempts->property("text").toString(), QStringLiteral("Attempts left: 10"));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kPage + ".generator.threadProgress.length").toInt() > 0; }));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] {
                return attempts->property("text").toString() != QStringLiteral("Attempts left: 10") ||
                       !evaluate(window, kPage + ".generator.busy").toBool();
            },
            2 * TestSupport::kHangGuard));
        screenshot(window, "subpages-2-tracking-running");
        if (evaluate(window, kPage + ".generator.busy").toBool()) {
            ASSERT_TRUE(clickItem(window, "runButton"));
            ASSERT_TRUE(eventuallyProcessingEvents(
                [&] { return !evaluate(window, kPage + ".generator.busy").toBool(); }));
        }
        EXPECT_TRUE(evaluate(window, kPage + ".toolBar.actionButtons.enabled").toBool());
        const QVariant arrangement = evaluate(window, kPage + ".fieldView.serializedEnvironment");
        ASSERT_TRUE(clickCheck(window));
        ASSERT_TRUE(waitForCurrentPage(window, "rigidEnvironmentEditor"));
        EXPECT_TRUE(evaluate(window, kPage + ".enabled").toBool());
        EXPECT_EQ(evaluate(window, kPage + ".fieldView.serializedEnvironment"), arrangement);
        EXPECT_EQ(evaluate(window, kPage + ".fieldView.cpp.barsCount").toInt(), 13);
        EXPECT_TRUE(evaluate(window, kPage + ".stateChanged").toBool());
        screenshot(window, "subpages-3-tracking-accepted");

        // "Routing": a socket on the first free border cell, evaluated and saved.
        ASSERT_TRUE(clickItem(window, "routingButton"));
        ASSERT_TRUE(waitForCurrentPage(window, "routingEvaluator"));
        ASSERT_TRUE(clickItem(window, "socketsButton"));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kPage + ".routing.powerSocketsPlacingMode").toBool(); }));
        // The first border cell no bar stands on, from the bottom left corner to the right, then
        // up the left side: a double click on a bar's cell places nothing, and nothing shows that
        // it was taken, so the cell is chosen before it is clicked.
        const QPoint cell =
            evaluate(window, "(function() { var c = " + kPage +
                                 ".fieldView.cpp; for (var i = 0; i < 15; ++i) {"
                                 " var x = i < 8 ? i : 0; var y = i < 8 ? 0 : i - 7;"
                                 " if (c.getBarLockState(x, y) === " +
                                 QString::number(OndrixService::RigidFieldEdit::kNoBarLockState) +
                                 ") return Qt.point(x, y); } return Qt.point(-1, -1); })()")
                .toPoint();
        ASSERT_GE(cell.x(), 0);
        // xdotool's two clicks are a double click however far apart a loaded machine delivers them.
        const TestSupport::ScopedDoubleClickInterval slowHand(TestSupport::kHangGuardMs);
        ASSERT_TRUE(
            clickAt(TestSupport::screenPointOfCell(window, kPage + ".fieldView", cell.x(), cell.y()), 2));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kPage + ".routing.powerSocketsCount").toInt() > 0; }));
        ASSERT_EQ(evaluate(window, kPage + ".routing.powerSocketsCount").toInt(), 1);
        EXPECT_EQ(evaluate(window, kPage + ".routing.getPowerSocket(0)").toPoint(), cell);
        ASSERT_TRUE(clickItem(window, "socketsButton"));
        ASSERT_TRUE(clickItem(window, "evaluateButton"));
        const QString joints = kPage + ".routing.straightJoints + " + kPage + ".routing.cornerJoints + " +
                               kPage + ".routing.tJoints + " + kPage + ".routing.crossJoints";
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            return !evaluate(window, kPage + ".routing.busy").toBool() &&
                   evaluate(window, joints).toInt() > 0;
        }));
        screenshot(window, "subpages-4-routing-evaluated");
        ASSERT_TRUE(clickItem(window, "saveButton"));
        ASSERT_TRUE(eventuallyProcessingEvents([&] {
            return evaluate(window, kPage + ".statusText").toString() == QStringLiteral("Routing saved");
        }));
        const QString routingFolder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/routing");
        EXPECT_EQ(QDir(routingFolder).entryList({"FenrikX4.*"}, QDir::Files).size(), 1);
        screenshot(window, "subpages-5-routing-saved");
        // Off the buttons: Escape would first close the tooltip of the button under the pointer.
        const QPointF field = TestSupport::screenPointOfCell(window, kPage + ".fieldView", 4, 4);
        ASSERT_TRUE(TestSupport::moveTo(field));
        // A tooltip closes with a transition, and until it has gone it takes Escape for itself.
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return !TestSupport::popupShown(window); }));
        // Held for a moment, as a hand presses a key.
        ASSERT_TRUE(xdotool({"keydown", "Escape"}));
        QTest::qWait(100);
        ASSERT_TRUE(xdotool({"keyup", "Escape"}));
        ASSERT_TRUE(waitForCurrentPage(window, "rigidEnvironmentEditor"));

        // A tracking optimisation left running while the window closes.
        ASSERT_TRUE(clickItem(window, "optTrackingButton"));
        ASSERT_TRUE(waitForCurrentPage(window, "trackingGenerator"));
        ASSERT_TRUE(clickItem(window, "runButton"));
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return evaluate(window, kPage + ".generator.busy").toBool(); }));
        screenshot(window, "subpages-6-closing-while-running");
    });
}
