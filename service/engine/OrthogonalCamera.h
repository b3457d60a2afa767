#pragma once

#include "engine/AbstractCamera.h"

namespace OndrixQt3DEngine {

// One view unit per item pixel: the visible area is the viewport's width by height centred on
// the camera, and view z from 0 to farPlane maps to depth 0 to 1. QML name "OrtogonalCamera".
class OrthogonalCamera : public AbstractCamera {
    Q_OBJECT
    // A write marks the projection for the next read.
    Q_PROPERTY(float farPlane READ farPlane WRITE setFarPlane NOTIFY farPlaneChanged)

public:
    explicit OrthogonalCamera(QObject* parent = nullptr);

    QMatrix4x4 projectionMatrix() override;
    float zDistance(float) override { return 0.0f; }
    QVector3D pixelToWorld(float mouseX, float mouseY) override;
    QVector3D worldToPixel(const QVector3D& position) override;

    float farPlane() const { return m_farPlane; }
    void setFarPlane(float farPlane);

signals:
    void farPlaneChanged();
    // Declared for QML pages that name them; never emitted.
    void lookAtTransformChanged();
    void scaleChanged();

private:
    float m_farPlane = 100.0f;
};

} // namespace OndrixQt3DEngine
