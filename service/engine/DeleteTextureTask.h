#pragma once

#include <QRunnable>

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
    // How many textures were deleted in this process (a test hook).
    static int deletedCount();

private:
    QOpenGLTexture* m_texture;
};

} // namespace OndrixQt3DEngine
