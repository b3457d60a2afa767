// Meshes drawn for real: the vertex and index buffers reach a program of the attribute contract,
// and a mesh without a block leaves that input to its constant value.

#include "GlTestSupport.h"
#include "support/EngineTestSupport.h"

#include "engine/LinedMeshConstructor.h"
#include "engine/Mesh.h"
#include "engine/TriangledMeshConstructor.h"

#include <QOpenGLFunctions>

using namespace EngineTest;
using OndrixQt3DEngine::BasicMeshConstructor;
using OndrixQt3DEngine::LinedMeshConstructor;
using OndrixQt3DEngine::Mesh;
using OndrixQt3DEngine::TriangledMeshConstructor;

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);
const QColor kMagenta(255, 0, 255);
const QColor kBlack(0, 0, 0);

// Triangles with one colour each, as given.
class TriangleList : public BasicMeshConstructor {
public:
    void add(const QVector<QVector3D>& corners, const QColor& color, bool withColor = true) {
        for (const QVector3D& corner : corners) {
            m_positions.append(corner);
            if (withColor)
                m_colors.append(
                    packColor(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()), 255));
        }
    }
    void dropLastColor() { m_colors.removeLast(); }
};

const QVector<QVector3D> kLeftTriangle = {{-0.9f, -0.8f, 0}, {-0.1f, -0.8f, 0}, {-0.5f, 0.8f, 0}};
const QVector<QVector3D> kRightTriangle = {{0.1f, -0.8f, 0}, {0.9f, -0.8f, 0}, {0.5f, 0.8f, 0}};

class EngineMeshDrawing : public ::testing::Test {
protected:
    // Clears to black, sets the constant COLOR value to magenta and draws `meshes` in order.
    QImage draw(const QVector<Mesh*>& meshes) {
        return m_window.render([&](QOpenGLFunctions& gl) {
            gl.glClearColor(0, 0, 0, 1);
            gl.glClear(GL_COLOR_BUFFER_BIT);
            gl.glDisable(GL_CULL_FACE);
            gl.glDisable(GL_DEPTH_TEST);
            gl.glDisable(GL_BLEND);
            QOpenGLShaderProgram& program = m_program.bind();
            gl.glVertexAttrib4f(TestColorProgram::colorLocation, 1, 0, 1, 1);
            for (Mesh* mesh : meshes)
                mesh->draw(&program);
            program.release();
        });
    }
    QPoint at(float x, float y) const { return pixelOf(QSize(160, 120), x, y); }

    GlTestWindow m_window;
    TestColorProgram m_program;
};

TEST_F(EngineMeshDrawing, TrianglesStripsAndLines) {
    auto* triangles = new TriangleList();
    triangles->add(kLeftTriangle, kRed);
    triangles->add(kRightTriangle, kGreen);
    Mesh list;
    list.setConstructor(triangles);

    Mesh strip;
    strip.setConstructor(strip.newTriangledConstructor()->quad(0.5f, 0.5f)); // indexed strip, red

    Mesh lines;
    // The row of pixels just above the middle, and a column right of the middle.
    const float row = 0.5f / 60.0f;
    const float column = 0.5f / 80.0f;
    lines.setConstructor(lines.newLinedConstructor()
                             ->setCurrentColor(kBlue)
                             ->line(QVector3D(-0.95f, 0.9f + row, 0), QVector3D(0.95f, 0.9f + row, 0))
                             ->line(QVector3D(0.98f - column, -0.9f, 0), QVector3D(0.98f - column, 0.9f, 0)));

    const QImage image = draw({&list, &strip, &lines});
    saveScreenshot(image, QStringLiteral("mesh-triangles-strip-lines"));
    EXPECT_TRUE(pixelIs(image, at(-0.5f, -0.5f).x(), at(-0.5f, -0.5f).y(), kRed));
    EXPECT_TRUE(pixelIs(image, at(0.5f, -0.5f).x(), at(0.5f, -0.5f).y(), kGreen));
    EXPECT_TRUE(pixelIs(image, at(0, 0).x(), at(0, 0).y(), kRed)); // the strip
    EXPECT_TRUE(pixelIs(image, at(0, 0.4f).x(), at(0, 0.4f).y(), kBlack));
    EXPECT_TRUE(pixelIs(image, at(0, 0.9f + row).x(), at(0, 0.9f + row).y(), kBlue));
    EXPECT_TRUE(pixelIs(image, at(0.98f - column, 0).x(), at(0.98f - column, 0).y(), kBlue));
    // The line drawing has no normals or texture coordinates: only two blocks.
    ASSERT_TRUE(lines.constructor());
    EXPECT_EQ(lines.constructor()->attributes().size(), 2);
}

TEST_F(EngineMeshDrawing, AMeshWithoutColoursGetsTheConstantValue) {
    auto* coloured = new Mesh();
    auto* colouredList = new TriangleList();
    colouredList->add(kLeftTriangle, kGreen);
    coloured->setConstructor(colouredList);
    Mesh plain;
    auto* plainList = new TriangleList();
    plainList->add(kRightTriangle, QColor(), false);
    plain.setConstructor(plainList);

    QImage image = draw({coloured, &plain});
    saveScreenshot(image, QStringLiteral("mesh-constant-colour"));
    EXPECT_TRUE(pixelIs(image, at(-0.5f, -0.5f).x(), at(-0.5f, -0.5f).y(), kGreen));
    EXPECT_TRUE(pixelIs(image, at(0.5f, -0.5f).x(), at(0.5f, -0.5f).y(), kMagenta));

    delete coloured; // its buffers go with it
    image = draw({&plain});
    saveScreenshot(image, QStringLiteral("mesh-constant-colour-after-deletion"));
    EXPECT_TRUE(pixelIs(image, at(-0.5f, -0.5f).x(), at(-0.5f, -0.5f).y(), kBlack));
    EXPECT_TRUE(pixelIs(image, at(0.5f, -0.5f).x(), at(0.5f, -0.5f).y(), kMagenta));
}

TEST_F(EngineMeshDrawing, WhatAMeshDrawsChangesOnlyWithAnAssignment) {
    Mesh mesh;
    auto* list = new TriangleList();
    list->add(kLeftTriangle, kRed);
    mesh.setConstructor(list);
    QImage image = draw({&mesh});
    EXPECT_TRUE(pixelIs(image, at(-0.5f, -0.5f).x(), at(-0.5f, -0.5f).y(), kRed));

    // Grown without being assigned again: the buffers, and what is drawn, stay as they were.
    list->add(kRightTriangle, kGreen);
    image = draw({&mesh});
    EXPECT_TRUE(pixelIs(image, at(0.5f, -0.5f).x(), at(0.5f, -0.5f).y(), kBlack));

    mesh.setConstructor(list);
    image = draw({&mesh});
    EXPECT_TRUE(pixelIs(image, at(0.5f, -0.5f).x(), at(0.5f, -0.5f).y(), kGreen));

    // A colour list one short is left out: the constant value shows instead of reading past it.
    list->dropLastColor();
    const auto log = TestSupport::captureQtMessages();
    mesh.setConstructor(list);
    image = draw({&mesh});
    EXPECT_TRUE(pixelIs(image, at(-0.5f, -0.5f).x(), at(-0.5f, -0.5f).y(), kMagenta));
    EXPECT_EQ(log.countContaining("the COLOR block does not have one entry per position"), 1u);

    // A constructor deleted by its owner draws nothing.
    delete list;
    image = draw({&mesh});
    EXPECT_TRUE(pixelIs(image, at(-0.5f, -0.5f).x(), at(-0.5f, -0.5f).y(), kBlack));
}

TEST_F(EngineMeshDrawing, NothingToDraw) {
    Mesh empty;
    Mesh indicesOnly;
    auto* constructor = indicesOnly.newTriangledConstructor();
    constructor->quad();
    constructor->BasicMeshConstructor::clear();
    indicesOnly.setConstructor(constructor);
    Mesh noPositions;
    noPositions.setConstructor(noPositions.newLinedConstructor());
    const QImage image = draw({&empty, &indicesOnly, &noPositions});
    EXPECT_TRUE(pixelIs(image, at(0, 0).x(), at(0, 0).y(), kBlack));
}

} // namespace
