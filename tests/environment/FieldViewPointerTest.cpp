// The field view under the X server's own pointer: xdotool presses, moves and releases it and
// turns the wheel as a user's mouse would, so the events come through the window system, not
// from Qt's test functions. Screenshots (when asked for) go to $ONDRIX_TEST_OUTPUT_DIR.
#include "EnvironmentQtTestSupport.h"
#include "support/QtEventually.h"
#include "support/Screenshots.h"
#include "support/Xdotool.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTest>
#include <QVector3D>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using TestSupport::eventuallyProcessingEvents;

namespace {

// The view fills a frameless window at the screen's origin; the functions map cells and pixels
// of the view to the screen and to the field.
const char* const kScene = R"(
import QtQuick 2.12
import QtQuick.Window 2.12
import "qrc:/EnvironmentRigidEditor"

Window {
    x: 0
    y: 0
    width: 700
    height: 500
    visible: true
    flags: Qt.FramelessWindowHint
    color: "black"

    property alias view: fieldView
    property int clicks: 0
    property int starts: 0
    property int targets: 0
    property int stops: 0
    property point firstCell

    function screenPointOfCell(x, y) {
        fieldView.updateCamera()
        var world = fieldView.cpp.gridToWorld(Qt.point(x, y))
        var p = fieldView.camera.worldToPixel(Qt.vector3d(world.x, world.y, 0))
        return fieldView.viewport.mapToGlobal(p.x, p.y)
    }

    function worldAtScreen(x, y) {
        fieldView.updateCamera()
        var p = fieldView.viewport.mapFromGlobal(x, y)
        return fieldView.camera.pixelToWorld(p.x, p.y)
    }

    RigidFieldEdit {
        id: fieldView
        anchors.fill: parent
        cameraControlZoomOnly: true
        onClicked: ++clicks
        onDragStarted: {
            ++starts
            firstCell = cell
        }
        onDragTargetChanged: ++targets
        onDragStopped: ++stops
    }
}
)";

using TestSupport::xdotool;

// Arguments reach xdotool as text, so coordinates are formatted here before they go into a
// command.
QString number(double value) {
    return TestSupport::xdotoolNumber(value);
}

// Each test gets its own window holding one field view. The tests send input through xdotool and
// read the outcome from the counters the scene's signal handlers keep on the window.
class FieldViewPointer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp and the test body does not run, but TearDown still does; that is why
        // it checks m_view before using it.
        if (!TestSupport::hasXdotool())
            GTEST_SKIP() << "xdotool is not installed (scripts/install.sh installs it)";
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs an X server (run under cmake/RunOnXvfb.sh)";
        m_engine.loadData(kScene);
        ASSERT_EQ(m_engine.rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow*>(m_engine.rootObjects().first());
        ASSERT_NE(m_window, nullptr);
        // Input from the X server can reach the window only once it is on screen, so the test
        // waits for that before doing anything else.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        m_view = m_window->property("view").value<QObject*>();
        m_view->setProperty("serializedEnvironment", EnvironmentQtTest::fenrikX4Record());
        ASSERT_EQ(m_view->property("fieldSize").toSize(), QSize(8, 8));
        // The window's position may settle some time after it is shown. Screen points are computed
        // with mapToGlobal, so a window still away from the origin could make the pointer miss its
        // cell.
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return m_window->position() == QPoint(0, 0); }));
    }

    // The view goes while its window, and so the window's GL context, still exists: its
    // textures are freed on a context shared with that one.
    void TearDown() override {
        if (m_view) {
            // deleteLater() acts only when the event loop runs, so events are processed until the
            // QPointer reports the view gone.
            m_view->deleteLater();
            EXPECT_TRUE(eventuallyProcessingEvents([&] { return m_view.isNull(); }));
        }
    }

    QPointF screenPointOfCell(int x, int y) {
        // A QML function with untyped parameters is invoked with QVariant arguments and returns a
        // QVariant, so the types here must be exactly these or the call is not matched.
        QVariant result;
        QMetaObject::invokeMethod(m_window, "screenPointOfCell", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, x), Q_ARG(QVariant, y));
        return result.toPointF();
    }

    QVector3D worldAtScreen(const QPointF& p) {
        QVariant result;
        QMetaObject::invokeMethod(m_window, "worldAtScreen", Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, p.x()), Q_ARG(QVariant, p.y()));
        return result.value<QVector3D>();
    }

    int count(const char* name) const { return m_window->property(name).toInt(); }

    void saveScreenshot(const QString& name) { EXPECT_TRUE(TestSupport::saveScreenshot(m_window, name)); }

    // The engine owns the window it loaded, so m_window is a plain borrowed pointer. m_view is a
    // QPointer because TearDown has to see the moment the view is destroyed.
    QQmlApplicationEngine m_engine;
    QQuickWindow* m_window = nullptr;
    QPointer<QObject> m_view;
};

TEST_F(FieldViewPointer, ARealPressMoveAndReleaseOf21PixelsIsOneDrag) {
    const QPointF from = screenPointOfCell(3, 4);
    ASSERT_TRUE(xdotool({"mousemove", number(from.x()), number(from.y()), "mousedown", "1"}));
    // A stop at 10 pixels, short of the distance that starts a drag, so the gesture reaches 21
    // pixels in two moves.
    ASSERT_TRUE(xdotool({"mousemove", number(from.x() + 10), number(from.y())}));
    ASSERT_TRUE(xdotool({"mousemove", number(from.x() + 21), number(from.y()), "mouseup", "1"}));
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return count("stops") == 1; })) << "no drag stopped";
    // Gives surplus signals time to arrive; without the wait, a second start or a stray click
    // could come after the counts are read.
    QTest::qWait(100);
    EXPECT_EQ(count("starts"), 1);
    // The drag reports the cell where the button went down, not the one under the pointer when the
    // drag was recognised.
    EXPECT_EQ(m_window->property("firstCell").toPoint(), QPoint(3, 4));
    EXPECT_EQ(count("targets"), 1);
    EXPECT_EQ(count("stops"), 1);
    EXPECT_EQ(count("clicks"), 0);
    saveScreenshot(QStringLiteral("pointer-drag.png"));

    // The same with 19 pixels is a click.
    ASSERT_TRUE(xdotool({"mousemove", number(from.x()), number(from.y()), "mousedown", "1"}));
    ASSERT_TRUE(xdotool({"mousemove", number(from.x() + 19), number(from.y()), "mouseup", "1"}));
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return count("clicks") == 1; })) << "no click";
    // The counters run on across both gestures, so 1 here means that the second one added no drag.
    EXPECT_EQ(count("starts"), 1);
}

TEST_F(FieldViewPointer, TheWheelZoomsAboutThePointer) {
    QObject* controller = m_view->property("cameraController").value<QObject*>();
    const double fitted = controller->property("scale").toDouble();
    // The scale is field length per pixel: 6 over the window's height of 500 pixels is 0.012. A
    // smaller scale therefore means a closer view.
    ASSERT_NEAR(fitted, 6.0 / 500.0, 1e-6);
    const QPointF pointer = screenPointOfCell(4, 3);
    ASSERT_TRUE(xdotool({"mousemove", number(pointer.x()), number(pointer.y())}));
    // Lets the pointer's move be handled before the wheel turns, so that the zoom is centred on
    // the new position.
    QTest::qWait(100);
    const QVector3D before = worldAtScreen(pointer);
    // Button 4 is one step of the wheel away from the user: zoom in.
    ASSERT_TRUE(xdotool({"click", "4"}));
    ASSERT_TRUE(
        eventuallyProcessingEvents([&] { return controller->property("scale").toDouble() < fitted; }));
    const double zoomed = controller->property("scale").toDouble();
    // Scales lie on quarter powers of two, and the fitted one falls between two of them. For
    // 0.012, 4 * log2(83.33) is about 25.5 and rounds to 26; one step further is 27, so the
    // expected scale is 1 / 2^6.75, about 0.0093.
    const int fittedSteps = static_cast<int>(std::lround(4 * std::log2(1 / fitted)));
    EXPECT_NEAR(zoomed, 1 / std::pow(2.0, (fittedSteps + 1) / 4.0), 1e-6);
    const QVector3D after = worldAtScreen(pointer);
    // The field point under the pointer has to stay put. The tolerance of 0.01 is about one pixel
    // at the new scale.
    EXPECT_NEAR(after.x(), before.x(), 0.01);
    EXPECT_NEAR(after.y(), before.y(), 0.01);
    saveScreenshot(QStringLiteral("pointer-wheel.png"));
}

} // namespace
