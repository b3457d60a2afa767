/*
 * Composes the parent's world matrix with a local matrix and caches the product together with the
 * position, rotation and scale read from it. A change only sets marks and is passed on to the
 * observers; the product is computed at the next read, which also pulls the parent up to date. The
 * change flags decide whether updateWorld computes anything, and the separate dirty mark spares
 * worldMatrix the call.
 */
#include "engine/MatrixTransform.h"

#include "engine/TransformChange.h"

#include <QMatrix3x3>

#include <cmath>

namespace OndrixQt3DEngine {

MatrixTransform::MatrixTransform(QObject* parent) : Container(parent) {}

void MatrixTransform::componentComplete() {
    attachToTransform(parent());
    m_changedFlags = AllChanged;
    m_matrixDirty = true;
    m_completed = true;
    // Children complete first: one read in between composed its world values without this one.
    if (m_readBeforeCompletion)
        notifyObservers(AllChanged);
}

void MatrixTransform::onTransformChanged(uint32_t flags) {
    m_matrixDirty = true;
    // Replacing the earlier flags loses nothing as long as the new ones are not zero, because
    // updateWorld recomputes all values for any nonzero flags.
    m_changedFlags = flags;
    notifyObservers(flags);
}

void MatrixTransform::updateWorld() {
    if (!m_completed)
        m_readBeforeCompletion = true;
    // Without a parent transform the cached values stay as they are and the flags remain set.
    if (!m_transform || !m_changedFlags)
        return;
    const QMatrix4x4 world = m_transform->worldMatrix() * m_localMatrix;
    m_worldMatrix = world;
    m_worldPosition = world.column(3).toVector3D();
    // Only the first column is measured, so this fits uniform scale. A world matrix that just
    // scales by 2 has the first column (2, 0, 0) of length 2, and dividing by 2 below leaves unit
    // axes for the rotation.
    const float scale = world.column(0).toVector3D().length();
    m_worldScale = scale;
    // A collapsed first column has no direction to read a rotation from: identity, never NaN.
    if (scale > 0.0f && std::isfinite(scale)) {
        QMatrix3x3 rotation;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                rotation(row, column) = world(row, column) / scale;
        }
        m_worldRotation = QQuaternion::fromRotationMatrix(rotation);
    } else {
        m_worldRotation = QQuaternion();
    }
    m_changedFlags = 0;
}

QMatrix4x4 MatrixTransform::worldMatrix() {
    if (m_matrixDirty) {
        updateWorld();
        m_matrixDirty = false;
    }
    return m_worldMatrix;
}

QVector3D MatrixTransform::position() {
    updateWorld();
    return m_worldPosition;
}

QQuaternion MatrixTransform::rotation() {
    updateWorld();
    return m_worldRotation;
}

float MatrixTransform::scale() {
    updateWorld();
    return m_worldScale;
}

void MatrixTransform::setLocalMatrix(const QMatrix4x4& localMatrix) {
    if (localMatrix == m_localMatrix)
        return;
    m_localMatrix = localMatrix;
    emit localMatrixChanged();
    emit positionChanged();
    emit rotationChanged();
    emit scaleChanged();
    m_changedFlags = AllChanged;
    m_matrixDirty = true;
    notifyObservers(AllChanged);
}

void MatrixTransform::setPosition(const QVector3D& position) {
    if (storeWorldPosition(position))
        emit positionChanged();
}

void MatrixTransform::setRotation(const QQuaternion& rotation) {
    if (storeWorldRotation(rotation))
        emit rotationChanged();
}

} // namespace OndrixQt3DEngine
