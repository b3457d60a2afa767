#pragma once

#include "engine/LPRSTransform.h"

namespace OndrixQt3DEngine {

// Local position and scale; the rotation turns the local +z axis towards `targetPosition`, with
// the turned y axis kept in the vertical plane through the view direction.
class LookAtTransform : public LPRSTransform {
    Q_OBJECT
    Q_INTERFACES(OndrixQt3DEngine::AbstractTransform)
    Q_PROPERTY(QQuaternion localRotation READ localRotation NOTIFY localRotationChanged)
    Q_PROPERTY(
        QVector3D targetPosition READ targetPosition WRITE setTargetPosition NOTIFY targetPositionChanged)
    // Only stored and reported: the look rotation always uses the fixed up axis (0, 1, 0).
    Q_PROPERTY(QVector3D localUp READ localUp WRITE setLocalUp NOTIFY localUpChanged)

public:
    explicit LookAtTransform(QObject* parent = nullptr);

    QVector3D position() override;
    // The last look rotation, as it stands: a parent move shows once the position is read.
    QQuaternion rotation() override;
    void updateWorld() override;

    void setLocalPosition(const QVector3D& localPosition) override;
    void setLocalScale(float localScale) override;
    QVector3D targetPosition() const { return m_targetPosition; }
    void setTargetPosition(const QVector3D& targetPosition);
    QVector3D localUp() const { return m_localUp; }
    void setLocalUp(const QVector3D& localUp);

signals:
    void localUpChanged();
    void targetPositionChanged();

private:
    void updateLookRotation();

    QVector3D m_targetPosition;
    QVector3D m_localUp{0.0f, 1.0f, 0.0f};
};

} // namespace OndrixQt3DEngine
