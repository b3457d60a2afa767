// Mesh data without GL: the buffer layout, the line and triangle builders, OBJ files and how a
// mesh takes over its constructor.

#include "support/EngineTestSupport.h"

#include "engine/LinedMeshConstructor.h"
#include "engine/Mesh.h"
#include "engine/TriangledMeshConstructor.h"
#include "engine/VertexLayout.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

using namespace EngineTest;
using OndrixQt3DEngine::BasicMeshConstructor;
using OndrixQt3DEngine::LinedMeshConstructor;
using OndrixQt3DEngine::Mesh;
using OndrixQt3DEngine::TriangledMeshConstructor;
using OndrixQt3DEngine::VertexAttribute;

namespace {

// Checks the data side of meshes, from the calls that build shapes to the blocks and ownership a
// mesh ends up with. The builders append to parallel lists of positions, normals, colours and
// texture coordinates, and vertexLayout turns the sizes of such lists into byte offsets, so the
// tests compare list sizes and chosen entries with values worked out by hand. Where a refusal is
// expected, message capture starts before the call that logs it. The QML tests load a Scene and
// pick objects by objectName. The ownership tests hold constructors in QPointer, which turns null
// when its object is deleted.
const QByteArray kImports = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\n";

// Expected colours go through the same packColor as the builders, so these tests compare colours
// without fixing the byte order of the packed value.
uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return BasicMeshConstructor::packColor(r, g, b, a);
}

// Blocks lie one after another, not interleaved. An entry takes 12 bytes for a position or normal,
// 4 for a colour and 8 for a texture coordinate. With four vertices that gives offsets 0, 48, 96
// and 112, and 112 + 32 = 144 bytes in total.
TEST(EngineVertexLayout, BlocksFollowEachOther) {
    // The numeric values of GL_FLOAT and GL_UNSIGNED_BYTE.
    constexpr uint32_t kFloat = 0x1406;
    constexpr uint32_t kUnsignedByte = 0x1401;
    const struct {
        const char* what;
        int positions, normals, colors, texCoords;
        uint32_t bytes;
        QVector<VertexAttribute> attributes;
        // Names the blocks that have entries, but not one per position. An empty block is just
        // absent and is not listed, and without positions nothing is listed at all.
        QVector<QByteArray> leftOut;
    } cases[] = {
        {"positions and colours",
         3,
         0,
         3,
         0,
         48,
         {{"POSITION", 3, kFloat, 0}, {"COLOR", 4, kUnsignedByte, 36}},
         {}},
        {"all four blocks",
         4,
         4,
         4,
         4,
         144,
         {{"POSITION", 3, kFloat, 0},
          {"NORMAL", 3, kFloat, 48},
          {"COLOR", 4, kUnsignedByte, 96},
          {"TEXCOORD", 2, kFloat, 112}},
         {}},
        {"positions only", 2, 0, 0, 0, 24, {{"POSITION", 3, kFloat, 0}}, {}},
        {"no positions", 0, 3, 3, 3, 0, {}, {}},
        // A sphere after a quad without clear(): colours and texture coordinates of the quad only.
        {"mismatched blocks are left out",
         4164,
         4164,
         4,
         4,
         4164 * 24,
         {{"POSITION", 3, kFloat, 0}, {"NORMAL", 3, kFloat, 4164 * 12}},
         {"COLOR", "TEXCOORD"}},
        {"a block after a left-out one starts where the written ones end",
         2,
         1,
         2,
         2,
         24 + 8 + 16,
         {{"POSITION", 3, kFloat, 0}, {"COLOR", 4, kUnsignedByte, 24}, {"TEXCOORD", 2, kFloat, 32}},
         {"NORMAL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto layout = OndrixQt3DEngine::vertexLayout(c.positions, c.normals, c.colors, c.texCoords);
        EXPECT_EQ(layout.byteSize, c.bytes);
        // Compares the order as well: an attribute list with the right offsets in another sequence
        // would fail.
        EXPECT_EQ(layout.attributes, c.attributes);
        EXPECT_EQ(layout.leftOut, c.leftOut);
    }
}

// A circle is 64 separate segments by default, each with its own two end points, hence 128
// vertices. Point 2k + 1 is repeated as point 2k + 2, and the last point falls on the first.
TEST(EngineLinedMesh, Circles) {
    const float step = 6.2831855f / 64.0f;
    LinedMeshConstructor lines;
    lines.circle(1.0f);
    ASSERT_EQ(lines.vertexCount(), 128);
    EXPECT_EQ(lines.colors(), QVector<uint32_t>(128, rgba(0, 0, 0, 255)));
    // 1 is GL_LINES: vertices are taken in pairs, so no index list is needed.
    EXPECT_EQ(lines.primitiveMode(), 1u);
    // The default rotation is a half turn about z: the circle starts at -x.
    EXPECT_TRUE(near(lines.positions()[0], QVector3D(-1, 0, 0), 1e-6f));
    // The half turn negates x and y, so the point at angle step, (cos, sin), lands at (-cos,
    // -sin).
    EXPECT_TRUE(near(lines.positions()[1], QVector3D(-std::cos(step), -std::sin(step), 0), 1e-6f));
    EXPECT_TRUE(near(lines.positions()[127], QVector3D(-1, 0, 0), 1e-6f)); // closed
    EXPECT_TRUE(lines.normals().isEmpty() && lines.texCoords().isEmpty() && lines.indices().isEmpty());

    // An explicit +z normal gives no half turn: this circle starts at +x, unlike the one above.
    // The QML test below relies on this difference to tell the two overloads apart.
    LinedMeshConstructor aroundZ;
    aroundZ.circle(1.0f, QVector3D(), QVector3D(0, 0, 1));
    EXPECT_TRUE(near(aroundZ.positions()[0], QVector3D(1, 0, 0), 1e-6f));
    EXPECT_TRUE(near(aroundZ.positions()[1], QVector3D(std::cos(step), std::sin(step), 0), 1e-6f));

    // For the first and third rows the expected first point is the cross product of +y and the
    // normal: (0, 1, 0) x (0, 0.6, 0.8) = (0.8, 0, 0), whose length 0.8 is the sine of the angle
    // between them. That product is zero for the +y normal, where the circle starts at +x instead.
    const struct {
        QVector3D normal;
        QVector3D firstPoint;
        float radius;
    } normals[] = {
        {{1, 0, 0}, {0, 0, -1}, 1.0f},
        {{0, 1, 0}, {1, 0, 0}, 1.0f},
        {{0, 0.6f, 0.8f}, {0.8f, 0, 0}, 0.8f}, // axes of length sin(phi)
    };
    for (const auto& n : normals) {
        LinedMeshConstructor tilted;
        tilted.circle(1.0f, QVector3D(1, 2, 3), n.normal);
        EXPECT_TRUE(near(tilted.positions()[0], QVector3D(1, 2, 3) + n.firstPoint, 1e-6f));
        // Checking the distance of each point, not just the first, covers both axes of the circle:
        // a second axis of another length would make an ellipse.
        for (const QVector3D& point : tilted.positions())
            EXPECT_NEAR((point - QVector3D(1, 2, 3)).length(), n.radius, 1e-5f);
    }
}

TEST(EngineLinedMesh, ShapesAndColours) {
    LinedMeshConstructor ellipse;
    // Four segments put the points at quarter turns, where the coordinates are simply plus or
    // minus the half axes 2 and 1.
    ellipse.setSegmentsCount(4);
    ellipse.ellipse(QVector3D(), 2, 1, QQuaternion());
    const QVector<QVector3D> expected = {{2, 0, 0},  {0, 1, 0},  {0, 1, 0},  {-2, 0, 0},
                                         {-2, 0, 0}, {0, -1, 0}, {0, -1, 0}, {2, 0, 0}};
    ASSERT_EQ(ellipse.vertexCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(near(ellipse.positions()[i], expected[i], 1e-6f)) << i;

    LinedMeshConstructor cross;
    // The size is the full length of each line, so 2 reaches one unit to either side of the
    // centre. The pairs come in the order x, y, z.
    cross.crossLine(QVector3D(1, 2, 3), QColor(10, 20, 30, 40), 2);
    EXPECT_EQ(cross.positions(),
              (QVector<QVector3D>{{2, 2, 3}, {0, 2, 3}, {1, 3, 3}, {1, 1, 3}, {1, 2, 4}, {1, 2, 2}}));
    EXPECT_EQ(cross.colors(), QVector<uint32_t>(6, rgba(10, 20, 30, 40)));

    LinedMeshConstructor rectangle;
    // The sizes 2 and 1 are half extents. The radius shortens the straight edges, so the bottom
    // one runs from -2 + 0.5 = -1.5 to 1.5 at y = -1. The four edges come first with 8 vertices,
    // then four corner arcs of 64 segments with 128 vertices each.
    rectangle.roundedRectangle(QVector3D(), 2, 1, 0.5f, QQuaternion());
    ASSERT_EQ(rectangle.vertexCount(), 8 + 4 * 128);
    EXPECT_TRUE(near(rectangle.positions()[0], QVector3D(-1.5f, -1, 0), 1e-6f));
    EXPECT_TRUE(near(rectangle.positions()[1], QVector3D(1.5f, -1, 0), 1e-6f));
    // The first corner starts at angle 0 around (1.5, 0.5) and ends at pi / 2.
    EXPECT_TRUE(near(rectangle.positions()[8], QVector3D(2, 0.5f, 0), 1e-6f));
    EXPECT_TRUE(near(rectangle.positions()[8 + 127], QVector3D(1.5f, 1, 0), 1e-6f));

    LinedMeshConstructor frame;
    // Even entries are the origin and odd ones the axis ends. The quarter turn about z sends x to
    // +y and y to -x, so with length 2 the ends are (1, 1 + 2, 1), (1 - 2, 1, 1) and, unturned,
    // (1, 1, 1 + 2).
    frame.coordSyst(QVector3D(1, 1, 1), QQuaternion::fromAxisAndAngle(0, 0, 1, 90), 2);
    EXPECT_TRUE(near(frame.positions()[1], QVector3D(1, 3, 1), 1e-6f));
    EXPECT_TRUE(near(frame.positions()[3], QVector3D(-1, 1, 1), 1e-6f));
    EXPECT_TRUE(near(frame.positions()[5], QVector3D(1, 1, 3), 1e-6f));
    EXPECT_EQ(frame.colors(),
              (QVector<uint32_t>{rgba(255, 0, 0, 255), rgba(255, 0, 0, 255), rgba(0, 255, 0, 255),
                                 rgba(0, 255, 0, 255), rgba(0, 0, 255, 255), rgba(0, 0, 255, 255)}));

    LinedMeshConstructor mixed;
    mixed.setCurrentColor(QColor(1, 2, 3, 128));
    mixed.line(QVector3D(), QVector3D(1, 0, 0));
    // Colours passed to a call hold for that call alone: the ray after it is drawn in the current
    // colour again. Each end point keeps its own colour.
    mixed.line(QVector3D(), QColor(Qt::red), QVector3D(1, 0, 0), QColor(Qt::blue));
    mixed.ray(QVector3D(0, 0, 5));
    EXPECT_EQ(mixed.colors(),
              (QVector<uint32_t>{rgba(1, 2, 3, 128), rgba(1, 2, 3, 128), rgba(255, 0, 0, 255),
                                 rgba(0, 0, 255, 255), rgba(1, 2, 3, 128), rgba(1, 2, 3, 128)}));
    mixed.clear();
    EXPECT_EQ(mixed.vertexCount(), 0);
    EXPECT_EQ(mixed.currentColor(), QColor(1, 2, 3, 128)); // clear() keeps the colour
}

// Counts from 0 to 65536 are accepted. A refused count changes nothing, so the last accepted value
// stays in force: 64 at first, then 65536 after the attempt with 65537.
TEST(EngineLinedMesh, SegmentCounts) {
    LinedMeshConstructor none;
    // Zero is a valid count, not an error: curves then add no vertices, and the calls still return
    // the builder for chaining.
    none.setSegmentsCount(0);
    none.circle(1.0f)->arc(QVector3D(), 1, 1, 0, 1, QQuaternion());
    EXPECT_EQ(none.vertexCount(), 0);
    none.roundedRectangle(QVector3D(), 2, 1, 0.5f, QQuaternion());
    EXPECT_EQ(none.vertexCount(), 8); // the straight edges remain

    const auto log = TestSupport::captureQtMessages();
    LinedMeshConstructor refused;
    refused.setSegmentsCount(4294967295u); // what -1 from QML becomes
    EXPECT_EQ(refused.segmentsCount(), 64u);
    EXPECT_EQ(log.countContaining("segment count 4294967295 is refused"), 1u);
    refused.setSegmentsCount(65536);
    EXPECT_EQ(refused.segmentsCount(), 65536u);
    refused.setSegmentsCount(65537);
    EXPECT_EQ(refused.segmentsCount(), 65536u);
}

// Each builder call has to return the very object it was called on, or the strict comparison in
// QML fails. This includes calls that refuse their argument and clear().
TEST(EngineLinedMesh, ChainsFromQml) {
    Scene scene(kImports + "Mesh { objectName: 'mesh'\n"
                           "  property var lines: newLinedConstructor()\n"
                           "  property bool chained: lines.setCurrentColor('red').setSegmentsCount(-1)\n"
                           "      .line(Qt.vector3d(0, 0, 0), Qt.vector3d(1, 0, 0)).circle(1).clear()\n"
                           "      .circle(2, Qt.vector3d(0, 0, 0), Qt.vector3d(0, 0, 1)) === lines\n"
                           "  constructor: lines }");
    QObject* mesh = scene.find("mesh");
    EXPECT_TRUE(mesh->property("chained").toBool());
    auto* lines = qobject_cast<LinedMeshConstructor*>(mesh->property("lines").value<QObject*>());
    ASSERT_TRUE(lines);
    // A constructor made by the mesh is its child from the start, which later decides whether the
    // mesh deletes it.
    EXPECT_EQ(lines->parent(), mesh);
    EXPECT_EQ(lines->segmentsCount(), 64u); // -1 refused
    // 128 vertices are one circle: clear() dropped the line and the first circle, while the red
    // colour set before them survived, as checked below.
    ASSERT_EQ(lines->vertexCount(), 128);
    EXPECT_TRUE(near(lines->positions()[0], QVector3D(2, 0, 0), 1e-6f)); // the overload with a normal
    EXPECT_EQ(lines->colors()[0], rgba(255, 0, 0, 255));
}

// sphere(radius, width, height) makes width + 1 rings of height vertices, and width bands of
// height + 1 index pairs that return to their first column. For (2, 2, 4) that is 3 * 4 = 12
// vertices and 2 * 2 * 5 = 20 indices.
TEST(EngineTriangledMesh, Spheres) {
    TriangledMeshConstructor sphere;
    sphere.sphere();
    // 5 is GL_TRIANGLE_STRIP.
    EXPECT_EQ(sphere.primitiveMode(), 5u);
    ASSERT_EQ(sphere.vertexCount(), 65 * 64);
    EXPECT_EQ(sphere.normals().size(), 65 * 64);
    ASSERT_EQ(sphere.indexCount(), 2 * 65 * 64);
    EXPECT_TRUE(near(sphere.positions()[0], QVector3D(0, 0, 1), 1e-6f));
    // Each pair joins a vertex to the one in the same column of the next ring, 64 entries further
    // on.
    EXPECT_EQ(sphere.indices().mid(0, 4), (QVector<uint16_t>{0, 64, 1, 65}));
    EXPECT_TRUE(sphere.colors().isEmpty() && sphere.texCoords().isEmpty());

    TriangledMeshConstructor small;
    small.sphere(2, 2, 4);
    ASSERT_EQ(small.vertexCount(), 12);
    EXPECT_EQ(small.indexCount(), 20);
    // The middle of the three rings, entries 4 to 7, is the equator with the full radius. The
    // first vertex of the default sphere above is a pole on +z.
    const QVector3D ring[] = {{2, 0, 0}, {0, 2, 0}, {-2, 0, 0}, {0, -2, 0}};
    for (int j = 0; j < 4; ++j)
        EXPECT_TRUE(near(small.positions()[4 + j], ring[j])) << j;

    // The limit follows from 16-bit indices: 256 rings of 256 vertices end at index 65535, while
    // 257 rings would need 65,792 vertices. Sizes that describe no sphere add nothing and log
    // nothing; a sphere that is too large is logged.
    const struct {
        const char* what;
        int width, height;
        int vertices;
        std::size_t warnings;
    } limits[] = {
        {"no rings", 0, 64, 0, 0},
        {"negative rings", -3, 64, 0, 0},
        {"no columns", 64, 0, 0, 0},
        {"exactly 65,536 vertices", 255, 256, 65536, 0},
        {"one ring more than 16-bit indices reach", 256, 256, 0, 1},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.what);
        const auto log = TestSupport::captureQtMessages();
        TriangledMeshConstructor limited;
        limited.sphere(1, c.width, c.height);
        EXPECT_EQ(limited.vertexCount(), c.vertices);
        // The mode is switched even when no vertex is added.
        EXPECT_EQ(limited.primitiveMode(), 5u);
        EXPECT_EQ(log.countContaining("nothing is added"), c.warnings);
        if (c.vertices > 0) {
            const auto& indices = limited.indices();
            // The largest index must be the last vertex. This shows that the index range is used
            // right up to 65535 in the largest sphere.
            EXPECT_EQ(int(*std::max_element(indices.begin(), indices.end())), c.vertices - 1);
        }
    }
}

// The box has four vertices of its own per face, 24 instead of 8, because neighbouring faces
// differ in normal and colour and so cannot share a corner.
TEST(EngineTriangledMesh, BoxAndQuad) {
    TriangledMeshConstructor box;
    box.box();
    EXPECT_EQ(box.primitiveMode(), 4u);
    ASSERT_EQ(box.vertexCount(), 24);
    for (const QVector3D& p : box.positions())
        EXPECT_TRUE(std::fabs(p.x()) == 1 && std::fabs(p.y()) == 1 && std::fabs(p.z()) == 1);
    // Six indices per face, two triangles sharing an edge, as in 0, 3, 9 and 9, 3, 6. The faces
    // follow in the order -z, +y, +z, -y, -x, +x, and the table below takes one vertex from each
    // in that same order.
    EXPECT_EQ(box.indices(),
              (QVector<uint16_t>{0,  3, 9,  9,  3, 6,  5,  17, 8, 8, 17, 20, 22, 19, 12, 12, 19, 15,
                                 14, 2, 23, 23, 2, 11, 13, 16, 1, 1, 16, 4,  10, 7,  21, 21, 7,  18}));
    const struct {
        uint16_t vertex;
        uint32_t color;
        QVector3D normal;
    } faces[] = {
        {0, rgba(255, 0, 0, 255), {0, 0, -1}},   {17, rgba(255, 0, 255, 255), {0, 1, 0}},
        {22, rgba(0, 255, 255, 255), {0, 0, 1}}, {11, rgba(0, 0, 255, 255), {0, -1, 0}},
        {4, rgba(0, 255, 0, 255), {-1, 0, 0}},   {18, rgba(255, 255, 0, 255), {1, 0, 0}},
    };
    // These sizes must hold before the loop indexes into the lists.
    ASSERT_EQ(box.colors().size(), 24);
    ASSERT_EQ(box.normals().size(), 24);
    for (const auto& f : faces) {
        EXPECT_EQ(box.colors()[f.vertex], f.color) << f.vertex;
        EXPECT_EQ(box.normals()[f.vertex], f.normal) << f.vertex;
        // Each face's normal points from the centre towards its vertices.
        EXPECT_GT(QVector3D::dotProduct(box.positions()[f.vertex], f.normal), 0.0f);
    }

    TriangledMeshConstructor quad;
    // The quad is centred on the origin in the plane z = 0, so 4 by 2 gives corners at x = ±2 and
    // y = ±1. Texture coordinate v is 1 along the upper edge.
    quad.quad(4, 2);
    EXPECT_EQ(quad.primitiveMode(), 5u);
    EXPECT_EQ(quad.positions(), (QVector<QVector3D>{{-2, 1, 0}, {2, 1, 0}, {-2, -1, 0}, {2, -1, 0}}));
    EXPECT_EQ(quad.texCoords(), (QVector<QVector2D>{{0, 1}, {1, 1}, {0, 0}, {1, 0}}));
    EXPECT_EQ(quad.colors(), QVector<uint32_t>(4, rgba(255, 0, 0, 255)));
    EXPECT_EQ(quad.normals(), QVector<QVector3D>(4, QVector3D(0, 0, -1)));
    quad.quad(4, 2);
    EXPECT_EQ(quad.vertexCount(), 8);
    EXPECT_EQ(quad.indices(), (QVector<uint16_t>{2, 0, 1, 1, 2, 3, 2, 0, 1, 1, 2, 3}));

    // The sphere adds neither colours nor texture coordinates. Without clear() the quad's entries
    // would stay in those lists and no longer match the number of positions.
    quad.clear();
    quad.sphere(1, 2, 4);
    EXPECT_EQ(quad.vertexCount(), 12);
    EXPECT_EQ(quad.normals().size(), 12);
    EXPECT_TRUE(quad.colors().isEmpty() && quad.texCoords().isEmpty());
}

// Gives each test its own temporary directory, which is removed together with the fixture, so OBJ
// files of different tests cannot meet.
class EngineObjFile : public ::testing::Test {
protected:
    QString write(const char* name, const QByteArray& text) {
        QString path = m_dir.filePath(QString::fromLatin1(name));
        // The local QFile closes on return, which flushes the text before the caller hands the
        // path to the loader.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }
    QTemporaryDir m_dir;
};

// Faces are expanded into separate triangles: a quadrilateral becomes two, so six vertices. The
// expected counts are what the file adds to the four vertices of the quad loaded first. One bad
// face refuses the whole file, so those cases expect zero.
TEST_F(EngineObjFile, Fixtures) {
    const QByteArray square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const struct {
        const char* what;
        QByteArray text; // null: the file does not exist
        int positions, normals, texCoords;
        const char* logged; // a message that must appear once, or null
    } cases[] = {
        {"a quadrilateral face with normals", square + "vn 0 0 1\nf 1//1 2//1 3//1 4//1\n", 6, 6, 0, nullptr},
        {"normals and texture coordinates", square + "vt 0 0\nvt 1 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/1/1\n", 3, 3,
         3, nullptr},
        {"positions only", square + "f 1 2 3\nf 1 3 4\n", 6, 0, 0, nullptr},
        {"normals missing on one face", square + "vn 0 0 1\nf 1//1 2//1 3//1\nf 1 3 4\nf 2 3 4\n", 9, 9, 0,
         "they get zeros"},
        {"a position index out of range", square + "f 1 2 9\n", 0, 0, 0, "refers to position 9 of 4"},
        {"a malformed face", square + "f 0 1 2\n", 0, 0, 0, nullptr},
        {"a missing file", QByteArray(), 0, 0, 0, "cannot be read"},
        {"no positions at all", "# nothing here\n", 0, 0, 0, nullptr},
    };
    // Numbers the written files, so that each case reads its own text.
    int fixture = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.text.isNull()
                                 ? m_dir.filePath(QStringLiteral("absent.obj"))
                                 : write(QByteArray::number(fixture++).append(".obj").constData(), c.text);
        const auto log = TestSupport::captureQtMessages();
        TriangledMeshConstructor mesh;
        mesh.quad(); // earlier content stays as it is when the file is refused
        mesh.loadMeshFromObjFile(path);
        // The quad had set the strip mode 5. Loading switches to 4, plain triangles, even when the
        // file is refused or missing.
        EXPECT_EQ(mesh.primitiveMode(), 4u);
        EXPECT_EQ(mesh.vertexCount(), 4 + c.positions);
        EXPECT_EQ(mesh.normals().size(), 4 + c.normals);
        EXPECT_EQ(mesh.texCoords().size(), 4 + c.texCoords);
        // The six indices are those of the quad.
        EXPECT_EQ(mesh.indexCount(), 6); // no indices of its own
        if (c.logged) {
            EXPECT_EQ(log.countContaining(c.logged), 1u)
                << TestSupport::qtLines(log).join('\n').toStdString();
        }
    }
}

// Vertices follow the order of the faces: entries 0 to 2 belong to the first face and 3 to 5 to
// the second, so entry 4 is its second corner, v 1 0 0. Zero normals keep one entry per position,
// without which the layout would leave the whole block out.
TEST_F(EngineObjFile, MissingNormalsAreZeros) {
    const QString path =
        write("partial.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1 2 3\n");
    TriangledMeshConstructor mesh;
    mesh.loadMeshFromObjFile(path);
    ASSERT_EQ(mesh.normals().size(), 6);
    EXPECT_EQ(mesh.normals()[0], QVector3D(0, 0, 1));
    EXPECT_EQ(mesh.normals()[5], QVector3D());
    EXPECT_EQ(mesh.positions()[4], QVector3D(1, 0, 0));
}

// When a constructor is replaced, its parent decides its fate: it is deleted if the parent is the
// mesh or if it has none, and left alone if another object owns it. Every assignment signals
// meshUpdated, even of the same constructor or of null.
TEST(EngineMesh, ConstructorHandOver) {
    Mesh mesh;
    QSignalSpy updated(&mesh, &Mesh::meshUpdated);
    QPointer<LinedMeshConstructor> own = mesh.newLinedConstructor();
    EXPECT_EQ(own->parent(), &mesh);
    EXPECT_EQ(mesh.constructor(), nullptr); // made, not assigned

    // Assigning the current constructor again must not count as replacing it, or the mesh would
    // delete the object it is about to keep.
    mesh.setConstructor(own);
    mesh.setConstructor(own); // the same one again: signalled, kept
    EXPECT_EQ(updated.count(), 2);
    EXPECT_FALSE(own.isNull());

    QObject owner;
    QPointer<TriangledMeshConstructor> foreign = new TriangledMeshConstructor(&owner);
    mesh.setConstructor(foreign); // a different one of the mesh's own: deleted
    EXPECT_TRUE(own.isNull());
    EXPECT_EQ(mesh.constructor(), foreign.data());

    QPointer<LinedMeshConstructor> orphan = new LinedMeshConstructor();
    mesh.setConstructor(orphan); // a foreign one: left to its owner
    EXPECT_FALSE(foreign.isNull());
    EXPECT_EQ(foreign->parent(), &owner);

    mesh.setConstructor(nullptr); // one without a parent: deleted
    EXPECT_TRUE(orphan.isNull());
    // Five assignments so far: own twice, foreign, orphan and null.
    EXPECT_EQ(updated.count(), 5);

    mesh.setConstructor(foreign);
    // Deleting a child takes it out of its parent's list, so owner does not delete it a second
    // time.
    delete foreign.data(); // deleted by its owner: the mesh holds nothing
    EXPECT_EQ(mesh.constructor(), nullptr);
    EXPECT_FALSE(mesh.intersectsRay(QVector3D(0, 0, 1), QVector3D(), nullptr));
}

// The binding reads size, so a new size evaluates it again and assigns a fresh constructor. The
// previous one is a child of the mesh and is deleted on replacement, so QML code must not hold on
// to it.
TEST(EngineMesh, ConstructorFromQml) {
    Scene scene(kImports + "Mesh { objectName: 'mesh'\n"
                           "  property real size: 2\n"
                           "  constructor: newTriangledConstructor().quad(size, size) }");
    auto* mesh = scene.find<Mesh>("mesh");
    QPointer<BasicMeshConstructor> first = mesh->constructor();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vertexCount(), 4);
    mesh->setProperty("size", 4); // the binding makes a new constructor; the old one goes
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(mesh->constructor());
    // A 4 by 4 quad starts at its upper left corner, (-2, 2, 0); at size 2 it was (-1, 1, 0).
    EXPECT_EQ(mesh->constructor()->positions()[0], QVector3D(-2, 2, 0));
}

} // namespace
