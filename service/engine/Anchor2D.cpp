#include "engine/Anchor2D.h"

#include "engine/AbstractCamera.h"
#include "engine/AbstractTransform.h"
#include "engine/Viewport.h"

namespace OndrixQt3DEngine {

Anchor2D::Anchor2D(QQuickItem* parent) : QQuickItem(parent) {}

Anchor2D::~Anchor2D() {
    // QQuickItem's destructor still signals; nothing may reach the members destroyed here.
    disconnect(this, nullptr, this, nullptr);
    if (m_viewport)
        m_viewport->removeRenderable(this);
}

void Anchor2D::componentComplete() {
    QQuickItem::componentComplete();
    attachToTransform(parent());
    if (m_viewport) {
        // The viewport's QObject children go after ~Viewport has run: the anchor must forget it
        // at once.
        connect(m_viewport, &QObject::destroyed, this, &Anchor2D::viewportDestroyed, Qt::DirectConnection);
        setParentItem(m_viewport);
        m_viewport->addRenderable(this);
    }
    if (m_transform)
        m_transform->addObserver(this);
}

void Anchor2D::onTransformChanged(uint32_t) {
    invalidateViewport();
}

void Anchor2D::setPosition(const QVector3D& position) {
    if (position == m_position)
        return;
    m_position = position;
    emit positionChanged();
}

void Anchor2D::render(AbstractCamera* camera) {
    if (!camera || !m_transform || !m_viewport)
        return;
    const QMatrix4x4 transformation =
        camera->projectionMatrix() * camera->viewMatrix() * m_transform->worldMatrix();
    const QVector3D p = transformation.map(m_position);
    const bool visible =
        p.x() <= 1.0f && p.x() >= -1.0f && p.y() <= 1.0f && p.y() >= -1.0f && p.z() <= 1.0f && p.z() >= -1.0f;
    const float width = float(m_viewport->width());
    const float height = float(m_viewport->height());
    {
        std::lock_guard<std::mutex> lock(m_projectionMutex);
        m_normalised = p;
        m_pixels = QVector3D(width * (p.x() + 1.0f) * 0.5f, height * (1.0f - p.y()) * 0.5f, p.z());
        m_projectedVisible = visible;
    }
    // Signals reach QML handlers on the GUI thread, after the paint.
    QMetaObject::invokeMethod(this, &Anchor2D::publishProjection, Qt::QueuedConnection);
}

void Anchor2D::publishProjection() {
    QVector3D normalised;
    QVector3D pixels;
    bool visible = true;
    {
        std::lock_guard<std::mutex> lock(m_projectionMutex);
        normalised = m_normalised;
        pixels = m_pixels;
        visible = m_projectedVisible;
    }
    // Both signals every frame; while isVisibleChanged is handled the projection still holds
    // normalised device coordinates.
    m_positionProjected = normalised;
    m_isVisible = visible;
    emit isVisibleChanged();
    m_positionProjected = pixels;
    emit positionProjectedChanged();
}

void Anchor2D::viewportDestroyed() {
    m_viewport = nullptr;
}

} // namespace OndrixQt3DEngine
