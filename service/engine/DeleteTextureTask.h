#pragma once

#include <QRunnable>
#include <QVector>

class QOpenGLContext;
class QOpenGLTexture;

namespace OndrixQt3DEngine {

// Destroys and deletes one OpenGL texture on the render thread, where the context is current.
// One texture can be handed over many times (once per renderer and viewport that hold its
// material); it is deleted once, whichever hand-over comes first.
class DeleteTextureTask : public QRunnable {
public:
    explicit DeleteTextureTask(QOpenGLTexture* texture);
    void run() override;

    // Notes the context a texture was made in (current, on the thread that made it). Should that
    // context go while the texture waits for deletion, the texture object is left alone (it would
    // reach the destroyed context) and only its GL name is deleted, as deleteNameAfterContext does.
    static void noteMadeIn(QOpenGLTexture* texture, QOpenGLContext* context);
    // For an owner that deletes or leaves a noted texture itself.
    static void forget(QOpenGLTexture* texture);
    // Whether `texture` never had a GL name: neither made now nor left by a context that went.
    static bool neverMade(QOpenGLTexture* texture);
    // Claims `texture` for deletion; false when it was handed over already and not yet deleted.
    static bool handOver(QOpenGLTexture* texture);
    // Destroys and deletes a claimed texture now; needs a current context.
    static void destroyNow(QOpenGLTexture* texture);
    // Destroys claimed textures that no viewport will draw again. With the context they were made
    // in current on this thread they go now; otherwise they wait for the next frame of any
    // window (a render job, or a viewport's paint, on its render thread). Only with no window left
    // are they destroyed on a short-lived context of the group on the GUI thread: a context made
    // there while a render thread draws can crash that thread's next frame in the software driver.
    static void destroyLater(const QVector<QOpenGLTexture*>& textures);
    // For a texture whose context `going` is being destroyed while no context of its share group
    // is current: the GL name outlives that context when the global share context keeps the
    // group, and is deleted like destroyLater's textures. Without a global share context the
    // group, and the name with it, goes with `going`.
    static void deleteNameAfterContext(QOpenGLContext* going, unsigned int name);
    // Deletes what destroyLater and deleteNameAfterContext left waiting; does nothing unless a
    // context of the share group is current on this thread. A texture whose context lives waits
    // for a frame of that context: another window's render thread would race the frames that may
    // still draw with it.
    static void destroyWaiting();
    // destroyWaiting with a context of the group current: only the textures made in `onlyMadeIn`
    // (or whose context is unknown or gone), or all of them when it is null, which is sound only
    // while no render thread draws.
    static void destroyWaitingFrom(QOpenGLContext* onlyMadeIn);
    // How many textures were deleted in this process, and how many contexts were made on the GUI
    // thread to delete them (test hooks).
    static int deletedCount();
    static int guiThreadContextsMade();

private:
    static void contextGoing(QOpenGLContext* context);

    // A bare GL name of the global share group, deleted like destroyLater's textures.
    static void deleteNameLater(unsigned int name);

    QOpenGLTexture* m_texture;
};

} // namespace OndrixQt3DEngine
