#include "engine/PerspectiveCamera.h"

#include "engine/AbstractTransform.h"
#include "engine/Viewport.h"

#include <cmath>

namespace OndrixQt3DEngine {

PerspectiveCamera::PerspectiveCamera(QObject* parent) : AbstractCamera(parent) {}

QMatrix4x4 PerspectiveCamera::projectionMatrix() {
    if (!m_projectionDirty)
        return m_projectionMatrix;
    // Without a viewport the mark is cleared at the first read: the projection then stays as it
    // is until the size or a parameter changes.
    if (!m_viewport) {
        m_projectionDirty = false;
        return m_projectionMatrix;
    }
    float width = 0.0f;
    float height = 0.0f;
    // A zero size, or far equal to near, keeps the previous projection and its mark.
    if (!viewportSize(width, height) || m_farPlane == m_nearPlane)
        return m_projectionMatrix;
    const float t = std::tan(m_fieldOfView * 3.1415927f / 180.0f * 0.5f);
    const float f = 1.0f / t;
    const float aspect = float(double(m_viewport->width()) / double(m_viewport->height()));
    const float depth = m_farPlane - m_nearPlane;
    storeProjection(QMatrix4x4(f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, m_farPlane / depth,
                               -(m_farPlane * m_nearPlane) / depth, 0, 0, 1, 0));
    return m_projectionMatrix;
}

float PerspectiveCamera::zDistance(float z) {
    if (!m_transform)
        return 0.0f;
    return std::fabs(m_transform->position().z() - z);
}

QVector3D PerspectiveCamera::pixelToWorld(float mouseX, float mouseY) {
    float width = 0.0f;
    float height = 0.0f;
    if (!viewportSize(width, height))
        return QVector3D();
    const QVector4D device(2.0f * mouseX / width - 1.0f, 1.0f - 2.0f * mouseY / height, 1.0f, 1.0f);
    const QVector4D world = (m_projectionMatrix * m_viewMatrix).inverted() * device;
    if (world.w() == 0.0f || !std::isfinite(world.w()))
        return QVector3D();
    return world.toVector3D() / world.w();
}

void PerspectiveCamera::setFarPlane(float farPlane) {
    if (farPlane == m_farPlane)
        return;
    m_farPlane = farPlane;
    // Signalled first: a handler that reads the projection still gets the previous one.
    emit farPlaneChanged();
    markProjection();
}

void PerspectiveCamera::setNearPlane(float nearPlane) {
    if (nearPlane == m_nearPlane)
        return;
    m_nearPlane = nearPlane;
    emit nearPlaneChanged();
    markProjection();
}

void PerspectiveCamera::setFieldOfView(float fieldOfView) {
    if (fieldOfView == m_fieldOfView)
        return;
    m_fieldOfView = fieldOfView;
    emit filedOfViewChanged();
    markProjection();
}

} // namespace OndrixQt3DEngine
