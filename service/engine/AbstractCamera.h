#pragma once

#include "engine/Container.h"
#include "engine/ViewportInvalidater.h"

#include <QMatrix4x4>
#include <QQmlParserStatus>
#include <QVector3D>

namespace OndrixQt3DEngine {

// Turns world coordinates into the viewport's clip space and back. Both matrices are cached: a
// size or parameter change marks the projection, a change of the camera's transform the view,
// and the next read rebuilds what is marked.
class AbstractCamera : public Container, public ViewportInvalidater, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // A written matrix lasts until the next recomputation overwrites it. The change signals come
    // when a matrix is marked for rebuilding (the next read differs), not from the lazy rebuild.
    Q_PROPERTY(QMatrix4x4 viewMatrix READ viewMatrix WRITE setViewMatrix NOTIFY viewMatrixChanged)
    Q_PROPERTY(QMatrix4x4 projectionMatrix READ projectionMatrix WRITE setProjectionMatrix NOTIFY
                   projectionMatrixChanged)

public:
    explicit AbstractCamera(QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;
    void onTransformChanged(uint32_t flags) override;

    virtual QMatrix4x4 projectionMatrix() = 0;
    // The inverse of the camera transform's world matrix; the identity without a transform.
    virtual QMatrix4x4 viewMatrix();
    // Distance along z from the camera to `z` (0 for the orthographic camera).
    virtual float zDistance(float z) = 0;

    void setViewMatrix(const QMatrix4x4& viewMatrix);
    void setProjectionMatrix(const QMatrix4x4& projectionMatrix);
    bool projectionDirty() const { return m_projectionDirty; }

signals:
    void viewMatrixChanged();
    void projectionMatrixChanged();

public slots:
    // Item pixels (origin top-left, y down) to a world point, and back. A camera without a
    // viewport, or with one of zero size, answers (0, 0, 0).
    virtual QVector3D pixelToWorld(float mouseX, float mouseY) = 0;
    virtual QVector3D worldToPixel(const QVector3D& position) = 0;

private slots:
    // (Spelled so.) The viewport's size changed: rebuild the projection at the next read.
    void norifyUpdateProjection();
    void viewportDestroyed();

protected:
    // The viewport's size as floats; false when there is no viewport or it has no area.
    bool viewportSize(float& width, float& height) const;
    // Stores a freshly computed projection unless it holds an infinite or NaN value (a degenerate
    // size or parameter); then the previous one stays and the projection stays marked.
    void storeProjection(const QMatrix4x4& projection);
    // A size or parameter changed: the projection is rebuilt at the next read.
    void markProjection();

    QMatrix4x4 m_projectionMatrix;
    QMatrix4x4 m_viewMatrix;
    bool m_projectionDirty = true;
};

} // namespace OndrixQt3DEngine
