// Materials and mesh renderers drawn for real: both cameras, culling, blending, uniforms set from
// QML, float and image textures, failing shaders, and textures shared by several renderers.

#include "GlTestSupport.h"
#include "support/EngineTestSupport.h"
#include "support/HangGuard.h"
#include "support/WindowEnds.h"

#include "engine/DeleteTextureTask.h"
#include "engine/MeshRenderer.h"
#include "engine/OGLTexture.h"
#include "engine/Viewport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <utility>

using namespace EngineTest;
using namespace OndrixQt3DEngine;

namespace {

// The engine scenes here are QML text glued from pieces: these imports, a viewport with its
// camera, and fragments that carry a shader and a chain of property calls. A test shows the text
// in a window, polls grabbed frames until a chosen pixel has the expected colour, then checks
// further pixels. Tests about deletion compare DeleteTextureTask's counters from before and after
// an object goes. QML wants its imports ahead of the root object, so this string opens the text,
// and scenes that need QtQuick.Window add that import right behind it.
const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\nimport EngineTest 1.0\n";

// GLSL of the tests' materials; "\\n" becomes a line break inside the QML string.
const QByteArray kFragmentHead = "#ifdef GL_ES\\nprecision highp float;\\n#endif\\n";
// Passes the mesh's own vertex colours through, so the expected red comes from the mesh
// constructor and not from a uniform. The text is built from kFragmentHead during static
// initialisation, which runs in order of definition within a file: the head has to stay above the
// shaders that use it.
const QByteArray kVertexColorShader =
    "Shader { vertexShaderCode: 'attribute vec3 POSITION; attribute vec4 COLOR; uniform mat4 MVPMATRIX;"
    " varying vec4 vCOLOR; void main() { gl_Position = MVPMATRIX * vec4(POSITION, 1.0); vCOLOR = COLOR; }'\n"
    "  fragmentShaderCode: '" +
    kFragmentHead + "varying vec4 vCOLOR; void main() { gl_FragColor = vCOLOR; }' }";
// COLOR is a uniform here, while in the vertex colour shader the same name is an attribute. A
// material with this shader therefore sets it through setUniform. Its alpha reaches gl_FragColor,
// which the blending test relies on.
const QByteArray kSolidShader = "Shader { vertexShaderCode: 'attribute vec3 POSITION; uniform mat4 MVPMATRIX;"
                                " void main() { gl_Position = MVPMATRIX * vec4(POSITION, 1.0); }'\n"
                                "  fragmentShaderCode: '" +
                                kFragmentHead +
                                "uniform vec4 COLOR; void main() { gl_FragColor = COLOR; }' }";
// The uniform goes into the red channel and alpha stays 1, so the value can be read off the screen
// without blending: 1 gives red, 0 gives black, and neither looks like the grey clear colour.
const QByteArray kOpacityShader =
    "Shader { vertexShaderCode: 'attribute vec3 POSITION; uniform mat4 MVPMATRIX;"
    " void main() { gl_Position = MVPMATRIX * vec4(POSITION, 1.0); }'\n"
    "  fragmentShaderCode: '" +
    kFragmentHead + "uniform float opacity; void main() { gl_FragColor = vec4(opacity, 0.0, 0.0, 1.0); }' }";
// Shows the sampled colour unchanged, so a pixel on the quad can be compared directly with a
// texel. When the sampler reads opaque black, the quad covers the grey behind it with black, which
// tells "drawn without a texture" from "not drawn".
const QByteArray kTextureShader =
    "Shader { vertexShaderCode: 'attribute vec3 POSITION; attribute vec2 TEXCOORD; uniform mat4 MVPMATRIX;"
    " varying vec2 vTEXCOORD; void main() { gl_Position = MVPMATRIX * vec4(POSITION, 1.0);"
    " vTEXCOORD = TEXCOORD; }'\n"
    "  fragmentShaderCode: '" +
    kFragmentHead +
    "uniform sampler2D TEXTURE; varying vec2 vTEXCOORD;"
    " void main() { gl_FragColor = texture2D(TEXTURE, vTEXCOORD); }' }";

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
// Must equal the clearColor '#404040' in viewportScene. It differs from kBlack on purpose of the
// checks: grey means that nothing was drawn at a pixel, black that a quad was drawn there with
// black.
const QColor kGrey(0x40, 0x40, 0x40);

// A 160 x 120 viewport, clearing to dark grey, drawing on demand with camera 'cam'.
QByteArray viewportScene(const QByteArray& camera, const QByteArray& content) {
    // The camera text has to declare the id cam, since the viewport's camera property is bound to
    // that name. Both texts land inside the Viewport, so ids declared in one can be used in the
    // other. As the viewport draws on demand, a test that wants a new frame without changing the
    // scene calls markDirty.
    return kImports +
           "Item { anchors.fill: parent\n"
           "  Viewport { objectName: 'v'; anchors.fill: parent; renderOnDemand: true; camera: cam\n"
           "    clearColor: '#404040'\n    " +
           camera + "\n    " + content + " } }";
}

// Grabs until ready accepts a frame or the wait gives up. The outcome of the wait is dropped and
// the last grabbed image is returned in both cases, so callers must check the pixels again; that
// way a failure is reported on the very image that a screenshot would show.
QImage settle(GlQmlWindow& window, const std::function<bool(const QImage&)>& ready) {
    QImage image;
    eventuallyProcessingEvents([&] {
        image = window.grab();
        return ready(image);
    });
    return image;
}

// Draws the same kind of box through both projections. In the orthographic view the pixel checks
// of these tests take one unit as one pixel around the centre (80, 60), so a face 60 wide reaches
// from 50 to 110. The perspective camera stands 5 units off and needs a far smaller box: the near
// face of a box of size 2 around the origin is 4 units away, where a 90 degree view is 8 units
// across.
TEST(EngineMaterialDrawing, ABoxSeenFromMinusZShowsItsRedFace) {
    const struct {
        const char* what;
        QByteArray camera;
        QByteArray boxSize;
    } cameras[] = {
        {"orthographic", "Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }",
         "60"},
        {"perspective",
         "Transform { localPosition: Qt.vector3d(0, 0, -5); PerspectiveCamera { id: cam; fieldOfView: 90 } }",
         "2"},
    };
    // A fresh window for each camera, so nothing drawn for the first one can satisfy the check of
    // the second.
    for (const auto& c : cameras) {
        SCOPED_TRACE(c.what);
        GlQmlWindow window(
            viewportScene(c.camera, "MeshRenderer {\n"
                                    "  mesh: Mesh { constructor: newTriangledConstructor().box(" +
                                        c.boxSize + ", " + c.boxSize + ", " + c.boxSize +
                                        ") }\n"
                                        "  material: Material { shader: " +
                                        kVertexColorShader + "\n    properties: newMaterialProperties() } }"),
            QSize(160, 120));
        // The centre pixel serves as the sign that the mesh, the shader and the camera are all in
        // effect. The corner pixel checked afterwards lies outside the box in both projections and
        // shows that the box has not simply filled the view.
        const QImage image = settle(window, [](const QImage& i) { return pixelIs(i, 80, 60, kRed); });
        saveScreenshot(image, QStringLiteral("material-box-") + QLatin1String(c.what));
        EXPECT_TRUE(pixelIs(image, 80, 60, kRed));
        EXPECT_TRUE(pixelIs(image, 5, 5, kGrey));
    }
}

// The quaternion (0, 0, 1, 0) has scalar 0 and y 1, which is half a turn about the y axis. The
// other cameras look along +z from z = -50; this one stands at z = 50 and, once turned, looks
// along -z, so the quad is still in the middle of the view but shows its other side.
TEST(EngineMaterialDrawing, CullingHidesAQuadSeenFromBehind) {
    // The camera on the +z side turned to look back at the quad: it sees the quad's back.
    const QByteArray behind =
        "Transform { localPosition: Qt.vector3d(0, 0, 50); localRotation: Qt.quaternion(0, 0, 1, 0)"
        "\n  OrtogonalCamera { id: cam } }";
    // The second pass guards the first: with culling off the same camera must see red at the
    // centre, so the grey of the culled pass cannot come from a camera that misses the quad.
    for (bool culled : {true, false}) {
        SCOPED_TRACE(culled ? "default culling" : "culling off");
        GlQmlWindow window(viewportScene(behind, "MeshRenderer { mesh: Mesh { constructor: "
                                                 "newTriangledConstructor().quad(60, 60) }\n"
                                                 "  material: Material { shader: " +
                                                     kVertexColorShader +
                                                     "\n    properties: newMaterialProperties()" +
                                                     (culled ? "" : ".setCullFaceEnabled(false)") + " } }"),
                           QSize(160, 120));
        const QImage image =
            settle(window, [&](const QImage& i) { return pixelIs(i, 80, 60, culled ? kGrey : kRed); });
        saveScreenshot(image, culled ? QStringLiteral("material-quad-behind-culled")
                                     : QStringLiteral("material-quad-behind-shown"));
        EXPECT_TRUE(pixelIs(image, 80, 60, culled ? kGrey : kRed));
    }
}

// The camera is at z = -50, so the red quad at z = 5 is 55 units away and the blue one at z = 0 is
// 50: blue lies in front. Red spans x from 40 to 120 and blue, moved by 20, from 70 to 130. That
// leaves x = 55 with red alone, x = 100 with both, and x = 125 with blue over the clear colour.
TEST(EngineMaterialDrawing, ATranslucentQuadBlendsOverAnOpaqueOne) {
    GlQmlWindow window(
        viewportScene("Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }",
                      "Transform { localPosition: Qt.vector3d(0, 0, 5); MeshRenderer {\n"
                      "  mesh: Mesh { constructor: newTriangledConstructor().quad(80, 80) }\n"
                      "  material: Material { shader: " +
                          kSolidShader +
                          "\n    properties: newMaterialProperties().setUniform('COLOR', 'red') } } }\n"
                          "Transform { localPosition: Qt.vector3d(20, 0, 0); MeshRenderer {\n"
                          "  mesh: Mesh { constructor: newTriangledConstructor().quad(60, 60) }\n"
                          "  material: Material { shader: " +
                          kSolidShader +
                          "\n    properties: newMaterialProperties().setBlendState(true).setDepthMask(false)"
                          ".setUniform('COLOR', Qt.rgba(0, 0, 1, 0.5)) } } }"),
        QSize(160, 120));
    // Half of blue plus half of red is 127.5 in each of the two channels. Over the clear colour
    // the sum is 0x40 / 2 = 0x20 for red and green, and 127.5 + 32 = 159.5, about 0xa0, for blue.
    // The tolerance of 12 leaves room for rounding in the driver.
    const QColor mixed(128, 0, 127);
    const QImage image = settle(window, [&](const QImage& i) { return pixelIs(i, 100, 60, mixed, 12); });
    saveScreenshot(image, QStringLiteral("material-blending"));
    EXPECT_TRUE(pixelIs(image, 100, 60, mixed, 12));                    // blue at half over red
    EXPECT_TRUE(pixelIs(image, 55, 60, kRed));                          // the opaque quad alone
    EXPECT_TRUE(pixelIs(image, 125, 60, QColor(0x20, 0x20, 0xa0), 12)); // blue at half over the clear grey
}

// The property made is evaluated once and keeps one properties object. The binding on properties
// reads opacity, so a change of opacity runs setUniform again on that same object; the test thus
// covers a uniform that changes on a material already drawn, and not just a new set of properties.
TEST(EngineMaterialDrawing, AFloatUniformSetFromQmlTakesEffect) {
    GlQmlWindow window(
        viewportScene("Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }",
                      "MeshRenderer { mesh: Mesh { constructor: newTriangledConstructor().quad(60, 60) }\n"
                      "  material: Material { objectName: 'm'; property real opacity: 1; shader: " +
                          kOpacityShader +
                          "\n    property var made: newMaterialProperties()\n"
                          "    properties: made.setUniform('opacity', opacity) } }"),
        QSize(160, 120));
    // OpenGL refuses an integer call on a float uniform and leaves the value as it was, which is 0
    // after linking. Passing the number on by its QML type would therefore show black here instead
    // of red.
    QImage image = settle(window, [](const QImage& i) { return pixelIs(i, 80, 60, kRed); });
    saveScreenshot(image, QStringLiteral("material-float-uniform-one"));
    EXPECT_TRUE(pixelIs(image, 80, 60, kRed)); // 1 arrives as an integer, set as a float
    // Writing the property from C++ sets off the binding just as a change in QML would. Nothing
    // marks the viewport dirty here, so the test also needs the change of the uniform itself to
    // bring about a new frame.
    window.find("m")->setProperty("opacity", 0);
    image = settle(window, [](const QImage& i) { return pixelIs(i, 80, 60, kBlack); });
    EXPECT_TRUE(pixelIs(image, 80, 60, kBlack));
}

// A quad textured with `texture`, filling most of the view.
QByteArray texturedQuad(const QByteArray& texture) {
    // The texture text has to declare the id tex, which the uniform refers to; it is placed as a
    // sibling of the renderer, and QML resolves the id although it is declared later. A quad of
    // 100 covers x from 30 to 130 and y from 10 to 110. Culling is off, so the result does not
    // depend on which side faces the camera.
    return "MeshRenderer { mesh: Mesh { constructor: newTriangledConstructor().quad(100, 100) }\n"
           "  material: Material { shader: " +
           kTextureShader +
           "\n    properties: newMaterialProperties().setCullFaceEnabled(false).setUniform('TEXTURE', tex) } "
           "}\n" +
           texture;
}

// Expects one unit per pixel, as the pixel positions in the tests below do. It declares the id cam
// and so fits where viewportScene, or a viewport bound to cam, wants its camera.
const QByteArray kOrthographicCamera =
    "Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }";

// The four pixels sit on texel centres. With the quad from 30 to 130, x = 55 gives s = 0.25 and x
// = 105 gives s = 0.75, the centres of the two columns of a 2 x 2 texture; y = 85 and y = 35 do
// the same for t. There even linear filtering returns the pure texel colour, so exact colours can
// be compared.
TEST(EngineMaterialDrawing, AFloatTextureShowsItsTexelsInPlace) {
    GlQmlWindow window(
        viewportScene(kOrthographicCamera,
                      texturedQuad("OGLTexture { id: tex\n"
                                   "  constructor: newRgbaTextureConstructor()"
                                   ".setTextureFormat(TextureFormat.RGBA32F)\n"
                                   "    .setTexturePixelFormat(TexturePixelFormat.RGBA)"
                                   ".setTexturePixelType(TexturePixelType.Float32)\n"
                                   "    .setTextureSize(Qt.size(2, 2))"
                                   ".setData([1, 0, 0, 1,  0, 1, 0, 1,  0, 0, 1, 1,  1, 1, 1, 1]) }")),
        QSize(160, 120));
    const QImage image = settle(window, [](const QImage& i) { return pixelIs(i, 55, 85, kRed); });
    saveScreenshot(image, QStringLiteral("material-float-texture"));
    // The first row lies at t = 0, the bottom of the quad.
    EXPECT_TRUE(pixelIs(image, 55, 85, kRed));
    // Data runs along a row first: the second group of four floats is the right-hand texel of the
    // bottom row. The third and fourth groups form the upper row, so swapped axes or a flipped
    // upload would put a wrong colour at one of these points.
    EXPECT_TRUE(pixelIs(image, 105, 85, kGreen));
    EXPECT_TRUE(pixelIs(image, 55, 35, kBlue));
    EXPECT_TRUE(pixelIs(image, 105, 35, kWhite));
}

// A texture with a mipmap minification filter is incomplete until its smaller levels exist, and an
// incomplete texture samples as black. This holds even though the quad enlarges 64 texels to 100
// pixels, so the right colours show that the levels were made.
TEST(EngineMaterialDrawing, AnImageTextureShowsWithMipmaps) {
    // Declared before the window and so destroyed after it: the picture file stays in place for as
    // long as the scene might load it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("halves.png"));
    QImage picture(64, 64, QImage::Format_RGBA8888);
    picture.fill(Qt::blue);
    // Blue on the left half, green on the right, split at x = 32. The rows are all alike, so the
    // test says nothing about vertical orientation. The pixels checked, at s = 0.2 and s = 0.8,
    // keep well away from the seam, where filtering mixes the colours.
    for (int y = 0; y < 64; ++y) {
        for (int x = 32; x < 64; ++x)
            picture.setPixelColor(x, y, Qt::green);
    }
    ASSERT_TRUE(picture.save(path));
    GlQmlWindow window(
        viewportScene(kOrthographicCamera,
                      texturedQuad("OGLTexture { id: tex; minificationFilter: TextureFilter."
                                   "LinearMipMapLinear\n"
                                   "  constructor: newImageTextureConstructor().loadTextureFromPath('" +
                                   path.toUtf8() + "') }")),
        QSize(160, 120));
    const QImage image = settle(window, [](const QImage& i) { return pixelIs(i, 55, 60, kBlue); });
    saveScreenshot(image, QStringLiteral("material-image-texture"));
    EXPECT_TRUE(pixelIs(image, 50, 60, kBlue));
    EXPECT_TRUE(pixelIs(image, 110, 60, kGreen));
}

// The size asks for 2048 x 2048 texels of four 4-byte floats, 67108864 bytes, while the data holds
// four floats, 16 bytes. Handing such a buffer to OpenGL would make it read far past the end, so
// the engine has to compare the sizes first, report them and leave the texture without that data.
TEST(EngineMaterialDrawing, TooLittleDataDrawsBlackWithoutACrash) {
    // Capturing starts before the window exists, because the message may come as soon as the scene
    // is loaded or first drawn.
    const auto log = TestSupport::captureQtMessages();
    GlQmlWindow window(
        viewportScene(kOrthographicCamera,
                      texturedQuad("OGLTexture { id: tex\n"
                                   "  constructor: newRgbaTextureConstructor()"
                                   ".setTextureSize(Qt.size(2048, 2048)).setData([1, 1, 1, 1]) }")),
        QSize(160, 120));
    const QImage image = settle(window, [](const QImage& i) { return pixelIs(i, 80, 60, kBlack); });
    EXPECT_TRUE(pixelIs(image, 80, 60, kBlack));
    // At least one report is asked for and not exactly one, since the number of frames drawn while
    // settling is not fixed.
    EXPECT_GE(log.countContaining("needs 67108864 bytes, the data has 16"), 1u);
}

// A quad of `material`'s shader and properties, 60 x 60 around x.
QByteArray quadAt(int x, const QByteArray& shader, const QByteArray& properties) {
    // The properties text is appended directly to a call chain, so it must be empty or begin with
    // a dot. On screen the quad spans 50 + x to 110 + x: quadAt(-45) covers 5 to 65 and quadAt(25)
    // covers 75 to 135, which leaves a gap between the two.
    return "Transform { localPosition: Qt.vector3d(" + QByteArray::number(x) +
           ", 0, 0)\n"
           "  MeshRenderer { mesh: Mesh { constructor: newTriangledConstructor().quad(60, 60) }\n"
           "    material: Material { shader: " +
           shader + "\n      properties: newMaterialProperties().setCullFaceEnabled(false)" + properties +
           " } } }\n";
}

TEST(EngineMaterialDrawing, ASamplerWithoutATextureDrawsBlack) {
    // Left: a textured quad whose texture has no content yet, or none at all. Right: a red quad
    // under the middle of the view, which is what the left one would show if it read the unit
    // the scene graph drew from last.
    const struct {
        const char* what;
        QByteArray texture;
        // Appended to the left quad's properties. An empty string leaves the sampler uniform
        // unset, which is a different case from setting it to null.
        QByteArray uniform;
    } cases[] = {
        {"no constructor", "OGLTexture { id: tex }", ".setUniform('TEXTURE', tex)"},
        {"a null texture", "", ".setUniform('TEXTURE', null)"},
        {"never set", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GlQmlWindow window(
            viewportScene(kOrthographicCamera, quadAt(-45, kTextureShader, c.uniform) +
                                                   quadAt(25, kSolidShader, ".setUniform('COLOR', 'red')") +
                                                   c.texture),
            QSize(160, 120));
        // Several frames matter because texture bindings outlive a frame: in a later one a unit
        // may still hold what the scene graph bound when it drew the previous one. Since the
        // viewport draws on demand, markDirty is what makes each round paint the quads again.
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE(frame);
            window.find<Viewport>("v")->markDirty();
            // Waiting for the red quad shows that the frame was drawn with the view's content. The
            // left quad must then be black in the same image: red would mean a foreign texture was
            // sampled, grey that the quad was not drawn.
            const QImage image = settle(window, [](const QImage& i) { return pixelIs(i, 100, 60, kRed); });
            if (frame == 2)
                saveScreenshot(image, QStringLiteral("material-sampler-without-texture"));
            EXPECT_TRUE(pixelIs(image, 100, 60, kRed));
            EXPECT_TRUE(pixelIs(image, 35, 60, kBlack));
        }
    }
}

// The vertex shader comes from a path that does not exist, so no program can be built. Three
// repaints give the engine three occasions to try again, and the count of exactly one message
// proves that the failure is remembered instead of being logged for each frame.
TEST(EngineMaterialDrawing, AMissingShaderFileIsReportedOnceAndDrawsNothing) {
    const auto log = TestSupport::captureQtMessages();
    GlQmlWindow window(viewportScene(kOrthographicCamera,
                                     "MeshRenderer { objectName: 'r'\n"
                                     "  mesh: Mesh { constructor: newTriangledConstructor().quad(60, 60) }\n"
                                     "  material: Material { shader: Shader { vertexShaderFileName: "
                                     "'/nonexistent/shader.vert'; fragmentShaderCode: 'void main() {}' }\n"
                                     "    properties: newMaterialProperties() } }"),
                       QSize(160, 120));
    auto* viewport = window.find<Viewport>("v");
    for (int frame = 0; frame < 3; ++frame) {
        viewport->markDirty();
        // Grabs directly instead of settling: grey is expected from the first frame on, so a
        // single frame that shows anything else at the centre has to fail the test.
        const QImage image = window.grab();
        EXPECT_TRUE(pixelIs(image, 80, 60, kGrey));
    }
    EXPECT_EQ(log.countContaining("Shader error: add vertex shader from file fail"), 1u);
}

// Covers two ways to end up with nothing drawn: a renderer switched off after it has been seen,
// and a viewport whose cam is a plain Item and no camera.
TEST(EngineMaterialDrawing, DisabledOrWithoutCameraShowsTheClearColour) {
    const QByteArray renderer = "MeshRenderer { objectName: 'r'; mesh: Mesh { constructor: "
                                "newTriangledConstructor().quad(60, 60) }\n"
                                "  material: Material { shader: " +
                                kVertexColorShader + "\n    properties: newMaterialProperties() } }";
    {
        GlQmlWindow window(viewportScene(kOrthographicCamera, renderer), QSize(160, 120));
        // The red quad must be seen first. Without this, the grey that follows could just as well
        // come from a scene that had never drawn anything. The inner block also ends this window
        // before the second one is opened.
        ASSERT_TRUE(
            pixelIs(settle(window, [](const QImage& i) { return pixelIs(i, 80, 60, kRed); }), 80, 60, kRed));
        window.find("r")->setProperty("enabled", false);
        EXPECT_TRUE(pixelIs(settle(window, [](const QImage& i) { return pixelIs(i, 80, 60, kGrey); }), 80, 60,
                            kGrey));
    }
    GlQmlWindow window(viewportScene("Item { id: cam }", renderer), QSize(160, 120));
    window.find<Viewport>("v")->markDirty();
    EXPECT_TRUE(pixelIs(window.grab(), 80, 60, kGrey));
}

// The viewport counts the draws its renderers issue per frame: a disabled renderer is skipped,
// and counts again once enabled.
TEST(EngineMaterialDrawing, ADisabledRendererIssuesNoDraw) {
    const auto quad = [](const QByteArray& name) {
        return "MeshRenderer { objectName: '" + name +
               "'; mesh: Mesh { constructor: newTriangledConstructor().quad(20, 20) }\n"
               "  material: Material { shader: " +
               kVertexColorShader + "\n    properties: newMaterialProperties() } }\n";
    };
    GlQmlWindow window(viewportScene(kOrthographicCamera, quad("a") + quad("b")), QSize(160, 120));
    auto* viewport = window.find<Viewport>("v");
    ASSERT_NE(viewport, nullptr);
    // The count belongs to the last painted frame and stays as it is while the viewport is idle.
    // Each poll therefore asks for a new frame, so that a change of enabled can reach the count.
    const auto drawsBecome = [&](int draws) {
        return eventuallyProcessingEvents([&] {
            viewport->markDirty();
            return viewport->drawsInLastFrame() == draws;
        });
    };
    EXPECT_TRUE(drawsBecome(2));
    window.find("a")->setProperty("enabled", false);
    EXPECT_TRUE(drawsBecome(1));
    window.find("b")->setProperty("enabled", false);
    EXPECT_TRUE(drawsBecome(0));
    // A count of 0 must also hold in later frames. Waiting for more than frames + 1 means at least
    // two further paints: if 7 frames were painted at this point, the wait ends at 9 or more, so a
    // frame already under way cannot be the one judged.
    const int frames = viewport->paintedFrames();
    EXPECT_TRUE(eventuallyProcessingEvents([&] {
        viewport->markDirty();
        return viewport->paintedFrames() > frames + 1;
    }));
    EXPECT_EQ(viewport->drawsInLastFrame(), 0);
    window.find("a")->setProperty("enabled", true);
    EXPECT_TRUE(drawsBecome(1));
}

// Two renderers in the left viewport and one in the right use the same texture object, so both the
// sharing within a viewport and between viewports are covered. The viewports are 80 wide each,
// which puts their centres at x = 40 and x = 120.
TEST(EngineMaterialDrawing, ATextureSharedByThreeRenderersIsDeletedOnce) {
    const QByteArray quad =
        "MeshRenderer { mesh: Mesh { constructor: newTriangledConstructor().quad(20, 20) }\n"
        "  material: Material { shader: " +
        kTextureShader + "\n    properties: newMaterialProperties().setUniform('TEXTURE', tex) } }";
    GlQmlWindow window(
        kImports +
            "Item { anchors.fill: parent\n"
            "  OGLTexture { id: tex; objectName: 'tex'\n"
            "    constructor: newRgbaTextureConstructor().setTextureSize(Qt.size(1, 1)).setData([0, 1, 0, "
            "1]) }\n"
            "  Viewport { objectName: 'v'; width: 80; height: 120; renderOnDemand: true; camera: c1\n"
            "    Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: c1 } }\n    " +
            quad + "\n    " + quad +
            " }\n"
            "  Viewport { objectName: 'w'; x: 80; width: 80; height: 120; renderOnDemand: true; camera: c2\n"
            "    Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: c2 } }\n    " +
            quad + " } }",
        QSize(160, 120));
    const QImage image = settle(window, [](const QImage& i) { return pixelIs(i, 40, 60, kGreen); });
    EXPECT_TRUE(pixelIs(image, 120, 60, kGreen));
    // The counter is shared by the whole program and other tests add to it, so the checks use the
    // difference and not the absolute number.
    const int before = DeleteTextureTask::deletedCount();
    delete window.find("tex");
    EXPECT_TRUE(eventuallyProcessingEvents([&] { return DeleteTextureTask::deletedCount() > before; }));
    // The wait above ends at the first deletion. Two more frames give a second deletion, queued by
    // another renderer or viewport, the chance to run and spoil the exact count below.
    window.grab();
    window.grab();
    EXPECT_EQ(DeleteTextureTask::deletedCount(), before + 1);
}

TEST(EngineMaterialDrawing, APageThatGoesFreesItsTextures) {
    // The texture is declared before the viewport, so it goes first; the viewport goes right
    // after, before any queued call could reach it.
    GlQmlWindow window(
        kImports +
            "Item { anchors.fill: parent\n"
            "  Item { objectName: 'page'; anchors.fill: parent\n"
            "    OGLTexture { id: tex\n"
            "      constructor: newRgbaTextureConstructor().setTextureSize(Qt.size(1, 1)).setData([0, 1, 0, "
            "1]) }\n"
            "    Viewport { anchors.fill: parent; renderOnDemand: true; camera: cam\n"
            "      Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }\n"
            "      MeshRenderer { mesh: Mesh { constructor: newTriangledConstructor().quad(40, 40) }\n"
            "        material: Material { shader: " +
            kTextureShader +
            "\n          properties: newMaterialProperties().setUniform('TEXTURE', tex) } } } } }",
        QSize(160, 120));
    // The green pixel stands for a texture that exists in OpenGL. Deleting the page before that
    // could leave nothing to free, and the count would not rise.
    settle(window, [](const QImage& i) { return pixelIs(i, 80, 60, kGreen); });
    const int before = DeleteTextureTask::deletedCount();
    delete window.find("page");
    // Each poll grabs a frame, so that work left to the window's rendering can run although the
    // page and its viewport are gone.
    EXPECT_TRUE(eventuallyProcessingEvents([&] {
        window.grab();
        return DeleteTextureTask::deletedCount() == before + 1;
    }));
}

TEST(EngineMaterialDrawing, AWindowThatClosesBeforeItsSceneFreesItsTextures) {
    // A window destroys its GL context before its items go: the texture must not be destroyed
    // through that context afterwards (a crash, or a texture left behind with a warning).
    QQmlEngine engine;
    // Built by hand instead of through GlQmlWindow because the root of this scene is the Window
    // itself, whose destruction is what the test is about.
    QQmlComponent component(&engine);
    component.setData(
        kImports +
            "import QtQuick.Window 2.12\n"
            "Window { width: 160; height: 120; visible: true\n"
            "  OGLTexture { id: tex\n"
            "    constructor: newRgbaTextureConstructor().setTextureSize(Qt.size(1, 1))"
            ".setData([0, 1, 0, 1]) }\n"
            "  Viewport { anchors.fill: parent; renderOnDemand: true; camera: cam\n"
            "    Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }\n"
            "    MeshRenderer { mesh: Mesh { constructor: newTriangledConstructor().quad(40, 40) }\n"
            "      material: Material { shader: " +
            kTextureShader +
            "\n        properties: newMaterialProperties().setUniform('TEXTURE', tex) } } } }",
        QUrl());
    // Owns the window and with it the scene; the window pointer below is a plain view of the same
    // object and must not be used after the reset.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return window->isExposed(); }));
    // Waits until the texture has been drawn, so there is a live OpenGL texture to lose when the
    // window goes.
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return pixelIs(window->grabWindow(), 80, 60, kGreen); }));
    const int before = DeleteTextureTask::deletedCount();
    const auto log = TestSupport::captureQtMessages();
    root.reset();
    // Checked right after the reset, without processing events: the texture has to be gone by the
    // time the window's destructor returns. The message is the warning that QOpenGLTexture gives
    // when it is destroyed without a suitable current context.
    EXPECT_EQ(DeleteTextureTask::deletedCount(), before + 1);
    EXPECT_FALSE(log.contains("Texture has not been destroyed"));
}

// Whether `name` names a texture in the share group, asked on a short-lived context of it.
bool textureExists(GLuint name) {
    // Texture names belong to the share group, so a new context that shares with the global one
    // can answer for a texture made by a window's context, even after that window is gone. The
    // offscreen surface takes the shared context's format, and the new context takes the
    // surface's, so that the two can be made current together.
    QOpenGLContext* shared = QOpenGLContext::globalShareContext();
    QOffscreenSurface surface;
    surface.setFormat(shared->format());
    surface.create();
    QOpenGLContext context;
    context.setShareContext(shared);
    context.setFormat(surface.format());
    if (!context.create() || !context.makeCurrent(&surface)) {
        ADD_FAILURE() << "no context to ask about texture " << name;
        // Answers true when it could not ask. The callers wait for the name to vanish, so a
        // missing context cannot pass for a deleted texture.
        return true;
    }
    const bool exists = context.functions()->glIsTexture(name) == GL_TRUE;
    context.doneCurrent();
    return exists;
}

// A window's texture goes with the window, whichever way the window goes. The threaded render
// loop releases its context before it destroys it, and the texture's name was then left in the
// share group, which the global share context keeps for the life of the program.
TEST(EngineMaterialDrawing, AWindowThatGoesTakesItsTextureWithIt) {
    const QByteArray qml =
        kImports +
        "import QtQuick.Window 2.12\n"
        "Window { width: 160; height: 120; visible: true\n"
        "  OGLTexture { id: tex; objectName: 'tex'\n"
        "    constructor: newRgbaTextureConstructor().setTextureSize(Qt.size(1, 1))"
        ".setData([0, 1, 0, 1]) }\n"
        "  Viewport { anchors.fill: parent; renderOnDemand: true; camera: cam\n"
        "    " +
        kOrthographicCamera +
        "\n"
        "    MeshRenderer { mesh: Mesh { constructor: newTriangledConstructor().quad(40, 40) }\n"
        "      material: Material { shader: " +
        kTextureShader + "\n        properties: newMaterialProperties().setUniform('TEXTURE', tex) } } } }";
    QQmlEngine engine;
    // Runs the same scene once for each way a window can end. A new component and window are made
    // in each round, while the engine is shared by all of them.
    for (const TestSupport::WindowEnd& end : TestSupport::kWindowEnds) {
        SCOPED_TRACE(end.name);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        auto* window = qobject_cast<QQuickWindow*>(component.create());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return window->isExposed(); }));
        ASSERT_TRUE(
            eventuallyProcessingEvents([&] { return pixelIs(window->grabWindow(), 80, 60, kGreen); }));
        auto* texture = window->findChild<OGLTexture*>(QStringLiteral("tex"));
        ASSERT_NE(texture, nullptr);
        // The number is copied out because the texture object belongs to the window's scene and
        // must not be touched once the window has ended. A name of 0 would mean that no texture
        // had been created yet.
        const GLuint name = texture->textureId();
        ASSERT_NE(name, 0u);
        ASSERT_TRUE(textureExists(name));
        // Whatever window comes back is held to the end of the round, so the texture has to vanish
        // without that window being closed first.
        std::unique_ptr<QQuickWindow> another = TestSupport::endWindow(window, end);
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return !textureExists(name); }))
            << "texture " << name << " is left";
    }
}

// What a window of the engine leaves behind when it goes, whichever way: the next window draws
// its plain scene whole (merged batches, glyphs and a picture from the scene graph's atlas), and
// a scene shown after it builds its textures and buffers again. The scene has what the field
// view has: an image texture with mipmaps declared beside the viewport, drawn blended without
// depth writes over an opaque quad.
TEST(EngineMaterialDrawing, AWindowThatGoesLeavesTheNextOneDrawingWhole) {
    // Outlives the scenes of all rounds, which load the picture again from this path each time: as
    // an engine texture in the scene, as an Image in the plain window.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("green.png"));
    QImage picture(32, 32, QImage::Format_RGBA8888);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(path));
    // The red quad spans about 5 to 65 and the textured one, 40 wide in the middle, about 60 to
    // 100. They overlap in a narrow strip, so blending takes place over the opaque quad, while the
    // pixels at 35 and 80 each lie on one quad alone.
    const QByteArray sceneQml =
        kImports +
        "import QtQuick.Window 2.12\n"
        "Window { width: 161; height: 121; visible: true\n"
        "  OGLTexture { id: tex; minificationFilter: TextureFilter.LinearMipMapLinear\n"
        "    constructor: newImageTextureConstructor().loadTextureFromPath('" +
        path.toUtf8() +
        "') }\n"
        "  Viewport { anchors.fill: parent; renderOnDemand: true; camera: cam; clearColor: '#404040'\n"
        "    Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }\n" +
        quadAt(-45, kSolidShader, ".setUniform('COLOR', 'red')") +
        "    MeshRenderer { mesh: Mesh { constructor: newTriangledConstructor().quad(40, 40) }\n"
        "      material: Material { shader: " +
        kTextureShader +
        "\n        properties: newMaterialProperties().setCullFaceEnabled(false).setBlendState(true)"
        ".setDepthMask(false).setUniform('TEXTURE', tex) } } } }";
    const QByteArray plainQml = "import QtQuick 2.12\nimport QtQuick.Window 2.12\n"
                                "Window { width: 160; height: 120; visible: true\n"
                                "  Rectangle { anchors.fill: parent; color: 'red'\n"
                                "    Rectangle { x: 10; y: 10; width: 40; height: 40; color: 'blue' }\n"
                                "    Text { x: 10; y: 60; text: 'drawn whole' }\n"
                                "    Image { x: 100; y: 60; source: '" +
                                QUrl::fromLocalFile(path).toEncoded() + "' } } }";
    QQmlEngine engine;
    // Uses EXPECT because a fatal assertion cannot return from a lambda that yields a value. It
    // may hand back null, so callers assert on the result; they also take over the window, which
    // lives on after the local component is gone.
    const auto show = [&](const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        auto* window = qobject_cast<QQuickWindow*>(component.create());
        EXPECT_TRUE(window && eventuallyProcessingEvents([&] { return window->isExposed(); }))
            << component.errorString().toStdString();
        return window;
    };
    // All the pixels must match in one and the same grab; matches spread over several frames do
    // not count. The last image is returned with the verdict, so a failing round still has a
    // picture to save.
    const auto drawn = [](QQuickWindow* window, std::initializer_list<std::pair<QPoint, QColor>> pixels) {
        QImage image;
        const bool all = eventuallyProcessingEvents([&] {
            image = window->grabWindow();
            for (const auto& [at, colour] : pixels) {
                if (!pixelIs(image, at.x(), at.y(), colour))
                    return false;
            }
            return true;
        });
        return std::make_pair(all, image);
    };
    // Numbers the screenshots, so the rounds do not overwrite each other's file.
    int round = 0;
    for (const TestSupport::WindowEnd& end : TestSupport::kWindowEnds) {
        SCOPED_TRACE(end.name);
        ++round;
        QQuickWindow* scene = show(sceneQml);
        ASSERT_TRUE(scene);
        // The red quad left of the middle, the green texture in the middle.
        ASSERT_TRUE(drawn(scene, {{QPoint(35, 60), kRed}, {QPoint(80, 60), kGreen}}).first);
        std::unique_ptr<QQuickWindow> another = TestSupport::endWindow(scene, end);
        // A null pointer and a window that is not exposed both count as no other window open,
        // which must agree with what this way of ending promises.
        EXPECT_EQ(another && another->isExposed(), end.anotherStaysOpen);

        std::unique_ptr<QQuickWindow> plain(show(plainQml));
        ASSERT_TRUE(plain);
        // One point for each kind of content: (30, 30) in the blue rectangle, (115, 75) in the 32
        // x 32 picture placed at (100, 60), and (150, 110) on the bare red background.
        const auto [whole, image] = drawn(
            plain.get(), {{QPoint(30, 30), kBlue}, {QPoint(115, 75), kGreen}, {QPoint(150, 110), kRed}});
        saveScreenshot(image, QStringLiteral("window-after-a-scene-%1").arg(round));
        EXPECT_TRUE(whole) << "the next window does not draw its scene";
        // The plain window goes before the scene is shown again, so the scene cannot lean on
        // anything that window still holds.
        plain.reset();

        std::unique_ptr<QQuickWindow> again(show(sceneQml));
        ASSERT_TRUE(again);
        EXPECT_TRUE(drawn(again.get(), {{QPoint(35, 60), kRed}, {QPoint(80, 60), kGreen}}).first)
            << "a scene shown after it does not draw";
    }
}

// Textures dropped on the GUI thread while a window draws. Deleting them there would take a
// context of the share group made on the GUI thread, and one made while a render thread drew
// crashed that thread's frames in the software driver now and then (merged batches, the editor's
// page tests). The pages below go with their viewport first, so their textures have no viewport
// to hand themselves to; the window keeps drawing merged batches the whole time.
TEST(EngineMaterialDrawing, TexturesDroppedWhileAWindowDrawsGoOnItsRenderThread) {
    // The 80 rectangles stand in 8 rows of 10 and turn without end, so the window has a reason to
    // draw new frames whether or not the test asks for them. The holder is where the pages are put
    // one after another.
    const QByteArray windowQml = kImports +
                                 "import QtQuick.Window 2.12\n"
                                 "Window { width: 200; height: 150; visible: true\n"
                                 "  Repeater { model: 80\n"
                                 "    Rectangle { x: (index % 10) * 20; y: Math.floor(index / 10) * 15;"
                                 " width: 12; height: 10; color: index % 2 ? 'blue' : 'red'\n"
                                 "      RotationAnimation on rotation { from: 0; to: 360; duration: 400;"
                                 " loops: Animation.Infinite } } }\n"
                                 "  Text { y: 130; text: 'drawn while textures go' }\n"
                                 "  Item { objectName: 'holder'; width: 80; height: 60 } }";
    // The viewport is declared ahead of the texture, the reverse of the page in
    // APageThatGoesFreesItsTextures, and is destroyed first. The id tex still resolves, since ids
    // do not depend on the order of declaration.
    const QByteArray pageQml =
        kImports +
        "Item { anchors.fill: parent\n"
        "  Viewport { anchors.fill: parent; camera: cam\n"
        "    Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }\n"
        "    MeshRenderer { mesh: Mesh { constructor: newTriangledConstructor().quad(40, 40) }\n"
        "      material: Material { shader: " +
        kTextureShader +
        "\n        properties: newMaterialProperties().setUniform('TEXTURE', tex) } } }\n"
        "  OGLTexture { id: tex; objectName: 'tex'\n"
        "    constructor: newRgbaTextureConstructor().setTextureSize(Qt.size(1, 1))"
        ".setData([0, 1, 0, 1]) } }";
    QQmlEngine engine;
    QQmlComponent windowComponent(&engine);
    windowComponent.setData(windowQml, QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(windowComponent.create()));
    ASSERT_TRUE(window) << windowComponent.errorString().toStdString();
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return window->isExposed(); }));
    auto* holder = window->findChild<QQuickItem*>(QStringLiteral("holder"));
    ASSERT_NE(holder, nullptr);
    QQmlComponent pageComponent(&engine);
    pageComponent.setData(pageQml, QUrl());
    const int before = DeleteTextureTask::deletedCount();
    // Taken as a starting value, like the deletion count, because earlier tests in the same
    // program may already have made such contexts.
    const int contextsBefore = DeleteTextureTask::guiThreadContextsMade();
    const int pages = 40;
    for (int i = 0; i < pages; ++i) {
        auto* page = qobject_cast<QQuickItem*>(pageComponent.create());
        ASSERT_TRUE(page) << pageComponent.errorString().toStdString();
        // Sets the visual parent, which brings the page into the window but does not make the
        // holder its owner. The test deletes the page itself at the end of the round.
        page->setParentItem(holder);
        auto* texture = page->findChild<OGLTexture*>(QStringLiteral("tex"));
        ASSERT_NE(texture, nullptr);
        // Each page must have a real texture before it goes. A page deleted earlier would have
        // nothing to delete, and the total of 40 below would not be reached.
        ASSERT_TRUE(eventuallyProcessingEvents([&] { return texture->textureId() != 0; }));
        delete page;
    }
    // Deletions may come frames after their page is gone, so the wait keeps asking for frames. It
    // demands the exact total: a texture deleted twice would fail it just as one left behind
    // would.
    EXPECT_TRUE(eventuallyProcessingEvents([&] {
        window->update();
        return DeleteTextureTask::deletedCount() == before + pages;
    })) << DeleteTextureTask::deletedCount() - before
        << " of " << pages << " textures deleted";
    // The total alone does not tell which thread did the work. An unchanged count of contexts made
    // on the GUI thread rules out the path that this test is meant to exclude.
    EXPECT_EQ(DeleteTextureTask::guiThreadContextsMade(), contextsBefore);
}

} // namespace
