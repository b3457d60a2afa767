#include "engine/DeleteTextureTask.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QSet>

#include <atomic>
#include <functional>

namespace OndrixQt3DEngine {

namespace {

// Textures handed over and not yet deleted; an entry leaves when its texture is deleted, so a
// new texture at a reused address is not mistaken for the old one.
struct HandedOver {
    QMutex mutex;
    QSet<QOpenGLTexture*> textures;
};

HandedOver& handedOver() {
    static auto* set = new HandedOver(); // never destroyed: tasks may run during exit
    return *set;
}

std::atomic<int> deleted{0};

} // namespace

DeleteTextureTask::DeleteTextureTask(QOpenGLTexture* texture) : m_texture(texture) {}

void DeleteTextureTask::run() {
    if (!m_texture)
        return;
    destroyNow(m_texture);
    m_texture = nullptr;
}

bool DeleteTextureTask::handOver(QOpenGLTexture* texture) {
    HandedOver& set = handedOver();
    QMutexLocker lock(&set.mutex);
    if (set.textures.contains(texture))
        return false;
    set.textures.insert(texture);
    return true;
}

void DeleteTextureTask::destroyNow(QOpenGLTexture* texture) {
    texture->destroy();
    delete texture;
    ++deleted;
    HandedOver& set = handedOver();
    QMutexLocker lock(&set.mutex);
    set.textures.remove(texture);
}

namespace {

// Runs `work` on a short-lived context that shares the global share context, current on an
// offscreen surface (GUI thread), and makes the previous context current again. False, with
// nothing run, when no such context can be made.
bool onSharedContext(const std::function<void(QOpenGLContext&)>& work) {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    QOffscreenSurface surface;
    surface.setFormat(shared ? shared->format() : QSurfaceFormat::defaultFormat());
    surface.create();
    QOpenGLContext context;
    context.setShareContext(shared);
    context.setFormat(surface.format());
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    if (!shared || !context.create() || !context.makeCurrent(&surface))
        return false;
    work(context);
    context.doneCurrent();
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
    return true;
}

} // namespace

void DeleteTextureTask::destroyOnSharedContext(const QVector<QOpenGLTexture*>& textures) {
    if (textures.isEmpty())
        return;
    if (!onSharedContext([&](QOpenGLContext&) {
            for (QOpenGLTexture* texture : textures)
                destroyNow(texture);
        }))
        qWarning() << "No OpenGL context to delete" << textures.size() << "textures with; they are left";
}

void DeleteTextureTask::deleteNameAfterContext(QOpenGLContext* going, unsigned int name) {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (name == 0 || !going || !shared || shared == going || !QOpenGLContext::areSharing(shared, going))
        return;
    // Queued to the GUI thread: the render thread that destroys `going` may have no surface to
    // make a context current on, and the texture object that held the name must not be used
    // again (it reaches the destroyed context).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [name] {
            const GLuint texture = name;
            if (!onSharedContext(
                    [&](QOpenGLContext& context) { context.functions()->glDeleteTextures(1, &texture); }))
                qWarning() << "No OpenGL context to delete texture" << texture << "with; it is left";
        },
        Qt::QueuedConnection);
}

int DeleteTextureTask::deletedCount() {
    return deleted;
}

} // namespace OndrixQt3DEngine
