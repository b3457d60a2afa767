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

    // Claims `texture` for deletion; false when it was handed over already and not yet deleted.
    static bool handOver(QOpenGLTexture* texture);
    // Destroys and deletes a claimed texture now; needs a current context.
    static void destroyNow(QOpenGLTexture* texture);
    // Destroys claimed textures on a short-lived context that shares the global share context,
    // current on an offscreen surface (GUI thread): for textures no window will see again. When
    // no such context can be made they are left, with a warning.
    static void destroyOnSharedContext(const QVector<QOpenGLTexture*>& textures);
    // For a texture whose context `going` is being destroyed while no context of its share group
    // is current: the GL name outlives that context when the global share context keeps the
    // group, and is deleted soon after on the GUI thread, on a short-lived context of the group.
    // Without such a context the group, and the name with it, goes with `going`.
    static void deleteNameAfterContext(QOpenGLContext* going, unsigned int name);
    // How many textures were deleted in this process (a test hook).
    static int deletedCount();

private:
    QOpenGLTexture* m_texture;
};

} // namespace OndrixQt3DEngine
