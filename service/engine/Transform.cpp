/*
 * Keeps world values in step with local ones by marking what changed and recomputing it when
 * needed. A setter stores the local value, marks its own bit, tells the observers and emits;
 * rotation and scale then wait for a read or updateWorld(), while position is refreshed at once.
 * When storeLocal returns false, a setter does nothing more.
 */
#include "engine/Transform.h"

#include "engine/TransformChange.h"

namespace OndrixQt3DEngine {

Transform::Transform(QObject* parent) : LPRSTransform(parent) {}

QVector3D Transform::position() {
    if (takeChange(PositionChanged))
        updateWorldPosition();
    return m_worldPosition;
}

QQuaternion Transform::rotation() {
    if (takeChange(RotationChanged))
        updateWorldRotation();
    return m_worldRotation;
}

void Transform::updateWorld() {
    if (!m_changedFlags || !m_transform)
        return;
    // The parent goes first, because the values below are built on its world values.
    m_transform->updateWorld();
    if (takeChange(PositionChanged))
        updateWorldPosition();
    if (takeChange(RotationChanged))
        updateWorldRotation();
    if (takeChange(ScaleChanged))
        updateWorldScale();
}

void Transform::updateWorldRotation() {
    // The parent's rotation acts after the local one.
    m_worldRotation = m_transform->rotation() * m_localRotation;
}

void Transform::setLocalPosition(const QVector3D& localPosition) {
    if (!storeLocal(m_localPosition, localPosition, &LPRSTransform::localPositionChanged))
        return;
    markChanged(PositionChanged);
    notifyObservers(PositionChanged);
    if (takeChange(PositionChanged))
        updateWorldPosition();
    emit positionChanged();
}

void Transform::setLocalRotation(const QQuaternion& localRotation) {
    if (!storeLocal(m_localRotation, localRotation, &LPRSTransform::localRotationChanged))
        return;
    // Only the rotation is marked here, as turning in place does not move this transform's own
    // origin.
    markChanged(RotationChanged);
    // The children turn with it, so their positions change too.
    notifyObservers(RotationChanged | PositionChanged);
    emit rotationChanged();
}

void Transform::setLocalScale(float localScale) {
    if (!storeLocal(m_localScale, localScale, &LPRSTransform::localScaleChanged))
        return;
    markChanged(ScaleChanged);
    // Children sit at offsets that scale with this transform, so they get both bits, 4 | 2 = 6.
    notifyObservers(ScaleChanged | PositionChanged);
    emit scaleChanged();
}

} // namespace OndrixQt3DEngine
