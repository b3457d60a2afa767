// Cameras in a viewport with a size but no window: projections, the view from the camera's
// transform, and mapping pixels to world points and back.

#include "support/EngineTestSupport.h"

#include "engine/OrthogonalCamera.h"
#include "engine/PerspectiveCamera.h"
#include "engine/Viewport.h"

#include <cmath>

using namespace EngineTest;
using OndrixQt3DEngine::AbstractCamera;
using OndrixQt3DEngine::OrthogonalCamera;
using OndrixQt3DEngine::PerspectiveCamera;
using OndrixQt3DEngine::Viewport;

namespace {

const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\nimport EngineTest 1.0\n";

// Builds a scene whose camera sits inside a Transform, so tests move or scale the camera by
// writing to 't'. The default 800 by 600 puts the view's centre at pixel (400, 300).
QByteArray cameraScene(const char* camera, int width = 800, int height = 600) {
    return kImports + "Viewport { objectName: 'v'; width: " + QByteArray::number(width) +
           "; height: " + QByteArray::number(height) + "\n  Transform { objectName: 't'; " + camera +
           " { objectName: 'cam' } } }";
}

QMatrix4x4 diagonal(float a, float b, float c, float d) {
    return QMatrix4x4(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d);
}

// Looks at all 16 entries, since one NaN or infinity is enough to spoil every point mapped through
// the matrix.
bool finite(const QMatrix4x4& m) {
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(m.constData()[i]))
            return false;
    }
    return true;
}

TEST(EngineOrthogonalCamera, ProjectionAndMapping) {
    Scene scene(cameraScene("OrtogonalCamera"));
    auto* camera = scene.find<OrthogonalCamera>("cam");
    // The view spans the viewport one unit per pixel: 2 / 800 = 0.0025 and 2 / 600 = 1 / 300.
    EXPECT_TRUE(near(camera->projectionMatrix(), diagonal(0.0025f, 1.0f / 300, 0.01f, 1)));
    EXPECT_TRUE(camera->viewMatrix().isIdentity());
    // World y grows upwards and pixel y downwards, with the world origin at the centre: pixel
    // (600, 150) gives x = 600 - 400 = 200 and y = 300 - 150 = 150.
    const struct {
        QPointF pixel;
        QVector3D world;
    } points[] = {
        {{400, 300}, {0, 0, 0}},
        {{0, 0}, {-400, 300, 0}},
        {{800, 600}, {400, -300, 0}},
        {{600, 150}, {200, 150, 0}},
    };
    for (const auto& p : points) {
        EXPECT_TRUE(near(camera->pixelToWorld(float(p.pixel.x()), float(p.pixel.y())), p.world, 1e-3f));
        EXPECT_TRUE(
            near(camera->worldToPixel(p.world), QVector3D(float(p.pixel.x()), float(p.pixel.y()), 0), 1e-3f));
    }
    // From QML, through the slots.
    QVector3D fromQml;
    // The call goes by name and argument types. If it found no match, fromQml would stay at zero
    // and the comparison below would fail.
    QMetaObject::invokeMethod(camera, "pixelToWorld", Q_RETURN_ARG(QVector3D, fromQml), Q_ARG(float, 0),
                              Q_ARG(float, 0));
    EXPECT_TRUE(near(fromQml, QVector3D(-400, 300, 0), 1e-3f));
}

TEST(EngineOrthogonalCamera, TransformScaleZoomsOut) {
    Scene scene(cameraScene("OrtogonalCamera"));
    auto* camera = scene.find<OrthogonalCamera>("cam");
    scene.find("t")->setProperty("localScale", 2.0f);
    // Changes are applied when a matrix is read, so both are read before mapping. The corner at
    // (-400, 300) then doubles to (-800, 600).
    camera->projectionMatrix();
    camera->viewMatrix();
    EXPECT_TRUE(near(camera->pixelToWorld(0, 0), QVector3D(-800, 600, 0), 1e-3f));
    scene.find("t")->setProperty("localPosition", QVector3D(10, 20, 0));
    camera->viewMatrix();
    // The centre pixel always shows the camera's own position, so the scale of 2 still in force
    // does not alter it.
    EXPECT_TRUE(near(camera->pixelToWorld(400, 300), QVector3D(10, 20, 0), 1e-3f));
}

TEST(EngineOrthogonalCamera, ChangesShowAtTheNextRead) {
    Scene scene(cameraScene("OrtogonalCamera"));
    auto* viewport = scene.find<Viewport>("v");
    auto* camera = scene.find<OrthogonalCamera>("cam");
    // Read once first, so that the mark checked below comes from the new width.
    camera->projectionMatrix();
    viewport->setWidth(400);
    EXPECT_TRUE(camera->projectionDirty());
    // Reading through the property must rebuild just as the getter does. Only the x entry changes,
    // to 2 / 400 = 0.005.
    EXPECT_TRUE(near(camera->property("projectionMatrix").value<QMatrix4x4>(),
                     diagonal(0.005f, 1.0f / 300, 0.01f, 1)));

    // Logging starts after the rebuild for the new width, so the list holds only what the far
    // plane causes.
    SignalLog log(camera);
    camera->setProperty("farPlane", 50.0f); // changes the projection at the next read
    camera->setProperty("farPlane", 50.0f); // the same value again emits nothing
    EXPECT_EQ(log.names, (QStringList{"farPlaneChanged", "projectionMatrixChanged"}));
    // The depth entry is 1 / farPlane: 1 / 50 = 0.02, twice the earlier 0.01.
    EXPECT_TRUE(near(camera->projectionMatrix(), diagonal(0.005f, 1.0f / 300, 0.02f, 1)));

    // A written view matrix lasts until the transform next changes.
    camera->viewMatrix(); // applies the change the viewport's completion reported
    QMatrix4x4 written;
    written.translate(5, 0, 0);
    // With no transform change left pending, the next read has no reason to rebuild over the
    // written matrix.
    camera->setProperty("viewMatrix", written);
    EXPECT_EQ(camera->viewMatrix(), written);
    scene.find("t")->setProperty("localPosition", QVector3D(1, 0, 0));
    QMatrix4x4 expected;
    expected.translate(-1, 0, 0);
    // The view is the inverse of the transform, so a move to x = 1 gives -1. The written 5 is
    // replaced, not combined, which would have left 4.
    EXPECT_TRUE(near(camera->viewMatrix(), expected));
}

TEST(EnginePerspectiveCamera, Projection) {
    // A square viewport has aspect 1, so at 90 degrees both the x and y entries are 1 / tan(45°) =
    // 1.
    Scene scene(cameraScene("PerspectiveCamera", 500, 500));
    auto* camera = scene.find<PerspectiveCamera>("cam");
    SignalLog log(camera);
    camera->setProperty("fieldOfView", 90.0f);
    camera->setProperty("fieldOfView", 90.0f); // the same value again emits nothing
    // Names are compared letter for letter with the signals emitted, so the spelling here has to
    // match the camera's declaration.
    EXPECT_EQ(log.names, (QStringList{"filedOfViewChanged", "projectionMatrixChanged"}));
    const QMatrix4x4 projection = camera->projectionMatrix();
    EXPECT_NEAR(projection(0, 0), 1.0f, 1e-5);
    EXPECT_NEAR(projection(1, 1), 1.0f, 1e-5);
    // With near 0.1 and far 100 the entries are far / (far - near) and -near * far / (far - near).
    // Depth therefore runs from 0 to 1: z = 0.1 gives 0, and z = 100 gives (10000 - 10) / 99.9 /
    // 100 = 1.
    EXPECT_NEAR(projection(2, 2), 100.0f / 99.9f, 1e-5);
    EXPECT_NEAR(projection(2, 3), -10.0f / 99.9f, 1e-5);
    // These two entries make w equal to z, so the perspective division is by distance and positive
    // z lies ahead of the camera.
    EXPECT_EQ(projection(3, 2), 1.0f);
    EXPECT_EQ(projection(3, 3), 0.0f);
    for (const QVector3D& point : {QVector3D(), QVector3D(1, 2, 3), QVector3D(-50, 0, 80)})
        EXPECT_EQ(camera->worldToPixel(point), QVector3D());
    // The centre of the view lies on the far plane, straight ahead.
    EXPECT_TRUE(near(camera->pixelToWorld(250, 250), QVector3D(0, 0, 100), 1e-2f));
    EXPECT_FLOAT_EQ(camera->zDistance(-4), 4.0f);
}

TEST(EngineCameras, DegenerateSizesAndPlanesStayFinite) {
    // Each row would make a plain projection formula divide by zero: a side of 0, a far plane of
    // 0, far - near = 0 or tan(0).
    const struct {
        const char* what;
        const char* camera;
        int width, height;
        const char* property; // written after the first read, or null
        float value;
    } cases[] = {
        {"orthographic, zero width", "OrtogonalCamera", 0, 600, nullptr, 0},
        {"orthographic, zero height", "OrtogonalCamera", 800, 0, nullptr, 0},
        {"orthographic, far plane 0", "OrtogonalCamera", 800, 600, "farPlane", 0},
        {"perspective, zero width", "PerspectiveCamera", 0, 600, nullptr, 0},
        {"perspective, far equals near", "PerspectiveCamera", 800, 600, "farPlane", 0.1f},
        {"perspective, field of view 0", "PerspectiveCamera", 800, 600, "fieldOfView", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(cameraScene(c.camera, c.width, c.height));
        auto* camera = scene.find<AbstractCamera>("cam");
        const QMatrix4x4 first = camera->projectionMatrix();
        // Rows with a property start from a valid projection and then spoil it, which shows that
        // the last good matrix is kept. Zero sizes are in the scene from the start, so they have
        // no write.
        if (c.property) {
            camera->setProperty(c.property, c.value);
            EXPECT_EQ(camera->projectionMatrix(), first); // the previous projection stays
        }
        EXPECT_TRUE(camera->projectionDirty()); // and stays marked
        EXPECT_TRUE(finite(camera->projectionMatrix()));
        for (const QVector3D& p : {camera->pixelToWorld(0, 0), camera->pixelToWorld(10, 20),
                                   camera->worldToPixel(QVector3D(1, 2, 3))})
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()));
        // A viewport without area has no pixels to map, so both directions give the zero vector,
        // whichever the camera.
        if (c.width == 0 || c.height == 0) {
            EXPECT_EQ(camera->pixelToWorld(10, 20), QVector3D());
            EXPECT_EQ(camera->worldToPixel(QVector3D(1, 2, 3)), QVector3D());
        }
    }
}

TEST(EngineCameras, WithoutViewport) {
    Scene scene(kImports +
                "Transform { OrtogonalCamera { objectName: 'o' } PerspectiveCamera { objectName: 'p' } }");
    auto* orthogonal = scene.find<AbstractCamera>("o");
    auto* perspective = scene.find<AbstractCamera>("p");
    EXPECT_TRUE(orthogonal->projectionMatrix().isIdentity());
    EXPECT_TRUE(orthogonal->projectionDirty()); // built at the first read that has a viewport
    EXPECT_TRUE(perspective->projectionMatrix().isIdentity());
    // Unlike the orthogonal camera, which stays marked until a viewport gives it a size, this one
    // counts as up to date after the read.
    EXPECT_FALSE(perspective->projectionDirty());
    EXPECT_EQ(orthogonal->pixelToWorld(1, 1), QVector3D());
    EXPECT_EQ(perspective->pixelToWorld(1, 1), QVector3D());
}

TEST(EngineCameras, ViewportDestroyedFirst) {
    // The viewport is a child of an Item, so it can be deleted while the scene keeps its root.
    Scene scene(kImports + "Item { Viewport { objectName: 'v'; width: 80; height: 60\n"
                           "  Transform { OrtogonalCamera { objectName: 'cam' } } } }");
    // The test takes over the camera, and clearing the parent keeps it from being deleted along
    // with the viewport's tree. Without that, the pointer would free it a second time.
    std::unique_ptr<AbstractCamera> camera(scene.find<AbstractCamera>("cam"));
    camera->setParent(nullptr);
    delete scene.find("v");
    // The camera must drop both pointers once their objects are gone. Mapping then behaves as for
    // a camera that never had a viewport, instead of reading freed memory.
    EXPECT_EQ(camera->viewport(), nullptr);
    EXPECT_EQ(camera->parentTransform(), nullptr);
    EXPECT_EQ(camera->pixelToWorld(1, 1), QVector3D());
}

} // namespace
