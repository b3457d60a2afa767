// The rigid environment editor in the program as a new user starts it, driven through the X
// server by xdotool as a user's mouse and keyboard would: "FenrikX4" opened from its card, a bar
// dragged out, selected and moved two cells, double-clicked away, undone and redone with the
// keys, saved, left and opened again from its card; the stored record holds the same bars.
// Screenshots (when asked for) go to $ONDRIX_TEST_OUTPUT_DIR.

#include "environment/core/RigidEditorField.h"
#include "records/Base64.h"
#include "records/VuntEnvironment.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntEnvironmentRigidScheme.h"
#include "support/ProgramWindow.h"
#include "support/QtTestMain.h"
#include "support/Screenshots.h"
#include "support/Xdotool.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace Ondrix::Records;
using namespace OndrixService;

using TestSupport::evaluate;
using TestSupport::eventuallyProcessingEvents;
using TestSupport::screenshot;
using TestSupport::storedText;

namespace {

// Start-up makes the application object itself.
const TestSupport::QtTestSetup kSetup(TestSupport::noApplication());

const QString kEditor = QStringLiteral("stackView.currentItem");

using TestSupport::xdotool;

using TestSupport::centreOf;
using TestSupport::clickAt;
using TestSupport::currentPageItem;
using TestSupport::dragFromTo;
using TestSupport::popupShown;

// The screen point of a cell's centre in the editor's field view.
QPointF screenPointOfCell(QQuickWindow* window, int x, int y) {
    return TestSupport::screenPointOfCell(window, kEditor + ".fieldView", x, y);
}

int barsCount(QQuickWindow* window) {
    return evaluate(window, kEditor + ".fieldView.cpp.barsCount").toInt();
}

// A drag that places a bar on the field, in whichever direction fits there: its start cell and a
// cell two away in the bar's direction; empty when no bar fits anywhere.
std::pair<QPoint, QPoint> freePlacement(QQuickWindow* window) {
    const QVariantList cells =
        evaluate(window, "(function() { var c = " + kEditor +
                             ".fieldView.cpp; var s = [[2, 0], [0, 2], [-2, 0], [0, -2]];"
                             " for (var y = 0; y < c.fieldSize.height; ++y)"
                             " for (var x = 0; x < c.fieldSize.width; ++x) for (var d = 0; d < 4; ++d)"
                             " if (c.isBarAcceptable(x, y, d)) return [x, y, x + s[d][0], y + s[d][1]];"
                             " return []; })()")
            .toList();
    if (cells.size() != 4)
        return {};
    return {QPoint(cells[0].toInt(), cells[1].toInt()), QPoint(cells[2].toInt(), cells[3].toInt())};
}

// Where the field view draws the lock icon of the bar on that cell, less where the bar's turn
// puts it (the scheme's bar offset from the cell's centre, turned with the bar), in cells; NaN
// when there is no such bar.
double lockIconMisplacement(QQuickWindow* window, int x, int y) {
    return evaluate(
               window,
               "(function() { var v = " + kEditor +
                   ".fieldView; var c = v.cpp;"
                   " for (var k = 0; k < c.barsCount; ++k) { var b = c.getBar(k); if (b.x !== " +
                   QString::number(x) + " || b.y !== " + QString::number(y) +
                   ") continue; var r = c.barInstances.instance(k); var icon = { position: { x: r[3], y: "
                   "r[4] } };"
                   " var o = c.barOffset; var t = [[1, 0], [0, 1], [-1, 0], [0, -1]][b.z];"
                   " var w = c.gridToWorld(Qt.point(b.x, b.y));"
                   " var ex = w.x + o.x * t[0] - o.y * t[1], ey = w.y + o.x * t[1] + o.y * t[0];"
                   " return Math.sqrt(Math.pow(icon.position.x - ex, 2) + Math.pow(icon.position.y - ey, 2))"
                   " / c.cellSize; } return NaN; })()")
        .toDouble();
}

bool hasBarAt(QQuickWindow* window, int x, int y) {
    return evaluate(window, "(function() { var c = " + kEditor +
                                ".fieldView.cpp; for (var i = 0; i < c.barsCount; ++i) {"
                                " var b = c.getBar(i); if (b.x === " +
                                QString::number(x) + " && b.y === " + QString::number(y) +
                                ") return true; } return false; })()")
        .toBool();
}

// The bars' cells on the page, sorted.
std::vector<std::pair<int, int>> pageBars(QQuickWindow* window) {
    std::vector<std::pair<int, int>> cells;
    const QVariantList list =
        evaluate(window, "(function() { var c = " + kEditor +
                             ".fieldView.cpp; var r = []; for (var i = 0; i < c.barsCount; "
                             "++i) { var b = c.getBar(i); r.push(b.x); r.push(b.y); } "
                             "return r; })()")
            .toList();
    for (int i = 0; i + 1 < list.size(); i += 2)
        cells.emplace_back(list[i].toInt(), list[i + 1].toInt());
    std::sort(cells.begin(), cells.end());
    return cells;
}

// The names under which assistive tools (a screen reader) meet the window's texts that begin
// with `prefix`.
QStringList accessibleNames(QQuickWindow* window, const QString& prefix) {
    QStringList names;
    std::function<void(QAccessibleInterface*, int)> visit = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 100)
            return;
        const QString name = node->text(QAccessible::Name);
        if (name.startsWith(prefix))
            names << name;
        for (int i = 0; i < node->childCount(); ++i)
            visit(node->child(i), depth + 1);
    };
    visit(QAccessible::queryAccessibleInterface(window), 0);
    return names;
}

std::vector<std::pair<int, int>> storedBars(const QString& name) {
    const VuntEnvironment container =
        VuntEnvironment::deserialize(Base64::decode(storedText("environment", name).toStdString()));
    const VuntEnvironmentRigid record = VuntEnvironmentRigid::deserialize(container.data);
    std::vector<std::pair<int, int>> cells;
    for (const VuntEnvironmentRigidBar& bar : record.bars)
        cells.emplace_back(static_cast<int>(bar.x), static_cast<int>(bar.y));
    std::sort(cells.begin(), cells.end());
    return cells;
}

} // namespace

TEST(RigidEditorProgram, ANewUserEditsFenrikX4WithTheMouseAndKeys) {
    TestSupport::runProgramUnderXdotool([&](QQuickWindow* window) {
        screenshot(window, "editor-1-cards");
        // Clicks on one spot are double clicks only where the test means them, not when the
        // machine happens to deliver two presses quickly.
        const TestSupport::ScopedDoubleClickInterval singleClicks(0);

        TestSupport::openRigidEditorFromCard(window, "FenrikX4");
        EXPECT_EQ(barsCount(window), 13);
        const std::vector<std::pair<int, int>> original = pageBars(window);
        screenshot(window, "editor-2-opened");

        // A cell from which a bar of direction 0 fits, and fits again two cells to the right.
        const QPoint start =
            evaluate(window, "(function() { var c = " + kEditor +
                                 ".fieldView.cpp; for (var y = 0; y < 8; ++y) for (var x = 0; x < 4; ++x)"
                                 " if (c.isBarAcceptable(x, y, 0) && c.isBarAcceptable(x + 2, y, 0))"
                                 " return Qt.point(x, y); return Qt.point(-1, -1); })()")
                .toPoint();
        ASSERT_GE(start.x(), 0);

        ASSERT_TRUE(clickAt(centreOf(currentPageItem(window, "editButton"))));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kEditor + ".mode").toString() == "edit"; }));
        ASSERT_TRUE(dragFromTo(screenPointOfCell(window, start.x(), start.y()),
                               screenPointOfCell(window, start.x() + 2, start.y() + 1)));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return barsCount(window) == 14; }));
        EXPECT_TRUE(hasBarAt(window, start.x(), start.y()));
        EXPECT_LT(lockIconMisplacement(window, start.x(), start.y()), 1e-3);
        screenshot(window, "editor-3-bar-placed");

        // Selected and moved two cells to the right.
        ASSERT_TRUE(clickAt(centreOf(currentPageItem(window, "selectionButton"))));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kEditor + ".mode").toString() == "selection"; }));
        ASSERT_TRUE(clickAt(screenPointOfCell(window, start.x(), start.y())));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kEditor + ".selectionTool.cpp.selectedCellsCount").toInt() > 0; }));
        screenshot(window, "editor-4-selected");
        ASSERT_TRUE(dragFromTo(screenPointOfCell(window, start.x(), start.y()),
                               screenPointOfCell(window, start.x() + 2, start.y())));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return hasBarAt(window, start.x() + 2, start.y()); }));
        EXPECT_FALSE(hasBarAt(window, start.x(), start.y()));
        EXPECT_EQ(barsCount(window), 14);
        screenshot(window, "editor-5-moved");

        // Double-clicked away in edit mode; Ctrl+Z brings it back, Ctrl+Shift+Z removes it again.
        ASSERT_TRUE(clickAt(centreOf(currentPageItem(window, "editButton"))));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return evaluate(window, kEditor + ".mode").toString() == "edit"; }));
        {
            const TestSupport::ScopedDoubleClickInterval slowHand(TestSupport::kHangGuardMs);
            ASSERT_TRUE(clickAt(screenPointOfCell(window, start.x() + 2, start.y()), 2));
            ASSERT_TRUE(eventuallyProcessingEvents([&] { return barsCount(window) == 13; }));
        }
        screenshot(window, "editor-6-removed");
        ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return barsCount(window) == 14; }));
        EXPECT_TRUE(hasBarAt(window, start.x() + 2, start.y()));
        ASSERT_TRUE(xdotool({"key", "ctrl+shift+z"}));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return barsCount(window) == 13; }));
        ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return barsCount(window) == 14; }));
        screenshot(window, "editor-7-undone");
        const std::vector<std::pair<int, int>> edited = pageBars(window);
        EXPECT_NE(edited, original);

        // Saved, left, opened again: the stored record and the page hold the same bars.
        ASSERT_TRUE(clickAt(centreOf(currentPageItem(window, "saveButton"))));
        ASSERT_TRUE(eventuallyProcessingEvents(
            [&] { return !evaluate(window, kEditor + ".stateChanged").toBool(); }));
        EXPECT_EQ(evaluate(window, kEditor + ".statusText").toString(), QStringLiteral("Saved \"FenrikX4\""));
        EXPECT_EQ(storedBars("FenrikX4"), edited);
        screenshot(window, "editor-8-saved");
        // A later edit makes the page unsaved again; undoing it makes it saved again.
        QQuickItem* saveButton = currentPageItem(window, "saveButton");
        ASSERT_NE(saveButton, nullptr);
        EXPECT_FALSE(saveButton->isEnabled());
        const std::pair<QPoint, QPoint> more = freePlacement(window);
        ASSERT_NE(more.first, more.second) << "no bar fits on the field";
        ASSERT_TRUE(dragFromTo(screenPointOfCell(window, more.first.x(), more.first.y()),
                               screenPointOfCell(window, more.second.x(), more.second.y())));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return barsCount(window) == 15; }));
        EXPECT_TRUE(saveButton->isEnabled());
        EXPECT_EQ(evaluate(window, kEditor + ".statusText").toString(), QString());
        screenshot(window, "editor-8-edited-after-saving");
        ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return barsCount(window) == 14; }));
        EXPECT_FALSE(saveButton->isEnabled());
        EXPECT_EQ(evaluate(window, kEditor + ".statusText").toString(), QStringLiteral("Saved \"FenrikX4\""));
        QQuickItem* toolbar = currentPageItem(window, "editorToolbar");
        ASSERT_NE(toolbar, nullptr);
        ASSERT_TRUE(clickAt(toolbar->mapToGlobal(QPointF(30, toolbar->height() / 2))));
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return evaluate(window, "stackView.depth").toInt() == 1; }));
        EXPECT_TRUE(evaluate(window, "stackView.get(0).environmentLayout.enabled").toBool());
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return !evaluate(window, "stackView.busy").toBool(); }));
        // Waits for the updated card to grow in.
        screenshot(window, "editor-9-back");

        TestSupport::openRigidEditorFromCard(window, "FenrikX4");
        EXPECT_EQ(pageBars(window), edited);
        screenshot(window, "editor-10-reopened");
        // Unchanged: Escape leaves without asking.
        // Off the menu's buttons: a tooltip shown there would take the Escape to close itself.
        const QPointF middle = screenPointOfCell(window, 4, 4);
        ASSERT_TRUE(TestSupport::moveTo(middle));
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return !popupShown(window); }));
        ASSERT_TRUE(xdotool({"key", "Escape"}));
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return evaluate(window, "stackView.depth").toInt() == 1; }));
    });
}

namespace {

// A 100 x 100 "yellow" environment with 1,600 bars at random places where they fit.
QString fullSizeEnvironmentText() {
    const auto scheme = *VuntEnvironmentRigidScheme::find("yellow");
    RigidEditorField field({100, 100}, std::make_shared<const RigidEditorField::Cache>(scheme));
    std::mt19937 random(21);
    for (int tries = 0; tries < 5000000 && field.bars().size() < 1600; ++tries) {
        const RigidBar bar{static_cast<int32_t>(random() % 100), static_cast<int32_t>(random() % 100),
                           barProperties(static_cast<int>(random() % 4), 0)};
        if (field.isBarAcceptable(bar))
            field.addBar(bar);
    }
    VuntEnvironmentRigid bars;
    bars.fromRigidBars(field.bars());
    // An old record takes the geometry of its scheme when it is converted.
    VuntEnvironment container;
    container.kind = "Rigid";
    container.data = VuntEnvironmentRigidV0{scheme.name, {100, 100}, bars.bars}.convert().serialize();
    return QString::fromStdString(Base64::encode(container.serialize()));
}

// Milliseconds until the condition holds (polled every few milliseconds), -1 when it never does.
// Looked at once more after the bound: events handled in one go may have taken it all.
double millisecondsUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < TestSupport::kHangGuardMs) {
        if (condition())
            return static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return condition() ? static_cast<double>(clock.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

// The editor at full size as a new user meets it, through the X server: a 100 x 100 environment
// with 1,600 bars opened from its card, a bar dragged out, undone and redone with the keys, and
// the tracking generator started and stopped with its button while it runs on every core but
// one. What each step took is printed for a person to read (the machine decides the figures);
// the checks are that each step happened.
TEST(RigidEditorProgram, AFullSizeEnvironmentAnswersTheUser) {
    const QString folder =
        QDir(qEnvironmentVariable("ONDRIX_LOCAL_FOLDER")).filePath(QStringLiteral("environment"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile entry(QDir(folder).filePath(QStringLiteral("Full size")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(fullSizeEnvironmentText().toUtf8());
    entry.close();
    const int cards = static_cast<int>(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size());

    TestSupport::runProgramUnderXdotool(
        [&](QQuickWindow* window) {
            const TestSupport::ScopedDoubleClickInterval singleClicks(0);
            TestSupport::openRigidEditorFromCard(window, "Full size");
            ASSERT_EQ(barsCount(window), 1600);
            screenshot(window, "full-1-opened");

            // A bar dragged out where one fits, in the middle of the view.
            ASSERT_TRUE(clickAt(centreOf(currentPageItem(window, "editButton"))));
            ASSERT_TRUE(eventuallyProcessingEvents(
                [&] { return evaluate(window, kEditor + ".mode").toString() == "edit"; }));
            const QPoint start =
                evaluate(
                    window,
                    "(function() { var c = " + kEditor +
                        ".fieldView.cpp; for (var d = 0; d < 40; ++d) for (var y = 50 - d; y <= 50 + d; ++y)"
                        " for (var x = 50 - d; x <= 50 + d; ++x) if (c.isBarAcceptable(x, y, 0))"
                        " return Qt.point(x, y); return Qt.point(-1, -1); })()")
                    .toPoint();
            ASSERT_GE(start.x(), 0);
            // Zoomed in about the cell with the wheel first, as a hand would: the whole field
            // gives a cell about five pixels.
            ASSERT_TRUE(TestSupport::moveTo(screenPointOfCell(window, start.x(), start.y())));
            for (int step = 0; step < 8; ++step)
                ASSERT_TRUE(xdotool({"click", "4"}));
            QTest::qWait(300);
            screenshot(window, "full-2-zoomed");
            ASSERT_TRUE(dragFromTo(screenPointOfCell(window, start.x(), start.y()),
                                   screenPointOfCell(window, start.x() + 3, start.y())));
            const double placed = millisecondsUntil([&] { return barsCount(window) == 1601; });
            ASSERT_GE(placed, 0) << "the dragged bar never came";
            EXPECT_TRUE(hasBarAt(window, start.x(), start.y()));
            EXPECT_LT(lockIconMisplacement(window, start.x(), start.y()), 1e-3);
            screenshot(window, "full-3-bar-placed");

            ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
            const double undone = millisecondsUntil([&] { return barsCount(window) == 1600; });
            ASSERT_GE(undone, 0);
            ASSERT_TRUE(xdotool({"key", "ctrl+shift+z"}));
            const double redone = millisecondsUntil([&] { return barsCount(window) == 1601; });
            ASSERT_GE(redone, 0);
            screenshot(window, "full-4-redone");

            // Twelve more drags of the same length from cells in view that take a bar: each places
            // its bar, its lock icon on it, however the window delivers the moves.
            for (int drag = 0; drag < 12; ++drag) {
                const QPoint from =
                    evaluate(window, "(function() { var c = " + kEditor +
                                         ".fieldView.cpp; for (var y = " + QString::number(start.y() - 8) +
                                         "; y <= " + QString::number(start.y() + 8) +
                                         "; ++y) for (var x = " + QString::number(start.x() - 8) +
                                         "; x <= " + QString::number(start.x() + 4) +
                                         "; ++x) if (c.isBarAcceptable(x, y, 0)) return Qt.point(x, y);"
                                         " return Qt.point(-1, -1); })()")
                        .toPoint();
                ASSERT_GE(from.x(), 0) << "no free cell for drag " << drag;
                const int before = barsCount(window);
                ASSERT_TRUE(dragFromTo(screenPointOfCell(window, from.x(), from.y()),
                                       screenPointOfCell(window, from.x() + 3, from.y())));
                ASSERT_TRUE(eventuallyProcessingEvents([&] { return barsCount(window) == before + 1; }))
                    << "drag " << drag << " from (" << from.x() << ", " << from.y()
                    << ") placed nothing; the footer says '"
                    << evaluate(window, kEditor + ".statusText").toString().toStdString() << "'";
                EXPECT_TRUE(hasBarAt(window, from.x(), from.y()));
                EXPECT_LT(lockIconMisplacement(window, from.x(), from.y()), 1e-3);
            }
            screenshot(window, "full-4-twelve-more");

            // The tracking generator on every core but one (laying out the most bars its page
            // asks for), stopped with its button.
            ASSERT_TRUE(clickAt(centreOf(currentPageItem(window, "panButton"))));
            ASSERT_TRUE(eventuallyProcessingEvents(
                [&] { return evaluate(window, kEditor + ".mode").toString() == "pan"; }));
            ASSERT_TRUE(clickAt(centreOf(currentPageItem(window, "optTrackingButton"))));
            ASSERT_TRUE(TestSupport::waitForCurrentPage(window, QStringLiteral("trackingGenerator")));
            const QString generator = QStringLiteral("stackView.currentItem.generator");
            const auto statusText = [&] {
                return evaluate(window, "stackView.currentItem.statusText").toString();
            };
            evaluate(window, generator + ".requestedBarsCount = 100");
            QQuickItem* run = currentPageItem(window, "runButton");
            ASSERT_NE(run, nullptr);
            ASSERT_TRUE(clickAt(centreOf(run)));
            ASSERT_TRUE(
                eventuallyProcessingEvents([&] { return evaluate(window, generator + ".busy").toBool(); }));
            // A picture of the run at work is worth a few seconds of it; without one the click
            // below comes at once.
            if (!TestSupport::screenshotFolder().isEmpty())
                QTest::qWait(3000);
            screenshot(window, "full-5-optimising");
            // Still running as the click goes: the click stops it rather than starting another.
            ASSERT_TRUE(evaluate(window, generator + ".busy").toBool())
                << "the run ended by itself: " << qPrintable(statusText());
            ASSERT_TRUE(clickAt(centreOf(run)));
            const double answered = millisecondsUntil([&] { return statusText() == "Stopped"; });
            ASSERT_GE(answered, 0) << "status: " << qPrintable(statusText());
            // The page answers at once; the optimiser's low-priority threads wind down when the
            // machine leaves them time.
            const double stopped =
                millisecondsUntil([&] { return !evaluate(window, generator + ".busy").toBool(); });
            ASSERT_GE(stopped, 0);
            screenshot(window, "full-6-stopped");
            std::printf(
                "\nfull size, 1,600 bars: bar shown %.0f ms after the release, undo %.0f ms, redo %.0f ms;"
                " Stop answered %.0f ms after the click, optimiser done %.0f ms later\n",
                placed, undone, redone, answered, stopped);

            // Leaving: the generator page and then the editor, both without keeping anything.
            evaluate(window, "stackView.currentItem.navigateBackInternal(true)");
            ASSERT_TRUE(TestSupport::waitForCurrentPage(window, QStringLiteral("rigidEnvironmentEditor")));
            evaluate(window, kEditor + ".navigateBackInternal(true)");
            ASSERT_TRUE(
                eventuallyProcessingEvents([&] { return evaluate(window, "stackView.depth").toInt() == 1; }));
        },
        cards);
}

// The features generator page shows the features quality once, among its own figures: the
// editor's toolbar figures beneath it, hidden, are not read out with it.
TEST(RigidEditorProgram, TheFeaturesGeneratorShowsItsFeaturesQualityOnce) {
    TestSupport::runProgramUnderXdotool([&](QQuickWindow* window) {
        const TestSupport::ScopedDoubleClickInterval singleClicks(0);
        TestSupport::openRigidEditorFromCard(window, "FenrikX4");
        EXPECT_EQ(accessibleNames(window, "Features quality").size(), 1)
            << accessibleNames(window, "Features quality").join(" | ").toStdString();
        ASSERT_TRUE(clickAt(centreOf(currentPageItem(window, "optFeaturesButton"))));
        ASSERT_TRUE(TestSupport::waitForCurrentPage(window, QStringLiteral("featuresGenerator")));
        screenshot(window, "features-generator");
        const QStringList names = accessibleNames(window, "Features quality");
        ASSERT_EQ(names.size(), 1) << names.join(" | ").toStdString();
        EXPECT_EQ(
            names.front(),
            evaluate(window, "'Features quality: ' + stackView.get(1).editorModel.featuresQuality.toFixed(2)")
                .toString());

        // Back on the editor, its toolbar's figure is read again.
        evaluate(window, "stackView.currentItem.navigateBackInternal(true)");
        ASSERT_TRUE(TestSupport::waitForCurrentPage(window, QStringLiteral("rigidEnvironmentEditor")));
        EXPECT_EQ(accessibleNames(window, "Features quality").size(), 1);
        evaluate(window, kEditor + ".navigateBackInternal(true)");
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return evaluate(window, "stackView.depth").toInt() == 1; }));
    });
}
