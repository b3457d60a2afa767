#include "engine/OrthogonalCamera.h"

namespace OndrixQt3DEngine {

OrthogonalCamera::OrthogonalCamera(QObject* parent) : AbstractCamera(parent) {}

QMatrix4x4 OrthogonalCamera::projectionMatrix() {
    float width = 0.0f;
    float height = 0.0f;
    // Without a viewport, or with a zero size or far plane, the previous projection stays and
    // stays marked, so it is built at the first read that can.
    if (m_projectionDirty && viewportSize(width, height) && m_farPlane != 0.0f) {
        storeProjection(QMatrix4x4(2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 1.0f / m_farPlane, 0,
                                   0, 0, 0, 1));
    }
    return m_projectionMatrix;
}

void OrthogonalCamera::setFarPlane(float farPlane) {
    if (farPlane == m_farPlane)
        return;
    m_farPlane = farPlane;
    emit farPlaneChanged();
    markProjection();
}

QVector3D OrthogonalCamera::pixelToWorld(float mouseX, float mouseY) {
    float width = 0.0f;
    float height = 0.0f;
    if (!viewportSize(width, height))
        return QVector3D();
    // The stored matrices as they are: after the first drawn frame they are current.
    const QVector3D device(2.0f * mouseX / width - 1.0f, 1.0f - 2.0f * mouseY / height, 0.0f);
    return (m_projectionMatrix * m_viewMatrix).inverted().map(device);
}

QVector3D OrthogonalCamera::worldToPixel(const QVector3D& position) {
    float width = 0.0f;
    float height = 0.0f;
    if (!viewportSize(width, height))
        return QVector3D();
    const QVector3D device = (m_projectionMatrix * m_viewMatrix).map(position);
    return QVector3D(width * (device.x() + 1.0f) * 0.5f, height * (device.y() - 1.0f) * -0.5f, 0.0f);
}

} // namespace OndrixQt3DEngine
