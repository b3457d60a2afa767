/*
 * Keeps a camera's view and projection matrices up to date with its transform and viewport.
 * componentComplete() connects the viewport's size signals and registers the camera with the
 * transform. After that a transform notification only records its flags, and viewMatrix() inverts
 * the world matrix at the next read; a resize marks the projection in the same lazy way.
 * Subclasses compute the projection and hand it to storeProjection().
 */
#include "engine/AbstractCamera.h"

#include "engine/AbstractTransform.h"
#include "engine/Viewport.h"

#include <cmath>

namespace OndrixQt3DEngine {

AbstractCamera::AbstractCamera(QObject* parent) : Container(parent) {}

void AbstractCamera::componentComplete() {
    attachToTransform(parent());
    if (m_viewport) {
        connect(m_viewport, &QQuickItem::widthChanged, this, &AbstractCamera::norifyUpdateProjection);
        connect(m_viewport, &QQuickItem::heightChanged, this, &AbstractCamera::norifyUpdateProjection);
        // Direct, so the pointer is cleared while the viewport is being destroyed, not at a later
        // event loop pass.
        connect(m_viewport, &QObject::destroyed, this, &AbstractCamera::viewportDestroyed,
                Qt::DirectConnection);
    }
    if (m_transform)
        m_transform->addObserver(this);
}

void AbstractCamera::onTransformChanged(uint32_t flags) {
    m_changedFlags = flags;
    invalidateViewport();
    emit viewMatrixChanged();
}

QMatrix4x4 AbstractCamera::viewMatrix() {
    if (m_transform && m_changedFlags) {
        m_viewMatrix = m_transform->worldMatrix().inverted();
        m_changedFlags = 0;
    }
    return m_viewMatrix;
}

void AbstractCamera::setViewMatrix(const QMatrix4x4& viewMatrix) {
    if (viewMatrix == m_viewMatrix)
        return;
    m_viewMatrix = viewMatrix;
    emit viewMatrixChanged();
}

void AbstractCamera::setProjectionMatrix(const QMatrix4x4& projectionMatrix) {
    if (projectionMatrix == m_projectionMatrix)
        return;
    m_projectionMatrix = projectionMatrix;
    emit projectionMatrixChanged();
}

void AbstractCamera::norifyUpdateProjection() {
    markProjection();
}

void AbstractCamera::markProjection() {
    m_projectionDirty = true;
    emit projectionMatrixChanged();
}

void AbstractCamera::viewportDestroyed() {
    m_viewport = nullptr;
}

// Without a viewport both outputs stay untouched; a 0 x 600 viewport writes 0 and 600 and still
// returns false.
bool AbstractCamera::viewportSize(float& width, float& height) const {
    if (!m_viewport)
        return false;
    width = float(m_viewport->width());
    height = float(m_viewport->height());
    return width > 0.0f && height > 0.0f;
}

void AbstractCamera::storeProjection(const QMatrix4x4& projection) {
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(projection.constData()[i]))
            return;
    }
    m_projectionMatrix = projection;
    m_projectionDirty = false;
}

} // namespace OndrixQt3DEngine
