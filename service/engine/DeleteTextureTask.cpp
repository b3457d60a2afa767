#include "engine/DeleteTextureTask.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QQuickWindow>
#include <QSet>
#include <QThread>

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
std::atomic<int> contextsMade{0};

} // namespace

DeleteTextureTask::DeleteTextureTask(QOpenGLTexture* texture) : m_texture(texture) {}

void DeleteTextureTask::run() {
    if (m_texture)
        destroyNow(m_texture);
    m_texture = nullptr;
    destroyWaiting();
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

// Deletes what waits on a short-lived context that shares the global share context, current on
// an offscreen surface (GUI thread), and makes the previous context current again. False, with
// nothing deleted, when no such context can be made.
bool destroyWaitingOnSharedContext() {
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
    ++contextsMade;
    DeleteTextureTask::destroyWaiting();
    context.doneCurrent();
    if (previous && previousSurface)
        previous->makeCurrent(previousSurface);
    return true;
}

// What waits for a context of the share group: texture objects and bare GL names.
struct Waiting {
    QMutex mutex;
    QVector<QOpenGLTexture*> textures;
    QVector<GLuint> names;
};

Waiting& waiting() {
    static auto* list = new Waiting(); // never destroyed: render threads may drain it during exit
    return *list;
}

// Render jobs asked for and not yet run or dropped; a new request is made only when none is out.
std::atomic<int> jobsOut{0};

class DestroyWaitingJob : public QRunnable {
public:
    DestroyWaitingJob() { ++jobsOut; }
    // A threaded render loop drops the job unrun when the window has no render thread; the next
    // request then asks again.
    ~DestroyWaitingJob() override { --jobsOut; }
    void run() override { DeleteTextureTask::destroyWaiting(); }
};

bool groupIsCurrent() {
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current)
        return false;
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    return !shared || QOpenGLContext::areSharing(current, shared);
}

// GUI thread: has every window's render thread delete what waits at its next chance; with no
// window left there is no render thread to race, and a short-lived context does it now.
void askForDeletion() {
    QVector<QQuickWindow*> windows;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(window))
            windows.append(quick);
    }
    if (windows.isEmpty()) {
        if (!destroyWaitingOnSharedContext())
            qWarning() << "No OpenGL context to delete textures with; they are left";
        return;
    }
    if (jobsOut > 0)
        return;
    for (QQuickWindow* window : windows) {
        window->scheduleRenderJob(new DestroyWaitingJob(), QQuickWindow::NoStage);
        window->update();
    }
}

void askForDeletionOnGuiThread() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    if (QThread::currentThread() == application->thread())
        askForDeletion();
    else
        QMetaObject::invokeMethod(application, &askForDeletion, Qt::QueuedConnection);
}

} // namespace

void DeleteTextureTask::destroyLater(const QVector<QOpenGLTexture*>& textures) {
    if (textures.isEmpty())
        return;
    if (groupIsCurrent()) {
        for (QOpenGLTexture* texture : textures)
            destroyNow(texture);
        return;
    }
    {
        Waiting& list = waiting();
        QMutexLocker lock(&list.mutex);
        list.textures += textures;
    }
    askForDeletionOnGuiThread();
}

void DeleteTextureTask::deleteNameAfterContext(QOpenGLContext* going, unsigned int name) {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    if (name == 0 || !going || !shared || shared == going || !QOpenGLContext::areSharing(shared, going))
        return;
    // The render thread that destroys `going` may have no surface to make a context current on,
    // and the texture object that held the name must not be used again (it reaches the destroyed
    // context): the bare name waits.
    {
        Waiting& list = waiting();
        QMutexLocker lock(&list.mutex);
        list.names.append(GLuint(name));
    }
    askForDeletionOnGuiThread();
}

void DeleteTextureTask::destroyWaiting() {
    if (!groupIsCurrent())
        return;
    QVector<QOpenGLTexture*> textures;
    QVector<GLuint> names;
    {
        Waiting& list = waiting();
        QMutexLocker lock(&list.mutex);
        textures.swap(list.textures);
        names.swap(list.names);
    }
    for (QOpenGLTexture* texture : textures)
        destroyNow(texture);
    if (!names.isEmpty())
        QOpenGLContext::currentContext()->functions()->glDeleteTextures(GLsizei(names.size()),
                                                                        names.constData());
}

int DeleteTextureTask::deletedCount() {
    return deleted;
}

int DeleteTextureTask::guiThreadContextsMade() {
    return contextsMade;
}

} // namespace OndrixQt3DEngine
