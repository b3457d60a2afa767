/*
 * Points a node's z axis at a target given in world space and rolls it so that its y axis leans
 * towards world up. The direction starts at the node's own world position, so each recomputation
 * of the position is followed by one of the rotation, and a new target recomputes the rotation at
 * once.
 */
#include "engine/LookAtTransform.h"

#include "engine/TransformChange.h"

namespace OndrixQt3DEngine {

LookAtTransform::LookAtTransform(QObject* parent) : LPRSTransform(parent) {}

QVector3D LookAtTransform::position() {
    if (takeChange(PositionChanged)) {
        updateWorldPosition();
        updateLookRotation();
    }
    return m_worldPosition;
}

QQuaternion LookAtTransform::rotation() {
    noteRead();
    return m_worldRotation;
}

void LookAtTransform::updateWorld() {
    if (!m_transform || !m_changedFlags)
        return;
    // The parent goes first because rotation() of a look-at parent only returns what is stored,
    // and updateWorldPosition() reads it.
    m_transform->updateWorld();
    if (takeChange(PositionChanged)) {
        updateWorldPosition();
        updateLookRotation();
    }
    // The parent's rotation does not enter the look rotation.
    takeChange(RotationChanged);
    if (takeChange(ScaleChanged))
        updateWorldScale();
}

void LookAtTransform::setLocalPosition(const QVector3D& localPosition) {
    if (!storeLocal(m_localPosition, localPosition, &LPRSTransform::localPositionChanged))
        return;
    markChanged(PositionChanged);
    emit positionChanged();
    notifyObservers(PositionChanged);
}

void LookAtTransform::setLocalScale(float localScale) {
    if (!storeLocal(m_localScale, localScale, &LPRSTransform::localScaleChanged))
        return;
    markChanged(ScaleChanged);
    emit scaleChanged();
    // Children scale their local position by this node's scale, so their positions change too.
    notifyObservers(ScaleChanged | PositionChanged);
}

void LookAtTransform::setTargetPosition(const QVector3D& targetPosition) {
    if (targetPosition == m_targetPosition)
        return;
    m_targetPosition = targetPosition;
    emit targetPositionChanged();
    if (!m_completed)
        return;
    // The rotation is computed right here, so no flag is left pending and just the matrix is
    // stale.
    m_matrixDirty = true;
    updateLookRotation();
    emit rotationChanged();
    notifyObservers(RotationChanged | PositionChanged);
}

void LookAtTransform::setLocalUp(const QVector3D& localUp) {
    if (localUp == m_localUp)
        return;
    m_localUp = localUp;
    emit localUpChanged();
}

void LookAtTransform::updateLookRotation() {
    const QVector3D up(0.0f, 1.0f, 0.0f);
    const QVector3D direction = (m_targetPosition - m_worldPosition).normalized();
    const QQuaternion towardsTarget = QQuaternion::rotationTo(QVector3D(0.0f, 0.0f, 1.0f), direction);
    const QVector3D right = QVector3D::crossProduct(direction, up);
    // This is world up made perpendicular to the direction: (0.6, 0.8, 0) gives (-0.48, 0.36, 0).
    // A target straight above or below gives a zero vector.
    const QVector3D vertical = QVector3D::crossProduct(right, direction);
    const QVector3D turnedUp = towardsTarget.rotatedVector(up);
    // Both vectors are perpendicular to the direction, so the roll turns about it and the z axis
    // stays on the target.
    const QQuaternion roll = QQuaternion::rotationTo(turnedUp, vertical);
    m_localRotation = roll * towardsTarget;
    m_worldRotation = m_localRotation;
    emit localRotationChanged();
}

} // namespace OndrixQt3DEngine
