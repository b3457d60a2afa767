#include "environment/RigidBarItem.h"

namespace OndrixService {

bool RigidBarItem::show(const QVector3D& bar, const QVector2D& position, int lockState) {
    if (bar == m_bar && position == m_position && lockState == m_lockState) {
        return false;
    }
    m_bar = bar;
    m_position = position;
    m_lockState = lockState;
    emit changed();
    return true;
}

} // namespace OndrixService
