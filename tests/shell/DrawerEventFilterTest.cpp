/*
 * Checks how DrawerEventFilter watches mouse gestures on its child and takes over those that head
 * for the drawer's edge. Scene sends events to a real window, so Qt Quick does the delivery: the
 * child grabs the press, the filter sees the child's events, and a taken gesture makes the filter
 * the grabber. RecordingItem plays both the child and the drag area and logs what arrives. The
 * gesture tests drive press, moves and release in that order, then compare the logs and the
 * grabber.
 */
#include "shell/DrawerEventFilter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// An item that takes mouse presses and records the mouse events that reach it.
class RecordingItem : public QQuickItem {
public:
    struct Record {
        QEvent::Type type;
        // In the coordinates of the item that received the event.
        QPointF local;
    };
    std::vector<Record> records;
    int ungrabs = 0;

    explicit RecordingItem(QQuickItem* parent) : QQuickItem(parent) {
        // An item accepts no mouse buttons by default, and Qt Quick would then pass it by.
        setAcceptedMouseButtons(Qt::AllButtons);
    }

    std::vector<QEvent::Type> types() const {
        std::vector<QEvent::Type> result;
        for (const Record& r : records) {
            result.push_back(r.type);
        }
        return result;
    }

protected:
    // Logs the event before the base class hands it to the handlers below, so a single list keeps
    // the order of arrival across the four kinds.
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::MouseButtonDblClick:
            records.push_back({e->type(), static_cast<QMouseEvent*>(e)->localPos()});
            break;
        default:
            break;
        }
        return QQuickItem::event(e);
    }
    // The base class ignores a press, and an ignored press gives no grab. The child has to hold
    // the grab before the filter can take it away.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    // Qt Quick calls this when the item loses the mouse grab, so the count shows whether the
    // filter took the gesture.
    void mouseUngrabEvent() override { ++ungrabs; }
};

// A drawer's content: the filter with one child, and the drawer's drag area elsewhere, each at an
// offset of its own so that coordinates show whose they are.
struct Scene {
    // The items below belong to the window through the parent passed to their constructors, so
    // they need no delete and their pointers are valid as long as the window lives.
    QQuickWindow window;
    RecordingItem* target;
    DrawerEventFilter* filter;
    RecordingItem* child;

    Scene() {
        window.resize(400, 400);
        target = new RecordingItem(window.contentItem());
        target->setPosition(QPointF(10, 20));
        target->setSize(QSizeF(40, 300));
        filter = new DrawerEventFilter(window.contentItem());
        filter->setPosition(QPointF(100, 50));
        filter->setSize(QSizeF(250, 300));
        child = new RecordingItem(filter);
        // Relative to the filter, so in the window the child covers (120, 80) to (320, 280).
        child->setPosition(QPointF(20, 30));
        child->setSize(QSizeF(200, 200));
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // One point serves as local, window and screen position, because the event goes to the
        // window itself. The items' own coordinates are worked out on delivery.
        QMouseEvent e(type, at, at, at, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    // No button causes a move, hence NoButton, while the last argument says that the left button
    // is still held.
    void move(QPointF at) { send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    // The released button is no longer among those held.
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    void doubleClick(QPointF at) { send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton); }

    bool taken() const { return window.mouseGrabberItem() == filter; }
};

// Inside the child and at least 80 pixels from its sides, so the moves used here stay over it.
const QPointF pressAt(200, 200);

struct GestureCase {
    int edge;
    std::vector<QPointF> moves; // offsets from the press, in order
    bool taken;
    const char* what;
};

} // namespace

TEST(DrawerEventFilter, TakesOnlyMovesTowardTheDrawersEdge) {
    // Angles are taken from the press, with y pointing down. (-10, 17) lies 59.5 degrees off
    // straight left and is taken; (-10, 18) lies 60.9 degrees off and is not. Nothing is decided
    // below 10 pixels. A refusal stands when (20, 0) is followed by (-20, 0), but going on to (25,
    // 0) before turning back lets the filter decide again.
    const GestureCase cases[] = {
        {Qt::LeftEdge, {{-20, 0}}, true, "left edge, straight left (180 degrees)"},
        {Qt::LeftEdge, {{0, 20}}, false, "left edge, straight down (90 degrees)"},
        {Qt::LeftEdge, {{0, -20}}, false, "left edge, straight up"},
        {Qt::LeftEdge, {{20, 0}}, false, "left edge, straight right"},
        {Qt::LeftEdge, {{-10, 17}}, true, "left edge, 120.5 degrees"},
        {Qt::LeftEdge, {{-10, 18}}, false, "left edge, 119.1 degrees"},
        {Qt::LeftEdge, {{-10, -17}}, true, "left edge, -120.5 degrees"},
        {Qt::LeftEdge, {{-9, 0}}, false, "left edge, 9 pixels do not decide"},
        {Qt::LeftEdge, {{-9, 0}, {-10, 0}}, true, "left edge, the first move of 10 pixels decides"},
        {Qt::LeftEdge, {{0, 12}, {-40, 12}}, false, "left edge, a decision is final"},
        {Qt::LeftEdge,
         {{20, 0}, {25, 0}, {-5, 0}, {-20, 0}},
         true,
         "left edge, opening then turning back decides again"},
        {Qt::LeftEdge, {{20, 0}, {-20, 0}}, false, "left edge, turning back without opening"},
        {Qt::RightEdge, {{20, 0}}, true, "right edge, straight right (0 degrees)"},
        {Qt::RightEdge, {{10, 17}}, true, "right edge, 59.5 degrees"},
        {Qt::RightEdge, {{10, 18}}, false, "right edge, 60.9 degrees"},
        {Qt::RightEdge, {{10, -17}}, true, "right edge, -59.5 degrees"},
        {Qt::RightEdge, {{-20, 0}}, false, "right edge, straight left"},
        {Qt::RightEdge, {{0, 20}}, false, "right edge, straight down"},
        {Qt::TopEdge, {{-20, 0}}, false, "top edge, never"},
        {Qt::TopEdge, {{20, 0}}, false, "top edge, never"},
        {Qt::BottomEdge, {{-20, 0}}, false, "bottom edge, never"},
        {Qt::BottomEdge, {{20, 0}}, false, "bottom edge, never"},
    };
    for (const GestureCase& c : cases) {
        // A new scene for each case, so no decision, grab or count carries over from the one
        // before.
        Scene scene;
        scene.filter->setDrawerEdge(c.edge);
        scene.filter->setTargetMouseArea(scene.target);
        scene.press(pressAt);
        // If the press had not gone to the child, its ungrab count would say nothing about the
        // filter.
        ASSERT_EQ(scene.window.mouseGrabberItem(), scene.child) << c.what;
        for (const QPointF& offset : c.moves) {
            // Offsets count from the press, not from the last move: -9 and then -10 is 10 pixels
            // of travel, not 19.
            scene.move(pressAt + offset);
        }
        EXPECT_EQ(scene.taken(), c.taken) << c.what;
        // A taken gesture leaves the child: it is told so and sees no further moves.
        EXPECT_EQ(scene.child->ungrabs, c.taken ? 1 : 0) << c.what;
        // Sent after the grab and the ungrab count are checked, so that ending the gesture cannot
        // affect either.
        scene.release(pressAt + c.moves.back());
        // Press and release always reach the drag area.
        const auto types = scene.target->types();
        EXPECT_EQ(types.front(), QEvent::MouseButtonPress) << c.what;
        EXPECT_EQ(types.back(), QEvent::MouseButtonRelease) << c.what;
    }
}

TEST(DrawerEventFilter, ForwardsInTheTargetsOwnCoordinates) {
    Scene scene;
    scene.filter->setTargetMouseArea(scene.target);
    scene.press(pressAt);
    scene.move(pressAt + QPointF(-20, 0)); // taken: the filter holds the grab from now on
    scene.move(pressAt + QPointF(-30, 5));
    scene.release(pressAt + QPointF(-30, 5));
    ASSERT_TRUE(scene.child->records.size() >= 1u);
    // The press at (200, 200) less the filter's (100, 50) and the child's (20, 30).
    EXPECT_EQ(scene.child->records.front().local, QPointF(80, 120));

    // Two moves are sent but one is expected, since the move that takes the gesture is left out.
    const std::vector<QEvent::Type> expected{QEvent::MouseButtonPress, QEvent::MouseMove,
                                             QEvent::MouseButtonRelease};
    EXPECT_EQ(scene.target->types(), expected);
    // The taken move itself is not forwarded; the ones after it reach the target through the grab.
    ASSERT_EQ(scene.target->records.size(), 3u);
    // (200, 200) less the target's (10, 20). The point lies outside the 40-pixel-wide target, so
    // forwarding does not depend on the mouse being over it.
    EXPECT_EQ(scene.target->records[0].local, QPointF(190, 180));
    // The move went to (170, 205) in the window; less (10, 20) that is (160, 185).
    EXPECT_EQ(scene.target->records[1].local, QPointF(160, 185));
    EXPECT_EQ(scene.target->records[2].local, QPointF(160, 185));
    // The child saw nothing after it lost the gesture.
    for (const auto& r : scene.child->records) {
        EXPECT_NE(r.type, QEvent::MouseButtonRelease);
    }
}

TEST(DrawerEventFilter, WithoutATargetStillDecides) {
    // No target is set and the edge keeps its default, left, so a move of 20 pixels to the left is
    // still taken. The scene's drag area exists, but the filter has not been told of it.
    Scene scene;
    scene.press(pressAt);
    scene.move(pressAt + QPointF(-20, 0));
    EXPECT_TRUE(scene.taken());
    scene.release(pressAt + QPointF(-20, 0));
    EXPECT_TRUE(scene.target->records.empty());
}

TEST(DrawerEventFilter, DoubleClickIsNotForwarded) {
    Scene scene;
    scene.filter->setTargetMouseArea(scene.target);
    scene.press(pressAt);
    scene.release(pressAt);
    scene.press(pressAt);
    // The second click sends a press and then a double click with no release between them. Of the
    // five events sent, the target may log only four.
    scene.doubleClick(pressAt);
    scene.release(pressAt);
    const std::vector<QEvent::Type> expected{QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                             QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
    EXPECT_EQ(scene.target->types(), expected);
}

TEST(DrawerEventFilter, PropertiesStartAsDocumented) {
    DrawerEventFilter filter;
    EXPECT_EQ(filter.drawerEdge(), Qt::LeftEdge);
    EXPECT_EQ(filter.targetMouseArea(), nullptr);
    // A plain item starts with child filtering off and accepts no buttons, so the constructor has
    // to set both. Without the filtering, Qt Quick would not show the filter its child's events.
    EXPECT_TRUE(filter.filtersChildMouseEvents());
    EXPECT_EQ(filter.acceptedMouseButtons(), Qt::AllButtons);
}
