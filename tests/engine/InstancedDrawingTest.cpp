// Copies of a mesh drawn for real from records: each copy takes its record's attributes, a
// rewritten record reaches the GPU alone, and the inputs a copy advanced are plain again for the
// next mesh. In a viewport the copies are one renderer and one draw.

#include "GlTestSupport.h"
#include "support/EngineTestSupport.h"

#include "engine/InstanceBuffer.h"
#include "engine/InstancedMeshRenderer.h"
#include "engine/Mesh.h"
#include "engine/TriangledMeshConstructor.h"
#include "engine/Viewport.h"

#include <QCoreApplication>
#include <QOpenGLFunctions>

#include <functional>
#include <memory>

using namespace EngineTest;
using namespace OndrixQt3DEngine;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kYellow(255, 255, 0);
const QColor kBlack(0, 0, 0);

// Places each copy at its OFFSET (normalised device coordinates) in its TINT. TINT sits at the
// location the colour program reads COLOR from: an input left advancing per copy would show there.
class InstancedProgram {
public:
    QOpenGLShaderProgram& bind() {
        if (!m_program) {
            m_program = std::make_unique<QOpenGLShaderProgram>();
            m_program->addShaderFromSourceCode(QOpenGLShader::Vertex,
                                               "attribute vec3 POSITION;\n"
                                               "attribute vec2 OFFSET;\n"
                                               "attribute vec4 TINT;\n"
                                               "varying vec4 vTINT;\n"
                                               "void main() {\n"
                                               "    gl_Position = vec4(POSITION.xy + OFFSET, 0.0, 1.0);\n"
                                               "    vTINT = TINT;\n"
                                               "}\n");
            m_program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                               "#ifdef GL_ES\n"
                                               "precision highp float;\n"
                                               "#endif\n"
                                               "varying vec4 vTINT;\n"
                                               "void main() { gl_FragColor = vTINT; }\n");
            m_program->bindAttributeLocation("TINT", TestColorProgram::colorLocation);
            EXPECT_TRUE(m_program->link()) << m_program->log().toStdString();
            m_program->moveToThread(QCoreApplication::instance()->thread());
        }
        m_program->bind();
        return *m_program;
    }

private:
    std::unique_ptr<QOpenGLShaderProgram> m_program;
};

// A square of side 2 * half around the origin as two triangles, without indices.
class PlainSquare : public BasicMeshConstructor {
public:
    explicit PlainSquare(float half) {
        m_positions << QVector3D(-half, -half, 0) << QVector3D(half, -half, 0) << QVector3D(-half, half, 0)
                    << QVector3D(half, -half, 0) << QVector3D(half, half, 0) << QVector3D(-half, half, 0);
    }
};

// Two triangles low in the picture, red on the left and green on the right, by vertex colour.
class TwoColours : public BasicMeshConstructor {
public:
    TwoColours() {
        const uint32_t red = packColor(255, 0, 0, 255);
        const uint32_t green = packColor(0, 255, 0, 255);
        m_positions << QVector3D(-0.9f, -0.9f, 0) << QVector3D(-0.1f, -0.9f, 0) << QVector3D(-0.5f, -0.3f, 0)
                    << QVector3D(0.1f, -0.9f, 0) << QVector3D(0.9f, -0.9f, 0) << QVector3D(0.5f, -0.3f, 0);
        m_colors << red << red << red << green << green << green;
    }
};

void writeRecord(InstanceBuffer& buffer, int index, float x, float y, const QColor& tint) {
    const float record[] = {x, y, float(tint.redF()), float(tint.greenF()), float(tint.blueF()), 1.0f};
    ASSERT_TRUE(buffer.setInstance(index, record));
}

class EngineInstancedDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_instances.setLayout({{"OFFSET", 2}, {"TINT", 4}}));
        m_instances.setCount(3);
        writeRecord(m_instances, 0, -0.6f, 0.5f, kRed);
        writeRecord(m_instances, 1, 0.0f, 0.5f, kGreen);
        writeRecord(m_instances, 2, 0.6f, 0.5f, kBlue);
        m_twoColours.setConstructor(new TwoColours());
    }

    // Clears to black and draws `mesh` once per record, then the two-coloured triangles with the
    // colour program.
    QImage draw(Mesh& mesh) {
        return m_window.render([&](QOpenGLFunctions& gl) {
            gl.glClearColor(0, 0, 0, 1);
            gl.glClear(GL_COLOR_BUFFER_BIT);
            gl.glDisable(GL_CULL_FACE);
            gl.glDisable(GL_DEPTH_TEST);
            gl.glDisable(GL_BLEND);
            QOpenGLShaderProgram& instanced = m_instancedProgram.bind();
            mesh.draw(&instanced, &m_instances);
            instanced.release();
            QOpenGLShaderProgram& plain = m_colorProgram.bind();
            m_twoColours.draw(&plain);
            plain.release();
        });
    }
    QPoint at(float x, float y) const { return pixelOf(QSize(160, 120), x, y); }
    ::testing::AssertionResult shows(const QImage& image, float x, float y, const QColor& colour) const {
        return pixelIs(image, at(x, y).x(), at(x, y).y(), colour);
    }

    GlTestWindow m_window;
    InstancedProgram m_instancedProgram;
    TestColorProgram m_colorProgram;
    InstanceBuffer m_instances;
    Mesh m_twoColours;
};

TEST_F(EngineInstancedDrawing, EachCopyTakesItsRecord) {
    const struct {
        const char* what;
        std::function<BasicMeshConstructor*(Mesh&)> make;
    } meshes[] = {
        {"indexed strip", [](Mesh& mesh) { return mesh.newTriangledConstructor()->quad(0.3f, 0.3f); }},
        {"triangle list", [](Mesh&) { return new PlainSquare(0.15f); }},
    };
    for (const auto& m : meshes) {
        SCOPED_TRACE(m.what);
        Mesh mesh;
        mesh.setConstructor(m.make(mesh));
        const QImage image = draw(mesh);
        saveScreenshot(image,
                       QStringLiteral("instanced-copies-") + QString::fromLatin1(m.what).replace(' ', '-'));
        EXPECT_TRUE(shows(image, -0.6f, 0.5f, kRed));
        EXPECT_TRUE(shows(image, 0.0f, 0.5f, kGreen));
        EXPECT_TRUE(shows(image, 0.6f, 0.5f, kBlue));
        EXPECT_TRUE(shows(image, -0.3f, 0.5f, kBlack));
        EXPECT_TRUE(shows(image, 0.0f, 0.0f, kBlack));
        // The next mesh reads its colours per vertex again.
        EXPECT_TRUE(shows(image, -0.5f, -0.8f, kRed));
        EXPECT_TRUE(shows(image, 0.5f, -0.8f, kGreen));
    }
}

// A rewritten record reaches the buffer alone; records next to each other go in one write,
// growth past the buffer's room and a new layout fill it anew, and no records draw nothing.
TEST_F(EngineInstancedDrawing, OnlyRewrittenRecordsAreUploaded) {
    Mesh mesh;
    mesh.setConstructor(mesh.newTriangledConstructor()->quad(0.3f, 0.3f));
    const qint64 recordBytes = 6 * qint64(sizeof(float));
    QImage image = draw(mesh);
    ASSERT_EQ(m_instances.fullUploads(), 1);
    ASSERT_EQ(m_instances.uploadedBytes(), 3 * recordBytes);

    struct Step {
        const char* what;
        std::function<void()> change;
        qint64 uploaded;
        int fullUploads;
    };
    const Step steps[] = {
        {"one record moved", [&] { writeRecord(m_instances, 1, 0.0f, -0.1f, kYellow); }, recordBytes, 0},
        {"the same values again", [&] { writeRecord(m_instances, 1, 0.0f, -0.1f, kYellow); }, 0, 0},
        {"the first and the last",
         [&] {
             writeRecord(m_instances, 2, 0.6f, 0.5f, kGreen);
             writeRecord(m_instances, 0, -0.6f, 0.5f, kBlue);
         },
         2 * recordBytes, 0},
        {"two neighbours, written twice each",
         [&] {
             writeRecord(m_instances, 1, 0.0f, 0.5f, kRed);
             writeRecord(m_instances, 0, -0.6f, 0.5f, kYellow);
             writeRecord(m_instances, 1, 0.0f, 0.5f, kGreen);
             writeRecord(m_instances, 0, -0.6f, 0.5f, kRed);
         },
         2 * recordBytes, 0},
        {"one more record, within the room", [&] { m_instances.setCount(4); }, recordBytes, 0},
        {"growth past the room", [&] { m_instances.setCount(40); }, 40 * recordBytes, 1},
        {"back to three", [&] { m_instances.setCount(3); }, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const qint64 uploadedBefore = m_instances.uploadedBytes();
        const int fullBefore = m_instances.fullUploads();
        step.change();
        image = draw(mesh);
        EXPECT_EQ(m_instances.uploadedBytes() - uploadedBefore, step.uploaded);
        EXPECT_EQ(m_instances.fullUploads() - fullBefore, step.fullUploads);
    }
    saveScreenshot(image, QStringLiteral("instanced-rewritten"));
    EXPECT_TRUE(shows(image, -0.6f, 0.5f, kRed));
    EXPECT_TRUE(shows(image, 0.0f, 0.5f, kGreen));
    EXPECT_TRUE(shows(image, 0.6f, 0.5f, kGreen));
    EXPECT_TRUE(shows(image, 0.0f, -0.1f, kBlack));

    // Records 3 .. 39 went with the shrink; grown again, the others are as they were.
    m_instances.setCount(4);
    image = draw(mesh);
    EXPECT_TRUE(shows(image, 0.6f, 0.5f, kGreen));

    m_instances.setCount(1);
    ASSERT_TRUE(m_instances.setLayout({{"OFFSET", 2}}));
    ASSERT_TRUE(m_instances.setLayout({{"OFFSET", 2}, {"TINT", 4}}));
    writeRecord(m_instances, 0, 0.0f, 0.0f, kBlue);
    const int fullBefore = m_instances.fullUploads();
    image = draw(mesh);
    EXPECT_EQ(m_instances.fullUploads(), fullBefore + 1);
    EXPECT_TRUE(shows(image, 0.0f, 0.0f, kBlue));
    EXPECT_TRUE(shows(image, -0.6f, 0.5f, kBlack));

    m_instances.setCount(0);
    image = draw(mesh);
    EXPECT_TRUE(shows(image, 0.0f, 0.0f, kBlack));
    EXPECT_TRUE(shows(image, -0.5f, -0.8f, kRed));
}

const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\n";

// A 160 x 120 viewport drawing on demand: forty copies of a 10-unit square in a row, with their
// offsets and tints from QML, through one renderer.
const QByteArray kRowScene =
    kImports + "Item { anchors.fill: parent\n"
               "  Viewport { objectName: 'v'; anchors.fill: parent; renderOnDemand: true; camera: cam\n"
               "    clearColor: '#000000'\n"
               "    Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }\n"
               "    InstanceBuffer { id: row; objectName: 'row'; count: 4\n"
               "      layout: [{ name: 'OFFSET', size: 2 }, { name: 'TINT', size: 4 }]\n"
               "      Component.onCompleted: {\n"
               "        setInstance(0, [-60, 0, 1, 0, 0, 1]); setInstance(1, [-20, 0, 0, 1, 0, 1])\n"
               "        setInstance(2, [20, 0, 0, 0, 1, 1]); setInstance(3, [60, 0, 1, 1, 0, 1]) } }\n"
               "    InstancedMeshRenderer { objectName: 'r'; instances: row\n"
               "      mesh: Mesh { constructor: newTriangledConstructor().quad(10, 10) }\n"
               "      material: Material { properties: newMaterialProperties().setCullFaceEnabled(false)\n"
               "        shader: Shader { vertexShaderCode: 'attribute vec3 POSITION; attribute vec2 OFFSET;"
               " attribute vec4 TINT; uniform mat4 MVPMATRIX; varying vec4 vTINT; void main() {"
               " gl_Position = MVPMATRIX * vec4(POSITION.xy + OFFSET, POSITION.z, 1.0); vTINT = TINT; }'\n"
               "          fragmentShaderCode: '#ifdef GL_ES\\nprecision highp float;\\n#endif\\n"
               "varying vec4 vTINT; void main() { gl_FragColor = vTINT; }' } } } } }";

TEST(EngineInstancedMeshRendererDrawing, CopiesAreOneDrawAndFollowTheirRecords) {
    GlQmlWindow window(kRowScene, QSize(160, 120));
    auto* viewport = window.find<Viewport>("v");
    auto* row = window.find<InstanceBuffer>("row");
    ASSERT_TRUE(viewport && row);
    QImage image;
    const auto settlesTo = [&](const std::function<bool(const QImage&)>& ready) {
        return eventuallyProcessingEvents([&] {
            viewport->markDirty();
            image = window.grab();
            return ready(image);
        });
    };
    // The camera's centre is the window's; x grows to the right, y upwards.
    ASSERT_TRUE(settlesTo([](const QImage& i) { return pixelIs(i, 20, 60, kRed); }));
    saveScreenshot(image, QStringLiteral("instanced-renderer-row"));
    EXPECT_TRUE(pixelIs(image, 60, 60, kGreen));
    EXPECT_TRUE(pixelIs(image, 100, 60, kBlue));
    EXPECT_TRUE(pixelIs(image, 140, 60, kYellow));
    EXPECT_TRUE(pixelIs(image, 40, 60, kBlack));
    EXPECT_EQ(viewport->drawsInLastFrame(), 1);

    // A record written from C++ alone brings the frame that shows it.
    const float moved[] = {-20, 40, 1, 0, 0, 1};
    const int frames = viewport->paintedFrames();
    ASSERT_TRUE(row->setInstance(1, moved));
    EXPECT_TRUE(eventuallyProcessingEvents([&] { return viewport->paintedFrames() > frames; }));
    image = window.grab();
    EXPECT_TRUE(pixelIs(image, 60, 20, kRed));
    EXPECT_TRUE(pixelIs(image, 60, 60, kBlack));
    EXPECT_TRUE(pixelIs(image, 100, 60, kBlue));

    // Another buffer given to the renderer is drawn at once.
    InstanceBuffer other;
    ASSERT_TRUE(other.setLayout({{"OFFSET", 2}, {"TINT", 4}}));
    other.setCount(1);
    const float alone[] = {0, -40, 0, 1, 0, 1};
    ASSERT_TRUE(other.setInstance(0, alone));
    auto* renderer = window.find<InstancedMeshRenderer>("r");
    const int framesBefore = viewport->paintedFrames();
    renderer->setInstances(&other);
    EXPECT_TRUE(eventuallyProcessingEvents([&] { return viewport->paintedFrames() > framesBefore; }));
    image = window.grab();
    EXPECT_TRUE(pixelIs(image, 80, 100, kGreen));
    EXPECT_TRUE(pixelIs(image, 100, 60, kBlack));
    renderer->setInstances(row);

    // Without records the renderer issues no draw.
    row->setCount(0);
    EXPECT_TRUE(settlesTo([&](const QImage& i) { return pixelIs(i, 100, 60, kBlack); }));
    EXPECT_EQ(viewport->drawsInLastFrame(), 0);
}

} // namespace
