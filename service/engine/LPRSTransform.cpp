/*
 * Caches a node's world position, rotation and scale and lets a parent's change only mark them
 * stale: onTransformChanged() collects flags, and a later getter or worldMatrix() recomputes what
 * they cover. The matrix has its own dirty mark because the getters clear flags one by one and may
 * leave none to show that it is stale. Marking comes before the signals and the observers, so a
 * handler that reads a value already gets the new one.
 */
#include "engine/LPRSTransform.h"

#include "engine/TransformChange.h"

namespace OndrixQt3DEngine {

LPRSTransform::LPRSTransform(QObject* parent) : Container(parent) {}

void LPRSTransform::componentComplete() {
    attachToTransform(parent());
    // Nothing is computed yet: the world values are computed on first use.
    m_changedFlags = AllChanged;
    m_matrixDirty = true;
    m_completed = true;
    if (m_readBeforeCompletion)
        notifyObservers(AllChanged);
}

void LPRSTransform::onTransformChanged(uint32_t flags) {
    m_changedFlags |= flags;
    m_matrixDirty = true;
    if (flags & PositionChanged)
        emit positionChanged();
    if (flags & RotationChanged)
        emit rotationChanged();
    if (flags & ScaleChanged)
        emit scaleChanged();
    notifyObservers(flags);
}

QMatrix4x4 LPRSTransform::worldMatrix() {
    noteRead();
    if (m_matrixDirty) {
        updateWorld();
        // Scale acts first, then rotation, then translation: with scale 2, no rotation and
        // position (1, 0, 0), the point (1, 0, 0) lands on (3, 0, 0).
        m_worldMatrix.setToIdentity();
        m_worldMatrix.translate(m_worldPosition);
        m_worldMatrix.rotate(m_worldRotation);
        m_worldMatrix.scale(m_worldScale);
        m_matrixDirty = false;
    }
    return m_worldMatrix;
}

void LPRSTransform::setPosition(const QVector3D& position) {
    if (storeWorldPosition(position))
        emit positionChanged();
}

void LPRSTransform::setRotation(const QQuaternion& rotation) {
    if (storeWorldRotation(rotation))
        emit rotationChanged();
}

void LPRSTransform::setScale(float scale) {
    if (storeWorldScale(scale))
        emit scaleChanged();
}

float LPRSTransform::scale() {
    if (takeChange(ScaleChanged))
        updateWorldScale();
    return m_worldScale;
}

void LPRSTransform::noteRead() {
    if (!m_completed)
        m_readBeforeCompletion = true;
}

bool LPRSTransform::takeChange(uint32_t bit) {
    noteRead();
    // Without a parent the bit stays pending and the getter answers the stored world value.
    if (!m_transform || !(m_changedFlags & bit))
        return false;
    m_changedFlags &= ~bit;
    return true;
}

void LPRSTransform::markChanged(uint32_t bit) {
    m_changedFlags |= bit;
    m_matrixDirty = true;
}

void LPRSTransform::updateWorldPosition() {
    AbstractTransform* parent = m_transform;
    m_worldPosition =
        parent->position() + parent->rotation().rotatedVector(parent->scale() * m_localPosition);
}

void LPRSTransform::updateWorldScale() {
    m_worldScale = m_transform->scale() * m_localScale;
}

} // namespace OndrixQt3DEngine
