#pragma once

#include "engine/IRenderable.h"
#include "engine/ViewportInvalidater.h"

#include <QQuickItem>
#include <QVector3D>

#include <mutex>

namespace OndrixQt3DEngine {

// A visual item that follows the screen position of a 3D point, so ordinary QML items can be
// laid over the scene: each frame the viewport draws projects `position` through its camera.
// It becomes a visual child of its viewport, in the viewport's pixel coordinates.
class Anchor2D : public QQuickItem, public ViewportInvalidater, public IRenderable {
    Q_OBJECT
    Q_INTERFACES(OndrixQt3DEngine::IRenderable)
    // The point to follow, in the coordinates of the anchor's transform.
    Q_PROPERTY(QVector3D position READ position WRITE setPosition NOTIFY positionChanged)
    // Viewport pixels (x, y from the top-left) and the normalised depth; overwritten each frame.
    Q_PROPERTY(QVector3D positionProjected READ positionProjected WRITE setPositionProjected NOTIFY
                   positionProjectedChanged)
    // The projected point lies within the view volume.
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    explicit Anchor2D(QQuickItem* parent = nullptr);
    ~Anchor2D() override;

    void componentComplete() override;
    // Only asks for a frame: the projection reads the transform then.
    void onTransformChanged(uint32_t flags) override;
    // Projects on the render thread; the results are published on the GUI thread.
    void render(AbstractCamera* camera) override;
    AbstractTransform* transform() override { return m_transform; }
    Mesh* mesh() override { return nullptr; }

    QVector3D position() const { return m_position; }
    void setPosition(const QVector3D& position);
    QVector3D positionProjected() const { return m_positionProjected; }
    void setPositionProjected(const QVector3D& positionProjected) { m_positionProjected = positionProjected; }
    bool isVisible() const { return m_isVisible; }

signals:
    void positionChanged();
    void positionProjectedChanged();
    void isVisibleChanged();

private slots:
    void viewportDestroyed();
    void publishProjection();

private:
    QVector3D m_position;
    QVector3D m_positionProjected;
    bool m_isVisible = true;

    // Written by render, read by publishProjection.
    std::mutex m_projectionMutex;
    QVector3D m_normalised;
    QVector3D m_pixels;
    bool m_projectedVisible = true;
};

} // namespace OndrixQt3DEngine
