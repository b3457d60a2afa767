#pragma once

#include "engine/AbstractCamera.h"

namespace OndrixQt3DEngine {

// Looks along its view +z axis; depth runs from 0 at nearPlane to 1 at farPlane.
class PerspectiveCamera : public AbstractCamera {
    Q_OBJECT
    Q_PROPERTY(float farPlane READ farPlane WRITE setFarPlane NOTIFY farPlaneChanged)
    Q_PROPERTY(float nearPlane READ nearPlane WRITE setNearPlane NOTIFY nearPlaneChanged)
    // The full vertical opening angle in degrees. (The signal is spelled so.)
    Q_PROPERTY(float fieldOfView READ fieldOfView WRITE setFieldOfView NOTIFY filedOfViewChanged)

public:
    explicit PerspectiveCamera(QObject* parent = nullptr);

    QMatrix4x4 projectionMatrix() override;
    float zDistance(float z) override;
    // The world point under the pointer on the far plane.
    QVector3D pixelToWorld(float mouseX, float mouseY) override;
    // Not available for this camera: (0, 0, 0) for every point.
    QVector3D worldToPixel(const QVector3D&) override { return QVector3D(); }

    float farPlane() const { return m_farPlane; }
    void setFarPlane(float farPlane);
    float nearPlane() const { return m_nearPlane; }
    void setNearPlane(float nearPlane);
    float fieldOfView() const { return m_fieldOfView; }
    void setFieldOfView(float fieldOfView);

signals:
    void farPlaneChanged();
    void nearPlaneChanged();
    void filedOfViewChanged();

private:
    float m_farPlane = 100.0f;
    float m_nearPlane = 0.1f;
    float m_fieldOfView = 45.0f;
};

} // namespace OndrixQt3DEngine
