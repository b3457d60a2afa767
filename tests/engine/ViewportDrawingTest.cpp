// The viewport in a real window: the GL viewport it sets, where the orthographic camera puts a
// renderable, repainting on demand after a resize, and textures handed over for deletion.

#include "GlTestSupport.h"
#include "support/EngineTestSupport.h"

#include "engine/AbstractCamera.h"
#include "engine/DeleteTextureTask.h"
#include "engine/Mesh.h"
#include "engine/Viewport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>

#include <array>

using namespace EngineTest;
using OndrixQt3DEngine::AbstractCamera;
using OndrixQt3DEngine::BasicMeshConstructor;
using OndrixQt3DEngine::DeleteTextureTask;
using OndrixQt3DEngine::Mesh;
using OndrixQt3DEngine::Viewport;

namespace {

const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\nimport EngineTest 1.0\n";
const QColor kYellow(255, 255, 0);
const QColor kBlack(0, 0, 0);

// A square of side 2 * half around the origin in the plane z = 0, positions only.
class Square : public BasicMeshConstructor {
public:
    explicit Square(float half) {
        m_primitiveMode = 5; // GL_TRIANGLE_STRIP
        m_positions << QVector3D(-half, half, 0) << QVector3D(half, half, 0) << QVector3D(-half, -half, 0)
                    << QVector3D(half, -half, 0);
    }
};

// One viewport filling the window, an orthographic camera at the origin, and a renderable whose
// transform sits at `position`.
QByteArray scene(const QVector3D& position) {
    return kImports +
           "Item { anchors.fill: parent\n"
           "  Viewport { objectName: 'v'; width: parent.width; height: parent.height\n"
           "    renderOnDemand: true; camera: cam\n"
           "    Transform { OrtogonalCamera { id: cam } }\n"
           "    Transform { localPosition: Qt.vector3d(" +
           QByteArray::number(position.x()) + ", " + QByteArray::number(position.y()) + ", " +
           QByteArray::number(position.z()) + "); TestRenderable { objectName: 'r' } } } }";
}

class EngineViewportDrawing : public ::testing::Test {
protected:
    // Makes the renderable draw `mesh` in yellow with the camera's matrices and its transform.
    void drawSquare(TestRenderable* renderable, Mesh* mesh) {
        renderable->drawing = [this, renderable, mesh](AbstractCamera* camera) {
            if (!camera)
                return;
            QMatrix4x4 world;
            if (renderable->transform())
                world = renderable->transform()->worldMatrix();
            QOpenGLShaderProgram& program =
                m_program.bind(camera->projectionMatrix() * camera->viewMatrix() * world);
            QOpenGLContext::currentContext()->functions()->glVertexAttrib4f(TestColorProgram::colorLocation,
                                                                            1, 1, 0, 1);
            mesh->draw(&program);
            program.release();
        };
    }
    // Runs `code` in the next frame of `viewport`.
    void inNextFrame(GlQmlWindow& window, TestRenderable* renderable,
                     std::function<void(QOpenGLFunctions&)> code) {
        renderable->drawing = [code](AbstractCamera*) {
            code(*QOpenGLContext::currentContext()->functions());
        };
        const int before = renderable->renders;
        renderable->viewport()->markDirty();
        window.grab();
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return renderable->renders > before; }))
            << "no frame was painted";
        renderable->drawing = nullptr;
    }

    TestColorProgram m_program;
};

TEST_F(EngineViewportDrawing, GlViewportRoundsUpToEvenSizes) {
    const struct {
        QSize size;
        std::array<GLint, 4> expected;
    } cases[] = {
        {{641, 479}, {0, 0, 642, 480}},
        {{640, 480}, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        GlQmlWindow window(scene(QVector3D()), c.size);
        auto* renderable = window.find<TestRenderable>("r");
        std::array<GLint, 4> viewport{};
        inNextFrame(window, renderable,
                    [&](QOpenGLFunctions& gl) { gl.glGetIntegerv(GL_VIEWPORT, viewport.data()); });
        EXPECT_EQ(viewport, c.expected) << c.size.width() << " x " << c.size.height();
    }
}

TEST_F(EngineViewportDrawing, TheOrthographicCameraPlacesTheRenderable) {
    GlQmlWindow window(scene(QVector3D(40, 20, 10)), QSize(160, 120));
    Mesh square;
    square.setConstructor(new Square(10));
    drawSquare(window.find<TestRenderable>("r"), &square);
    window.find<Viewport>("v")->markDirty();
    QImage image = window.grab();
    saveScreenshot(image, QStringLiteral("viewport-orthographic-placement"));
    // One world unit per pixel, y up, the camera at the centre (80, 60).
    EXPECT_TRUE(pixelIs(image, 120, 40, kYellow));
    EXPECT_TRUE(pixelIs(image, 114, 34, kYellow));
    EXPECT_TRUE(pixelIs(image, 126, 46, kYellow));
    EXPECT_TRUE(pixelIs(image, 120, 56, kBlack));
    EXPECT_TRUE(pixelIs(image, 100, 40, kBlack));

    // On demand, a resize repaints with the new projection: the square follows the new centre.
    auto* viewport = window.find<Viewport>("v");
    viewport->setWidth(100);
    ASSERT_TRUE(eventuallyProcessingEvents([&] {
        image = window.grab();
        return pixelIs(image, 90, 40, kYellow);
    }));
    saveScreenshot(image, QStringLiteral("viewport-after-resize"));
    EXPECT_TRUE(pixelIs(image, 90, 40, kYellow)); // 50 + 40
    EXPECT_TRUE(pixelIs(image, 70, 40, kBlack));
}

TEST_F(EngineViewportDrawing, NoCameraDrawsOnlyTheClearColour) {
    GlQmlWindow window(kImports + "Item { anchors.fill: parent\n"
                                  "  Viewport { objectName: 'v'; anchors.fill: parent; renderOnDemand: true\n"
                                  "    clearColor: '#336699'; TestRenderable { objectName: 'r' } } }",
                       QSize(160, 120));
    Mesh square;
    square.setConstructor(new Square(50));
    auto* renderable = window.find<TestRenderable>("r");
    drawSquare(renderable, &square);
    window.find<Viewport>("v")->markDirty();
    const QImage image = window.grab();
    EXPECT_GT(renderable->renders, 0); // called, with no camera
    EXPECT_TRUE(pixelIs(image, 80, 60, QColor(0x33, 0x66, 0x99)));
}

class EngineTextureDeletion : public EngineViewportDrawing {
protected:
    // A 2 x 2 texture made in a frame of `window`, with its GL name.
    QOpenGLTexture* makeTexture(GlQmlWindow& window, GLuint& name) {
        QOpenGLTexture* texture = nullptr;
        inNextFrame(window, window.find<TestRenderable>("r"), [&](QOpenGLFunctions&) {
            QImage image(2, 2, QImage::Format_RGBA8888);
            image.fill(Qt::red);
            texture = new QOpenGLTexture(image);
            name = texture->textureId();
            DeleteTextureTask::noteMadeIn(texture, QOpenGLContext::currentContext());
        });
        return texture;
    }
    bool isTexture(GlQmlWindow& window, GLuint name) {
        GLboolean answer = GL_TRUE;
        inNextFrame(window, window.find<TestRenderable>("r"),
                    [&](QOpenGLFunctions& gl) { answer = gl.glIsTexture(name); });
        return answer == GL_TRUE;
    }
};

TEST_F(EngineTextureDeletion, ATextureHandedOverManyTimesIsDeletedOnce) {
    GlQmlWindow window(
        kImports + "Item { anchors.fill: parent\n"
                   "  Viewport { objectName: 'v'; width: 80; height: 120; renderOnDemand: true\n"
                   "    TestRenderable { objectName: 'r' } }\n"
                   "  Viewport { objectName: 'w'; x: 80; width: 80; height: 120; renderOnDemand: true } }",
        QSize(160, 120));
    GLuint name = 0;
    QOpenGLTexture* texture = makeTexture(window, name);
    ASSERT_TRUE(texture);
    ASSERT_TRUE(isTexture(window, name));
    const int before = DeleteTextureTask::deletedCount();
    auto* first = window.find<Viewport>("v");
    auto* second = window.find<Viewport>("w");
    first->deleteTexture(texture);
    second->deleteTexture(texture);
    first->deleteTexture(texture);
    // Nothing else changes on screen: the hand-over itself asks for the frame that runs the job.
    EXPECT_TRUE(eventuallyProcessingEvents([&] { return DeleteTextureTask::deletedCount() > before; }));
    window.grab();
    window.grab();
    EXPECT_EQ(DeleteTextureTask::deletedCount(), before + 1);
    EXPECT_FALSE(isTexture(window, name));
}

TEST_F(EngineTextureDeletion, AViewportWithoutWindowDeletesLaterOrOnItsWayOut) {
    GlQmlWindow window(kImports + "Item { objectName: 'root'; anchors.fill: parent\n"
                                  "  Viewport { objectName: 'v'; anchors.fill: parent; renderOnDemand: true\n"
                                  "    TestRenderable { objectName: 'r' } } }",
                       QSize(160, 120));
    for (bool windowComes : {true, false}) {
        SCOPED_TRACE(windowComes ? "a window comes" : "the viewport goes");
        GLuint name = 0;
        QOpenGLTexture* texture = makeTexture(window, name);
        ASSERT_TRUE(texture);
        auto* loose = new Viewport();
        const int before = DeleteTextureTask::deletedCount();
        loose->deleteTexture(texture);
        window.grab();
        EXPECT_EQ(DeleteTextureTask::deletedCount(), before); // kept until it can be deleted
        if (windowComes) {
            loose->setParentItem(window.find<QQuickItem>("root"));
            EXPECT_TRUE(
                eventuallyProcessingEvents([&] { return DeleteTextureTask::deletedCount() == before + 1; }));
            delete loose;
        } else {
            // The window still draws: its next frame deletes the texture.
            delete loose;
            EXPECT_TRUE(eventuallyProcessingEvents([&] {
                window.grab();
                return DeleteTextureTask::deletedCount() == before + 1;
            }));
        }
        EXPECT_FALSE(isTexture(window, name));
    }
}

// A window that closes takes its context with it; a texture made there and not yet deleted keeps
// a pointer to that context, which its destroy() would follow. The next window's frame deletes
// the texture's GL name without reaching the context that went.
TEST_F(EngineTextureDeletion, ATextureWhoseContextWentIsDeletedWithoutIt) {
    GlQmlWindow window(kImports + "Item { anchors.fill: parent\n"
                                  "  Viewport { objectName: 'v'; anchors.fill: parent; renderOnDemand: true\n"
                                  "    TestRenderable { objectName: 'r' } } }",
                       QSize(160, 120));
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    ASSERT_TRUE(shared);
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    auto going = std::make_unique<QOpenGLContext>();
    going->setShareContext(shared);
    going->setFormat(surface.format());
    ASSERT_TRUE(going->create());
    ASSERT_TRUE(going->makeCurrent(&surface));
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    auto* texture = new QOpenGLTexture(image);
    const GLuint name = texture->textureId();
    DeleteTextureTask::noteMadeIn(texture, going.get());
    going->doneCurrent();
    ASSERT_TRUE(isTexture(window, name));

    const int before = DeleteTextureTask::deletedCount();
    ASSERT_TRUE(DeleteTextureTask::handOver(texture));
    going.reset();
    DeleteTextureTask::destroyLater({texture});
    EXPECT_TRUE(eventuallyProcessingEvents([&] {
        window.grab();
        return DeleteTextureTask::deletedCount() == before + 1;
    }));
    EXPECT_TRUE(eventuallyProcessingEvents([&] { return !isTexture(window, name); }));
}

// Windows share one group of textures. A texture is deleted through the context it was made in,
// never through another window's: that window's render thread would delete it while the maker's
// render thread may still draw a frame with it.
TEST_F(EngineTextureDeletion, ATextureIsDeletedByTheContextItWasMadeIn) {
    const QByteArray qml = kImports +
                           "Item { anchors.fill: parent\n"
                           "  Viewport { objectName: 'v'; anchors.fill: parent; renderOnDemand: true\n"
                           "    TestRenderable { objectName: 'r' } } }";
    GlQmlWindow maker(qml, QSize(160, 120));
    GlQmlWindow other(qml, QSize(160, 120));
    GLuint name = 0;
    QOpenGLTexture* texture = makeTexture(maker, name);
    ASSERT_TRUE(texture);
    const int before = DeleteTextureTask::deletedCount();
    ASSERT_TRUE(DeleteTextureTask::handOver(texture));
    QOpenGLContext* makerContext = nullptr;
    inNextFrame(maker, maker.find<TestRenderable>("r"),
                [&](QOpenGLFunctions&) { makerContext = QOpenGLContext::currentContext(); });
    int inOther = -1;
    QOpenGLContext* otherContext = nullptr;
    // Both ways a frame of another window meets a waiting texture: handed over there, and drained.
    inNextFrame(other, other.find<TestRenderable>("r"), [&](QOpenGLFunctions&) {
        otherContext = QOpenGLContext::currentContext();
        DeleteTextureTask::destroyLater({texture});
        DeleteTextureTask::destroyWaiting();
        inOther = DeleteTextureTask::deletedCount();
    });
    // The basic render loop draws every window with one context; the threaded one gives each
    // window its own.
    EXPECT_EQ(inOther, otherContext == makerContext ? before + 1 : before);
    EXPECT_TRUE(eventuallyProcessingEvents([&] {
        other.grab();
        maker.grab();
        return DeleteTextureTask::deletedCount() == before + 1;
    }));
    EXPECT_FALSE(isTexture(maker, name));
}

} // namespace
