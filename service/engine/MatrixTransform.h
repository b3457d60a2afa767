#pragma once

#include "engine/AbstractTransform.h"
#include "engine/Container.h"
#include "engine/TransformObserver.h"

#include <QQmlParserStatus>

namespace OndrixQt3DEngine {

// A full local matrix relative to the parent transform; the world position, rotation and uniform
// scale are read back from the composed world matrix.
class MatrixTransform : public Container,
                        public AbstractTransform,
                        public TransformObserver,
                        public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus OndrixQt3DEngine::AbstractTransform)
    Q_PROPERTY(QMatrix4x4 localMatrix READ localMatrix WRITE setLocalMatrix NOTIFY localMatrixChanged)
    Q_PROPERTY(QVector3D position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(QQuaternion rotation READ rotation WRITE setRotation NOTIFY rotationChanged)
    Q_PROPERTY(float scale READ scale NOTIFY scaleChanged)

public:
    explicit MatrixTransform(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    // Silent: no signal on a parent change, only the notification down the tree.
    void onTransformChanged(uint32_t flags) override;
    void updateWorld() override;
    QMatrix4x4 worldMatrix() override;
    QVector3D position() override;
    QQuaternion rotation() override;
    float scale() override;

    QMatrix4x4 localMatrix() const { return m_localMatrix; }
    void setLocalMatrix(const QMatrix4x4& localMatrix);
    void setPosition(const QVector3D& position);
    void setRotation(const QQuaternion& rotation);

signals:
    void localMatrixChanged();
    void positionChanged();
    void rotationChanged();
    void scaleChanged();

private:
    QMatrix4x4 m_localMatrix;
    bool m_completed = false;
    // Every read goes through updateWorld: whether one came before completion.
    bool m_readBeforeCompletion = false;
};

} // namespace OndrixQt3DEngine
