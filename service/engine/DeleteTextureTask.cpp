#include "engine/DeleteTextureTask.h"

#include "shell/Logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHash>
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

// What the hand-over knows of each texture. A texture keeps a pointer to the context it was made
// in; once that context is destroyed the texture object must not be destroyed or deleted (both
// reach it), so a texture whose context went is only forgotten and its GL name deleted on its own.
struct Registry {
    QMutex mutex;
    // Handed over and not yet deleted; an entry leaves when its texture is deleted, so a new
    // texture at a reused address is not mistaken for the old one.
    QSet<QOpenGLTexture*> handed;
    // Where noted textures were made, for as long as that context lives.
    QHash<QOpenGLTexture*, QOpenGLContext*> madeIn;
    QSet<QOpenGLContext*> watched;
    // Textures whose context went; true when their GL name lives on in the global share group.
    QHash<QOpenGLTexture*, bool> orphaned;
};

Registry& registry() {
    static auto* set = new Registry(); // never destroyed: tasks may run during exit
    return *set;
}

std::atomic<int> deleted{0};
std::atomic<int> contextsMade{0};

// Splits `textures` into those `current` may destroy and those it leaves. A texture goes through
// the context it was made in while that context lives: through another window's context, that
// window's render thread would delete it while the maker's render thread may still draw a frame
// with it. Textures of no known context, and those whose context went, may go anywhere in the
// group.
QVector<QOpenGLTexture*> takeDestroyableIn(QVector<QOpenGLTexture*>& textures, QOpenGLContext* current) {
    QVector<QOpenGLTexture*> mine;
    QVector<QOpenGLTexture*> left;
    Registry& set = registry();
    QMutexLocker lock(&set.mutex);
    for (QOpenGLTexture* texture : textures) {
        if (set.madeIn.value(texture, current) == current)
            mine.append(texture);
        else
            left.append(texture);
    }
    textures.swap(left);
    return mine;
}

} // namespace

DeleteTextureTask::DeleteTextureTask(QOpenGLTexture* texture) : m_texture(texture) {}

void DeleteTextureTask::run() {
    // The viewport's window may not be the one the texture was made in.
    if (m_texture)
        destroyLater({m_texture});
    m_texture = nullptr;
    destroyWaiting();
}

bool DeleteTextureTask::handOver(QOpenGLTexture* texture) {
    bool nameLives = false;
    {
        Registry& set = registry();
        QMutexLocker lock(&set.mutex);
        if (set.handed.contains(texture))
            return false;
        set.handed.insert(texture);
        // Its context went while its owner was letting go of it: the name is deleted from here.
        const auto orphan = set.orphaned.constFind(texture);
        if (orphan == set.orphaned.cend())
            return true;
        nameLives = orphan.value();
    }
    if (nameLives)
        deleteNameLater(texture->textureId());
    return true;
}

void DeleteTextureTask::destroyNow(QOpenGLTexture* texture) {
    bool orphan = false;
    {
        Registry& set = registry();
        QMutexLocker lock(&set.mutex);
        orphan = set.orphaned.contains(texture);
    }
    // An orphan's name went to the waiting names when its context went; the object is left.
    if (!orphan) {
        texture->destroy();
        delete texture;
    }
    ++deleted;
    Registry& set = registry();
    QMutexLocker lock(&set.mutex);
    set.handed.remove(texture);
    set.madeIn.remove(texture);
    set.orphaned.remove(texture);
}

void DeleteTextureTask::noteMadeIn(QOpenGLTexture* texture, QOpenGLContext* context) {
    Registry& set = registry();
    QMutexLocker lock(&set.mutex);
    set.orphaned.remove(texture);
    set.madeIn.insert(texture, context);
    if (set.watched.contains(context))
        return;
    set.watched.insert(context);
    // Direct: the context emits on the thread that destroys it, while it still exists.
    QObject::connect(
        context, &QOpenGLContext::aboutToBeDestroyed, context, [context] { contextGoing(context); },
        Qt::DirectConnection);
}

void DeleteTextureTask::forget(QOpenGLTexture* texture) {
    Registry& set = registry();
    QMutexLocker lock(&set.mutex);
    set.madeIn.remove(texture);
    set.orphaned.remove(texture);
}

bool DeleteTextureTask::neverMade(QOpenGLTexture* texture) {
    if (texture->isCreated())
        return false;
    Registry& set = registry();
    QMutexLocker lock(&set.mutex);
    return !set.madeIn.contains(texture) && !set.orphaned.contains(texture);
}

void DeleteTextureTask::contextGoing(QOpenGLContext* context) {
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    const bool nameLives = shared && shared != context && QOpenGLContext::areSharing(shared, context);
    QVector<GLuint> names;
    {
        Registry& set = registry();
        QMutexLocker lock(&set.mutex);
        set.watched.remove(context);
        for (auto it = set.madeIn.begin(); it != set.madeIn.end();) {
            if (it.value() != context) {
                ++it;
                continue;
            }
            QOpenGLTexture* texture = it.key();
            set.orphaned.insert(texture, nameLives);
            // A texture still owned is its owner's to mend; one handed over is mended here.
            if (nameLives && set.handed.contains(texture) && texture->textureId() != 0)
                names.append(texture->textureId());
            it = set.madeIn.erase(it);
        }
    }
    for (GLuint name : names)
        deleteNameLater(name);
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
    // No window is left, so no render thread draws with what waits: anything of the group goes.
    DeleteTextureTask::destroyWaitingFrom(nullptr);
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

// Windows with a render job asked for and not yet run or dropped; a window is asked again only
// once its job is done. Each window is asked: a texture waits for the window it was made in.
struct JobsOut {
    QMutex mutex;
    QSet<QQuickWindow*> windows;
};

JobsOut& jobsOut() {
    static auto* out = new JobsOut(); // never destroyed: render threads may drop jobs during exit
    return *out;
}

class DestroyWaitingJob : public QRunnable {
public:
    explicit DestroyWaitingJob(QQuickWindow* window) : m_window(window) {
        JobsOut& out = jobsOut();
        QMutexLocker lock(&out.mutex);
        out.windows.insert(window);
    }
    // A threaded render loop drops the job unrun when the window has no render thread; the next
    // request then asks again.
    ~DestroyWaitingJob() override {
        JobsOut& out = jobsOut();
        QMutexLocker lock(&out.mutex);
        out.windows.remove(m_window);
    }
    void run() override { DeleteTextureTask::destroyWaiting(); }

private:
    QQuickWindow* m_window;
};

bool jobIsOut(QQuickWindow* window) {
    JobsOut& out = jobsOut();
    QMutexLocker lock(&out.mutex);
    return out.windows.contains(window);
}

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
            qCWarning(OndrixService::lcEngine) << "No OpenGL context to delete textures with; they are left";
        return;
    }
    for (QQuickWindow* window : windows) {
        if (jobIsOut(window))
            continue;
        window->scheduleRenderJob(new DestroyWaitingJob(window), QQuickWindow::NoStage);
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
    QVector<QOpenGLTexture*> left = textures;
    if (groupIsCurrent()) {
        for (QOpenGLTexture* texture : takeDestroyableIn(left, QOpenGLContext::currentContext()))
            destroyNow(texture);
        if (left.isEmpty())
            return;
    }
    // A texture never made on the GPU (a scene that was never drawn) needs no context.
    QVector<QOpenGLTexture*> made;
    for (QOpenGLTexture* texture : left) {
        if (neverMade(texture))
            destroyNow(texture);
        else
            made.append(texture);
    }
    if (made.isEmpty())
        return;
    {
        Waiting& list = waiting();
        QMutexLocker lock(&list.mutex);
        list.textures += made;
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
    deleteNameLater(name);
}

void DeleteTextureTask::deleteNameLater(unsigned int name) {
    if (name == 0)
        return;
    {
        Waiting& list = waiting();
        QMutexLocker lock(&list.mutex);
        list.names.append(GLuint(name));
    }
    askForDeletionOnGuiThread();
}

void DeleteTextureTask::destroyWaiting() {
    if (groupIsCurrent())
        destroyWaitingFrom(QOpenGLContext::currentContext());
}

void DeleteTextureTask::destroyWaitingFrom(QOpenGLContext* onlyMadeIn) {
    QVector<QOpenGLTexture*> textures;
    QVector<GLuint> names;
    {
        Waiting& list = waiting();
        QMutexLocker lock(&list.mutex);
        textures.swap(list.textures);
        names.swap(list.names);
    }
    const QVector<QOpenGLTexture*> mine = onlyMadeIn ? takeDestroyableIn(textures, onlyMadeIn) : textures;
    if (onlyMadeIn && !textures.isEmpty()) {
        // Another window's: they wait for its frames (it was asked along with this one).
        Waiting& list = waiting();
        QMutexLocker lock(&list.mutex);
        list.textures += textures;
    }
    for (QOpenGLTexture* texture : mine)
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
