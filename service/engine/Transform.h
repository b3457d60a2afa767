/*
 * Declares a transform whose world position and rotation are brought up to date on reading, and
 * whose updateWorld() covers scale as well; setLocalRotation is the one setter here that does not
 * override a base method, so it must be called on this type.
 */
#pragma once

#include "engine/LPRSTransform.h"

namespace OndrixQt3DEngine {

// Local position, rotation and uniform scale relative to the parent transform.
class Transform : public LPRSTransform {
    Q_OBJECT
    Q_INTERFACES(OndrixQt3DEngine::AbstractTransform)
    Q_PROPERTY(
        QQuaternion localRotation READ localRotation WRITE setLocalRotation NOTIFY localRotationChanged)

public:
    explicit Transform(QObject* parent = nullptr);

    QVector3D position() override;
    QQuaternion rotation() override;
    void updateWorld() override;

    void setLocalPosition(const QVector3D& localPosition) override;
    void setLocalRotation(const QQuaternion& localRotation);
    void setLocalScale(float localScale) override;

private:
    void updateWorldRotation();
};

} // namespace OndrixQt3DEngine
