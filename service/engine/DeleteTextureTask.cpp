#include "engine/DeleteTextureTask.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLTexture>
#include <QSet>

#include <atomic>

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

void DeleteTextureTask::destroyOnSharedContext(const QVector<QOpenGLTexture*>& textures) {
    if (textures.isEmpty())
        return;
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    QOffscreenSurface surface;
    surface.setFormat(shared ? shared->format() : QSurfaceFormat::defaultFormat());
    surface.create();
    QOpenGLContext context;
    context.setShareContext(shared);
    context.setFormat(surface.format());
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    QSurface* previousSurface = previous ? previous->surface() : nullptr;
    if (!shared || !context.create() || !context.makeCurrent(&surface)) {
        qWarning() << "No OpenGL context to delete" << textures.size() << "textures with; they are left";
        return;
    }
    for (QOpenGLTexture* texture : textures)
        destroyNow(texture);
    context.doneCurrent();
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
}

int DeleteTextureTask::deletedCount() {
    return deleted;
}

} // namespace OndrixQt3DEngine
