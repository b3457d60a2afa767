/*
 * Watches the moves a child item receives, decides whether they form a swipe that closes the
 * drawer, and takes the gesture over if they do. A press seen through the child filter starts the
 * decision and stores the point that later moves are measured from. Before the grab the drag area
 * gets only press and release; after it, event passes the moves on too.
 */
#include "shell/DrawerEventFilter.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

} // namespace

DrawerEventFilter::DrawerEventFilter(QQuickItem* parent) : QQuickItem(parent) {
    // Both settings are needed: the filter shows this item its children's events before the grab,
    // and the accepted buttons let it receive mouse events itself afterwards.
    setAcceptedMouseButtons(Qt::AllButtons);
    setFiltersChildMouseEvents(true);
}

DrawerEventFilter::~DrawerEventFilter() = default;

void DrawerEventFilter::setDrawerEdge(int edge) {
    if (m_drawerEdge != edge) {
        m_drawerEdge = edge;
        emit drawerEdgeChanged();
    }
}

void DrawerEventFilter::setTargetMouseArea(QQuickItem* target) {
    if (m_targetMouseArea != target) {
        m_targetMouseArea = target;
        emit targetMouseAreaChanged();
    }
}

bool DrawerEventFilter::childMouseEventFilter(QQuickItem* item, QEvent* e) {
    Q_UNUSED(item);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        m_pressPosition = QPointF(me->localPos().toPoint());
        m_deciding = true;
        m_tracking = true;
        m_openingSeen = false;
        forward(me);
        return false;
    }
    case QEvent::MouseButtonRelease:
        forward(static_cast<QMouseEvent*>(e));
        return false;
    case QEvent::MouseMove:
        return filterMove(*static_cast<QMouseEvent*>(e));
    default:
        return false;
    }
}

bool DrawerEventFilter::filterMove(const QMouseEvent& e) {
    const QPointF p = e.localPos();
    const double dx = p.x() - m_pressPosition.x();
    const double dy = p.y() - m_pressPosition.y();
    if (m_deciding) {
        if (std::sqrt(dx * dx + dy * dy) < kDecisionDistance) {
            return false;
        }
        m_deciding = false;
        // The absolute value treats up and down alike, so 0 is straight right and 180 straight
        // left. A move of (-12, 5) has length 13 and angle 157.4: above 120, so a left drawer
        // takes it. (12, 5) gives 22.6 and stays with the child.
        const double angle = std::abs(std::atan2(dy, dx) * kDegreesPerRadian);
        const bool take = (m_drawerEdge == kLeftEdge && angle > kLeftEdgeMinAngle) ||
                          (m_drawerEdge == kRightEdge && angle < kRightEdgeMaxAngle);
        if (take) {
            // Returning true alone leaves the child as the grabber; the rest of the gesture must
            // come to this item, which forwards it to the drag area.
            grabMouse();
        }
        return take;
    }
    // A swipe that first goes the opening way and then comes back to the press x gets a second
    // decision, made at the next move and still measured from the press. Clearing m_tracking
    // limits this to once per press.
    if (m_tracking) {
        const bool opening = (m_drawerEdge == kLeftEdge && p.x() > m_pressPosition.x()) ||
                             (m_drawerEdge == kRightEdge && p.x() < m_pressPosition.x());
        if (opening) {
            m_openingSeen = true;
        } else if (m_openingSeen) {
            m_tracking = false;
            m_openingSeen = false;
            m_deciding = true;
        }
    }
    return false;
}

bool DrawerEventFilter::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        forward(static_cast<QMouseEvent*>(e));
        break;
    default:
        break;
    }
    return QQuickItem::event(e);
}

void DrawerEventFilter::forward(QMouseEvent* e) {
    QQuickItem* target = m_targetMouseArea;
    if (target == nullptr) {
        return;
    }
    // The event is in the coordinates of the item it was meant for (a child, or this item once
    // it holds the grab); the target gets it in its own.
    const QPointF local = target->mapFromScene(e->windowPos());
    QMouseEvent mapped(e->type(), local, e->windowPos(), e->screenPos(), e->button(), e->buttons(),
                       e->modifiers(), e->source());
    // The constructor takes no timestamp, so it is copied. Whether the target accepts the event
    // stays in the copy and does not change e.
    mapped.setTimestamp(e->timestamp());
    mapped.setAccepted(false);
    QCoreApplication::sendEvent(target, &mapped);
}
