#pragma once

#include "engine/AbstractCamera.h"
#include "engine/AbstractTransform.h"

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVector>

#include <atomic>
#include <memory>

class QMouseEvent;
class QOpenGLFunctions;
class QOpenGLTexture;
class QQuickWindow;

namespace OndrixQt3DEngine {

class IRenderable;
class PickingMeshRenderer;

// The QML item that shows a scene: it paints into a framebuffer object with native GL calls,
// keeps the draw lists the renderables put themselves into, draws them through its camera, and
// is the identity root transform of its scene.
class Viewport : public QQuickPaintedItem, public AbstractTransform {
    Q_OBJECT
    Q_INTERFACES(OndrixQt3DEngine::AbstractTransform)
    Q_PROPERTY(bool renderOnDemand READ renderOnDemand WRITE setRenderOnDemand NOTIFY renderOnDemandChanged)
    Q_PROPERTY(QColor clearColor READ clearColor WRITE setClearColor NOTIFY clearColorChanged)
    Q_PROPERTY(OndrixQt3DEngine::AbstractCamera* camera READ camera WRITE setCamera NOTIFY cameraChanged)

public:
    explicit Viewport(QQuickItem* parent = nullptr);
    ~Viewport() override;

    void componentComplete() override;
    void paint(QPainter* painter) override;
    // The world values never change: the viewport is the root.
    void updateWorld() override {}

    bool renderOnDemand() const { return m_renderOnDemand; }
    // The new mode takes effect at the next paint; no repaint is requested.
    void setRenderOnDemand(bool renderOnDemand);
    // Invalid by default, which clears to opaque black.
    QColor clearColor() const { return m_clearColor; }
    void setClearColor(const QColor& clearColor);
    AbstractCamera* camera() const;
    void setCamera(AbstractCamera* camera);

    // Draw lists; null is ignored. The blended list is kept in order of the world z of each
    // renderable's transform (renderables without a transform first, then ascending z, NaN
    // last). After an addition or a move it is checked when next read or drawn, and sorted
    // then only if the order no longer holds: a scene that makes or moves a thousand renderables
    // checks once per frame, and a move that keeps the order sorts nothing.
    void addRenderable(IRenderable* renderable);
    void addBlendedRenderable(IRenderable* renderable);
    void addPickingRenderable(PickingMeshRenderer* renderable);
    void removeRenderable(IRenderable* renderable);
    void removeBlendedRenderable(IRenderable* renderable);
    void removePickingRenderable(PickingMeshRenderer* renderable);
    // Puts the blended list in order now, sorting only if it is out of order.
    void sortBlendedRenderables();
    // How many times the blended list was out of order and sorted (a test and benchmark hook).
    int blendedSorts() const { return m_blendedSorts; }
    // A blended renderable's transform moved: the list is sorted again before it is next used.
    void blendedOrderChanged() { m_blendedUnsorted = true; }
    const QVector<IRenderable*>& renderables() const { return m_renderables; }
    const QVector<IRenderable*>& blendedRenderables();
    const QVector<PickingMeshRenderer*>& pickingRenderables() const { return m_pickingRenderables; }

    // Calls every listed renderable with the camera: the plain list last to first, then the
    // blended one last to first (greatest z first). Part of paint, with the context current.
    void renderRenderables();

    // A repaint of the whole item, in either mode.
    void requestRepaint();
    // How many repaints this viewport requested of Qt Quick (a test hook).
    int repaintRequests() const { return m_repaintRequests; }
    // A renderer issued a draw call in the frame being painted (render thread).
    void countDraw() { ++m_drawsInFrame; }
    // Draw calls the renderers issued in the last painted frame, and frames painted so far: a
    // renderer that has nothing to show is skipped, not drawn empty (a test and benchmark hook).
    int drawsInLastFrame() const { return m_drawsInLastFrame; }
    int paintedFrames() const { return m_paintedFrames; }
    // The last press seen on a child, y counted from the bottom; kept for a picking pass.
    QPoint pressPosition() const { return m_pressPosition; }
    bool pressSeen() const { return m_pressSeen; }

public slots:
    // On demand: one repaint per request between two frames. Continuously: nothing to do.
    void markDirty();
    // Hands a texture over for deletion on the render thread after the next frame. Without a
    // window it waits for one; a viewport destroyed first deletes it on a short-lived context.
    void deleteTexture(QOpenGLTexture* texture);

signals:
    void cameraChanged();
    void clearColorChanged();
    void renderOnDemandChanged();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;

private slots:
    // The projection follows the size through the camera, which listens itself.
    void viewportSizeChanged() {}
    void windowChangedSlot(QQuickWindow* window);

private:
    void scheduleDeletion(QOpenGLTexture* texture);
    void destroyPendingTextures();

    QPointer<QQuickWindow> m_window;
    std::unique_ptr<QMouseEvent> m_lastPress;
    bool m_pressSeen = false;
    QPoint m_pressPosition;
    QVector<IRenderable*> m_renderables;
    QVector<IRenderable*> m_blendedRenderables;
    bool m_blendedUnsorted = false;
    int m_blendedSorts = 0;
    QVector<PickingMeshRenderer*> m_pickingRenderables;
    QColor m_clearColor;
    QPointer<AbstractCamera> m_camera;
    bool m_renderOnDemand = false;
    // Cleared by paint, which runs on the render thread in the threaded render loop.
    std::atomic<bool> m_repaintPending{false};
    int m_repaintRequests = 0;
    // Counted on the render thread, read on the GUI thread.
    int m_drawsInFrame = 0;
    std::atomic<int> m_drawsInLastFrame{0};
    std::atomic<int> m_paintedFrames{0};
    // Handed over while there was no window to schedule their deletion on.
    QVector<QOpenGLTexture*> m_pendingTextures;
};

} // namespace OndrixQt3DEngine
