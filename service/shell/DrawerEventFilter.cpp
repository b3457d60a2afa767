#include "shell/DrawerEventFilter.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <cmath>

namespace {

constexpr double DegreesPerRadian = 57.29577951308232;

} // namespace

DrawerEventFilter::DrawerEventFilter(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::AllButtons);
    setFiltersChildMouseEvents(true);
}

DrawerEventFilter::~DrawerEventFilter() = default;

void DrawerEventFilter::setDrawerEdge(int edge) {
    if (drawerEdge_ != edge) {
        drawerEdge_ = edge;
    }
}

void DrawerEventFilter::setTargetMouseArea(QQuickItem* target) {
    if (targetMouseArea_ != target) {
        targetMouseArea_ = target;
    }
}

bool DrawerEventFilter::childMouseEventFilter(QQuickItem* item, QEvent* e) {
    Q_UNUSED(item);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        pressPosition = QPointF(me->localPos().toPoint());
        deciding = true;
        tracking = true;
        openingSeen = false;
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
    const double dx = p.x() - pressPosition.x();
    const double dy = p.y() - pressPosition.y();
    if (deciding) {
        if (std::sqrt(dx * dx + dy * dy) < DecisionDistance) {
            return false;
        }
        deciding = false;
        const double angle = std::abs(std::atan2(dy, dx) * DegreesPerRadian);
        const bool take = (drawerEdge_ == LeftEdge && angle > LeftEdgeMinAngle) ||
                          (drawerEdge_ == RightEdge && angle < RightEdgeMaxAngle);
        if (take) {
            // Returning true alone leaves the child as the grabber; the rest of the gesture must
            // come to this item, which forwards it to the drag area.
            grabMouse();
        }
        return take;
    }
    if (tracking) {
        const bool opening = (drawerEdge_ == LeftEdge && p.x() > pressPosition.x()) ||
                             (drawerEdge_ == RightEdge && p.x() < pressPosition.x());
        if (opening) {
            openingSeen = true;
        } else if (openingSeen) {
            tracking = false;
            openingSeen = false;
            deciding = true;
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
    QQuickItem* target = targetMouseArea_;
    if (target == nullptr) {
        return;
    }
    // The event is in the coordinates of the item it was meant for (a child, or this item once
    // it holds the grab); the target gets it in its own.
    const QPointF local = target->mapFromScene(e->windowPos());
    QMouseEvent mapped(e->type(), local, e->windowPos(), e->screenPos(), e->button(), e->buttons(),
                       e->modifiers(), e->source());
    mapped.setTimestamp(e->timestamp());
    mapped.setAccepted(false);
    QCoreApplication::sendEvent(target, &mapped);
}
