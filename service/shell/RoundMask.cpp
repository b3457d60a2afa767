/*
 * Narrows a target item's hit area to an ellipse by installing itself as the target's containment
 * mask.
 */
#include "shell/RoundMask.h"

namespace OndrixService {

RoundMask::~RoundMask() {
    if (m_target && m_target->containmentMask() == this)
        m_target->setContainmentMask(nullptr);
}

void RoundMask::setTarget(QQuickItem* target) {
    if (m_target == target)
        return;
    // Released only while it is still this one, so a mask set by others stays.
    if (m_target && m_target->containmentMask() == this)
        m_target->setContainmentMask(nullptr);
    m_target = target;
    if (m_target)
        m_target->setContainmentMask(this);
    emit targetChanged();
}

void RoundMask::setShape(QQuickItem* shape) {
    if (m_shape == shape)
        return;
    m_shape = shape;
    emit shapeChanged();
}

bool RoundMask::contains(const QPointF& point) const {
    // Also keeps the divisions below from a zero radius.
    if (!m_shape || m_shape->width() <= 0 || m_shape->height() <= 0)
        return false;
    const qreal rx = m_shape->width() / 2;
    const qreal ry = m_shape->height() / 2;
    const qreal dx = (point.x() - (m_shape->x() + rx)) / rx;
    const qreal dy = (point.y() - (m_shape->y() + ry)) / ry;
    // For a 40 x 40 shape at the origin, (2, 2) gives 0.81 + 0.81 = 1.62: outside.
    return dx * dx + dy * dy <= 1.0;
}

} // namespace OndrixService
