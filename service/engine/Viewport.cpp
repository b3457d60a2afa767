/*
 * Paints the scene with native GL calls inside a Qt Quick item and decides when another frame is
 * due. In on-demand mode markDirty lets one request through until paint clears the pending flag;
 * otherwise each paint requests the next. Blended renderables are sorted lazily: changes only
 * raise a flag, which is checked before the list is read or drawn. Textures to delete become
 * render jobs of the window, or wait in a list until a window arrives or the viewport is
 * destroyed.
 */
#include "engine/Viewport.h"

#include "engine/AbstractCamera.h"
#include "engine/DeleteTextureTask.h"
#include "engine/IRenderable.h"
#include "engine/TransformChange.h"

#include <QDebug>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace OndrixQt3DEngine {

namespace {

int roundUpToEven(int value) {
    return value % 2 ? value + 1 : value;
}

} // namespace

Viewport::Viewport(QQuickItem* parent) : QQuickPaintedItem(parent) {
    connect(this, &QQuickItem::windowChanged, this, &Viewport::windowChangedSlot);
    setRenderTarget(QQuickPaintedItem::InvertedYFramebufferObject);
    setAntialiasing(true);
    setOpaquePainting(false);
    setMipmap(true);
    // Without this, Qt Quick would not call childMouseEventFilter and no press on a child would be
    // recorded.
    setFiltersChildMouseEvents(true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setFlag(QQuickItem::ItemAcceptsInputMethod);
}

Viewport::~Viewport() {
    // QQuickItem's destructor, which runs after this one, still signals the window change; the
    // slot must not reach the members destroyed here.
    disconnect(this, nullptr, this, nullptr);
    // Only the pointers are dropped; the lists do not own the renderables.
    m_renderables.clear();
    m_blendedRenderables.clear();
    m_pickingRenderables.clear();
    destroyPendingTextures();
}

void Viewport::componentComplete() {
    connect(this, &QQuickItem::widthChanged, this, &Viewport::viewportSizeChanged, Qt::QueuedConnection);
    connect(this, &QQuickItem::heightChanged, this, &Viewport::viewportSizeChanged, Qt::QueuedConnection);
    QQuickPaintedItem::componentComplete();
    // Everything registered directly with the viewport computes its world values anew.
    notifyObservers(AllChanged);
}

void Viewport::setRenderOnDemand(bool renderOnDemand) {
    if (renderOnDemand == m_renderOnDemand)
        return;
    m_renderOnDemand = renderOnDemand;
    emit renderOnDemandChanged();
}

void Viewport::setClearColor(const QColor& clearColor) {
    if (clearColor == m_clearColor)
        return;
    m_clearColor = clearColor;
    emit clearColorChanged();
    requestRepaint();
}

AbstractCamera* Viewport::camera() const {
    return m_camera;
}

void Viewport::setCamera(AbstractCamera* camera) {
    if (camera == m_camera)
        return;
    // The member is a QPointer, so destroying the camera sets it to null without cameraChanged
    // being emitted.
    m_camera = camera;
    emit cameraChanged();
    requestRepaint();
}

void Viewport::addRenderable(IRenderable* renderable) {
    if (renderable)
        m_renderables.append(renderable);
}

void Viewport::addBlendedRenderable(IRenderable* renderable) {
    if (!renderable)
        return;
    m_blendedRenderables.append(renderable);
    m_blendedUnsorted = true;
}

void Viewport::addPickingRenderable(PickingMeshRenderer* renderable) {
    if (renderable)
        m_pickingRenderables.append(renderable);
}

void Viewport::removeRenderable(IRenderable* renderable) {
    // One entry goes per call: a renderable added twice stays listed once.
    if (renderable)
        m_renderables.removeOne(renderable);
}

void Viewport::removeBlendedRenderable(IRenderable* renderable) {
    // Taking an entry out cannot disturb the order of the rest, so the unsorted flag is left as it
    // is.
    if (renderable)
        m_blendedRenderables.removeOne(renderable);
}

void Viewport::removePickingRenderable(PickingMeshRenderer* renderable) {
    if (renderable)
        m_pickingRenderables.removeOne(renderable);
}

void Viewport::sortBlendedRenderables() {
    // A total key, so that the sort is well defined whatever the transforms hold: without a
    // transform first, then ascending z, NaN last. Each transform is read once.
    struct Keyed {
        int group;
        float z;
        IRenderable* renderable;
    };
    QVector<Keyed> keyed;
    keyed.reserve(m_blendedRenderables.size());
    for (IRenderable* renderable : std::as_const(m_blendedRenderables)) {
        AbstractTransform* transform = renderable->transform();
        if (!transform) {
            keyed.append({0, 0.0f, renderable});
            continue;
        }
        const float z = transform->position().z();
        // NaN compares false with everything, which would break the strict ordering std::sort
        // requires, so it becomes group 2 with z 0. For example, z values 3, NaN and -1 plus a
        // renderable without a transform end up as: no transform, -1, 3, NaN.
        keyed.append({std::isnan(z) ? 2 : 1, std::isnan(z) ? 0.0f : z, renderable});
    }
    const auto before = [](const Keyed& a, const Keyed& b) {
        return a.group != b.group ? a.group < b.group : a.z < b.z;
    };
    // Lowered before the early return, so a list found in order is not checked again until
    // something changes.
    m_blendedUnsorted = false;
    // This linear check also keeps entries with equal z where they are when nothing is out of
    // order; std::sort is not stable and could swap them.
    if (std::is_sorted(keyed.begin(), keyed.end(), before))
        return;
    std::sort(keyed.begin(), keyed.end(), before);
    for (int i = 0; i < keyed.size(); ++i)
        m_blendedRenderables[i] = keyed[i].renderable;
    ++m_blendedSorts;
}

const QVector<IRenderable*>& Viewport::blendedRenderables() {
    if (m_blendedUnsorted)
        sortBlendedRenderables();
    return m_blendedRenderables;
}

void Viewport::markDirty() {
    // Continuous mode needs no request, since paint makes the next one itself. On demand, three
    // calls before the next paint give one repaint, because the first sets the flag that stops the
    // others.
    if (!m_renderOnDemand || m_repaintPending)
        return;
    m_repaintPending = true;
    requestRepaint();
}

void Viewport::requestRepaint() {
    ++m_repaintRequests;
    update();
}

void Viewport::renderRenderables() {
    // Read once, so all renderables of a frame get the same camera; a null camera is passed on as
    // it is.
    AbstractCamera* camera = m_camera;
    m_drawsInFrame = 0;
    for (auto it = m_renderables.crbegin(); it != m_renderables.crend(); ++it) {
        if (*it)
            (*it)->render(camera);
    }
    // The blended pass comes after the plain one so that blending mixes with the colours already
    // drawn. Its list is ascending in z, hence the walk from the back.
    if (m_blendedUnsorted)
        sortBlendedRenderables();
    for (auto it = m_blendedRenderables.crbegin(); it != m_blendedRenderables.crend(); ++it) {
        if (*it)
            (*it)->render(camera);
    }
    // Published only after both passes, so a reader on another thread gets the total of a finished
    // frame, not a partial count.
    m_drawsInLastFrame = m_drawsInFrame;
    ++m_paintedFrames;
}

void Viewport::paint(QPainter* painter) {
    // Antialiasing stands for the high-quality hint, which Qt 5.15 ignores.
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect area = painter->viewport();
    // Native GL calls are allowed only between this and endNativePainting, which lets the painter
    // restore the state it relies on.
    painter->beginNativePainting();
    if (QOpenGLContext* context = QOpenGLContext::currentContext()) {
        DeleteTextureTask::destroyWaiting();
        QOpenGLFunctions* gl = context->functions();
        gl->glViewport(area.x(), area.y(), roundUpToEven(area.width()), roundUpToEven(area.height()));
        gl->glEnable(GL_DEPTH_TEST);
        gl->glClearDepthf(1.0f);
        // Less-or-equal lets a fragment at exactly the cleared depth of 1.0 pass, and lets a later
        // draw cover an earlier one at equal depth.
        gl->glDepthFunc(GL_LEQUAL);
        gl->glFrontFace(GL_CW);
        // The invalid default colour reads as opaque black.
        gl->glClearColor(float(m_clearColor.redF()), float(m_clearColor.greenF()),
                         float(m_clearColor.blueF()), float(m_clearColor.alphaF()));
        // A material may have left depth writes off; the depth buffer must still be cleared.
        gl->glDepthMask(GL_TRUE);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        renderRenderables();
        // Switched off again so that neither depth testing nor culling set by a renderable affects
        // what is drawn next in this context.
        gl->glDisable(GL_DEPTH_TEST);
        gl->glDisable(GL_CULL_FACE);
    }
    painter->endNativePainting();
    // From here markDirty can request a frame again.
    m_repaintPending = false;
    if (!m_renderOnDemand)
        requestRepaint();
}

bool Viewport::childMouseEventFilter(QQuickItem*, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        // Flips y to count from the bottom: with a height of 100, y 0 becomes 99 and y 99 becomes
        // 0.
        m_pressPosition = QPoint(press->pos().x(), int(height()) - 1 - press->pos().y());
        requestRepaint();
        m_pressSeen = true;
        // A copy is kept because the event belongs to Qt's delivery and must not be used after it.
        m_lastPress = std::make_unique<QMouseEvent>(press->type(), press->localPos(), press->button(),
                                                    press->buttons(), press->modifiers());
    }
    // The event goes on to the child unchanged.
    return false;
}

void Viewport::windowChangedSlot(QQuickWindow* window) {
    m_window = window;
    if (!window)
        return;
    // The list is emptied before scheduling, so each waiting texture is scheduled once even if the
    // window changes again. Losing the window returns earlier and keeps them waiting.
    const QVector<QOpenGLTexture*> pending = std::exchange(m_pendingTextures, {});
    for (QOpenGLTexture* texture : pending)
        scheduleDeletion(texture);
}

void Viewport::deleteTexture(QOpenGLTexture* texture) {
    // Nothing is queued for a texture that handOver refuses.
    if (!texture || !DeleteTextureTask::handOver(texture))
        return;
    if (m_window)
        scheduleDeletion(texture);
    else
        m_pendingTextures.append(texture);
}

void Viewport::scheduleDeletion(QOpenGLTexture* texture) {
    // Needs a window: both callers check for one first. The window takes over the task and deletes
    // it after running it.
    m_window->scheduleRenderJob(new DeleteTextureTask(texture), QQuickWindow::AfterRenderingStage);
    // An on-demand viewport with nothing else changing must still render a frame to run it.
    m_window->update();
}

void Viewport::destroyPendingTextures() {
    DeleteTextureTask::destroyLater(std::exchange(m_pendingTextures, {}));
}

} // namespace OndrixQt3DEngine
