/*
 * Compares a bar's new state with the held one, stores all of it, and only then signals, so a
 * handler reading another property already sees its new value.
 */
#include "environment/RigidBarItem.h"

namespace OndrixService {

bool RigidBarItem::show(const QVector3D& bar, const QVector2D& position, int lockState) {
    const bool barMoved = bar != m_bar;
    const bool turned = bar.z() != m_bar.z();
    const bool placed = position != m_position;
    const bool relocked = lockState != m_lockState;
    m_bar = bar;
    m_position = position;
    m_lockState = lockState;
    if (barMoved) {
        emit barChanged();
    }
    if (placed) {
        emit positionChanged();
    }
    if (turned) {
        emit angleChanged();
    }
    if (relocked) {
        emit lockStateChanged();
    }
    // A turn changes bar too, so barMoved covers it.
    return barMoved || placed || relocked;
}

} // namespace OndrixService
