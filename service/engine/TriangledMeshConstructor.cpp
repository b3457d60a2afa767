/*
 * Fills the object's position, normal, colour, texture coordinate and index lists for a sphere, a
 * box, a quad or an OBJ file. Each builder first sets m_primitiveMode, because its vertex or index
 * order only makes sense as a strip or as separate triangles, and returns this so that calls can
 * be chained. The OBJ path parses the file, checks all position indices and the total size, and
 * only then appends, so a refused file leaves the lists as they were.
 */
#include "engine/TriangledMeshConstructor.h"

#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>
#include <QFile>

#include <tiny_obj_loader.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace OndrixQt3DEngine {

namespace {

constexpr uint32_t kTriangles = 4;     // GL_TRIANGLES
constexpr uint32_t kTriangleStrip = 5; // GL_TRIANGLE_STRIP
constexpr double kPi = 3.14159265358979323846;

// One side of the box as two triangles a, b, c and c, b, d that share the edge b-c, wound
// counter-clockwise seen from outside. A corner touches three sides with different normals and
// colours, so it needs three vertices: 17 = 3 * 5 + 2 is the last copy of corner 5.
struct BoxFace {
    uint16_t triangles[6];
    uint8_t color[4];
    QVector3D normal;
};

// Vertex v = 3 * corner + copy; each face uses one copy of each of its four corners.
const BoxFace kBoxFaces[] = {
    {{0, 3, 9, 9, 3, 6}, {255, 0, 0, 255}, {0, 0, -1}},        // back, z = -D
    {{5, 17, 8, 8, 17, 20}, {255, 0, 255, 255}, {0, 1, 0}},    // top, y = +H
    {{22, 19, 12, 12, 19, 15}, {0, 255, 255, 255}, {0, 0, 1}}, // front, z = +D
    {{14, 2, 23, 23, 2, 11}, {0, 0, 255, 255}, {0, -1, 0}},    // bottom, y = -H
    {{13, 16, 1, 1, 16, 4}, {0, 255, 0, 255}, {-1, 0, 0}},     // left, x = -W
    {{10, 7, 21, 21, 7, 18}, {255, 255, 0, 255}, {1, 0, 0}},   // right, x = +W
};

} // namespace

TriangledMeshConstructor::TriangledMeshConstructor(QObject* parent) : BasicMeshConstructor(parent) {}

// Lays w + 1 rings of h vertices from the +z pole to the -z pole, so vertex j of ring k has index
// j + k * h. With w = 2 and h = 4 that makes 3 * 4 = 12 vertices and 2 * (4 + 1) * 2 = 20 indices.
TriangledMeshConstructor* TriangledMeshConstructor::sphere(float radius, int widthSegments,
                                                           int heightSegments) {
    m_primitiveMode = kTriangleStrip;
    const int w = widthSegments;
    const int h = heightSegments;
    // Zero would become a divisor in k * kPi / w or j % h. The primitive mode has already changed
    // by then.
    if (w < 1 || h < 1)
        return this;
    // Indices are stored as uint16_t, so the vertex count must be bounded before the casts below.
    // The product is taken in 64 bits because two large segment counts can exceed int.
    if (int64_t(w + 1) * h > kMaxIndexedVertices) {
        qCWarning(OndrixService::lcEngine)
            << "A sphere mesh of" << widthSegments << "x" << heightSegments << "segments needs more than"
            << kMaxIndexedVertices << "vertices; nothing is added";
        return this;
    }
    m_positions.reserve(m_positions.size() + (w + 1) * h);
    m_normals.reserve(m_normals.size() + (w + 1) * h);
    for (int k = 0; k <= w; ++k) {
        const float theta = float(k * kPi / w);
        for (int j = 0; j < h; ++j) {
            const float phi = float(2.0 * j * kPi / h);
            // A unit vector, so scaling it by the radius gives the position. At the poles
            // sin(theta) is about 0 and the ring shrinks to a point, yet it keeps its h vertices
            // so that the index formula holds for every ring.
            const QVector3D normal(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta),
                                   std::cos(theta));
            m_normals.append(normal);
            m_positions.append(radius * normal);
        }
    }
    m_indices.reserve(m_indices.size() + 2 * (h + 1) * w);
    for (int k = 0; k < w; ++k) {
        // Each band closes on its first column; repeated indices join the bands.
        for (int j = 0; j <= h; ++j) {
            // For w = 2 and h = 4 the first band is 0 4 1 5 2 6 3 7 0 4 and the next starts 4 8. A
            // band has an even number of indices, so each one starts with the same winding.
            m_indices.append(uint16_t(j % h + k * h));
            m_indices.append(uint16_t(j % h + (k + 1) * h));
        }
    }
    return this;
}

TriangledMeshConstructor* TriangledMeshConstructor::box(float width, float height, float depth) {
    m_primitiveMode = kTriangles;
    const float x = width / 2.0f;
    const float y = height / 2.0f;
    const float z = depth / 2.0f;
    const QVector3D corners[8] = {{-x, -y, -z}, {-x, y, -z}, {x, y, -z}, {x, -y, -z},
                                  {-x, -y, z},  {-x, y, z},  {x, y, z},  {x, -y, z}};
    // The order of the corners and their copies is what kBoxFaces counts on; changing either means
    // renumbering the table.
    for (const QVector3D& corner : corners) {
        for (int copy = 0; copy < 3; ++copy)
            m_positions.append(corner);
    }
    // Sized in advance and written by vertex number, since the faces visit the vertices out of
    // order. The two vertices on a face's shared edge are written twice with equal values.
    QVector<uint32_t> colors(24);
    QVector<QVector3D> normals(24);
    m_indices.clear();
    for (const BoxFace& face : kBoxFaces) {
        for (uint16_t vertex : face.triangles) {
            m_indices.append(vertex);
            colors[vertex] = packColor(face.color[0], face.color[1], face.color[2], face.color[3]);
            normals[vertex] = face.normal;
        }
    }
    m_colors = colors;
    m_normals += normals;
    return this;
}

TriangledMeshConstructor* TriangledMeshConstructor::quad(float width, float height) {
    m_primitiveMode = kTriangleStrip;
    const float x = width / 2.0f;
    const float y = height / 2.0f;
    m_positions << QVector3D(-x, y, 0) << QVector3D(x, y, 0) << QVector3D(-x, -y, 0) << QVector3D(x, -y, 0);
    // One entry per position, in the same order: v grows with y, so the upper edge gets v = 1.
    m_texCoords << QVector2D(0, 1) << QVector2D(1, 1) << QVector2D(0, 0) << QVector2D(1, 0);
    // (2, 0, 1) and (1, 2, 3), both clockwise seen from +z, with degenerate triangles between.
    m_indices << 2 << 0 << 1 << 1 << 2 << 3;
    for (int i = 0; i < 4; ++i) {
        m_colors.append(packColor(255, 0, 0, 255));
        // Points to the side from which the triangles appear counter-clockwise.
        m_normals.append(QVector3D(0, 0, -1));
    }
    return this;
}

TriangledMeshConstructor* TriangledMeshConstructor::loadMeshFromObjFile(const QString& objFileName) {
    m_primitiveMode = kTriangles;
    // The reader and the lists allocate by the file's content.
    OndrixService::guardQmlCall("TriangledMeshConstructor::loadMeshFromObjFile",
                                [&] { readObjFile(objFileName); });
    return this;
}

// Writes one vertex per face corner and no indices, because OBJ numbers positions, normals and
// texture coordinates separately and a shared position may need several normals. The reader is
// asked to split polygons into triangles, so each three vertices form one: a cube of 12 triangles
// gives 36 positions.
void TriangledMeshConstructor::readObjFile(const QString& objFileName) {
    QFile file(objFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(OndrixService::lcEngine).noquote() << "OBJ file cannot be read:" << objFileName;
        return;
    }
    // Checked before readAll, which takes the whole file into memory.
    if (file.size() > kMaxObjFileBytes) {
        qCWarning(OndrixService::lcEngine).noquote()
            << "OBJ file is larger than" << kMaxObjFileBytes << "bytes:" << objFileName;
        return;
    }
    std::istringstream stream(file.readAll().toStdString());

    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning;
    std::string error;
    // No material reader: material library lines have no effect.
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, &stream, nullptr, true)) {
        qCWarning(OndrixService::lcEngine).noquote() << QString::fromStdString(error);
        return;
    }
    // The reader keeps flat float arrays, three floats per position or normal and two per texture
    // coordinate.
    const size_t positionCount = attrib.vertices.size() / 3;
    const size_t normalCount = attrib.normals.size() / 3;
    const size_t texCoordCount = attrib.texcoords.size() / 2;
    if (positionCount == 0)
        return;

    // The reader passes faces whose position lies outside the file's list: such a file is refused
    // as a whole, before anything is appended.
    size_t vertexTotal = 0;
    for (const tinyobj::shape_t& shape : shapes) {
        for (const tinyobj::index_t& index : shape.mesh.indices) {
            // Indices run from 0 here but from 1 in an OBJ file, hence the + 1 in the message:
            // index 8 among 8 positions is reported as 9.
            if (index.vertex_index < 0 || size_t(index.vertex_index) >= positionCount) {
                qCWarning(OndrixService::lcEngine).noquote()
                    << "OBJ file" << objFileName << "refers to position" << index.vertex_index + 1 << "of"
                    << positionCount << "; nothing is read";
                return;
            }
        }
        vertexTotal += shape.mesh.indices.size();
    }
    // The total is cast to int below and added to the present list size, so it is held to half of
    // int's range.
    if (vertexTotal > size_t(std::numeric_limits<int>::max() / 2)) {
        qCWarning(OndrixService::lcEngine).noquote() << "OBJ file" << objFileName << "has too many vertices";
        return;
    }

    // A vertex without a normal or texture coordinate in a file that has them gets a zero entry,
    // so every list keeps one entry per position.
    bool missingReported = false;
    // Warns once per file, however many vertices lack an entry.
    const auto reportMissing = [&] {
        if (!missingReported) {
            qCWarning(OndrixService::lcEngine).noquote()
                << "OBJ file" << objFileName
                << "has vertices without a normal or texture coordinate; they get zeros";
            missingReported = true;
        }
    };
    m_positions.reserve(m_positions.size() + int(vertexTotal));
    for (const tinyobj::shape_t& shape : shapes) {
        for (const tinyobj::index_t& index : shape.mesh.indices) {
            const size_t p = size_t(index.vertex_index);
            m_positions.append(
                QVector3D(attrib.vertices[3 * p], attrib.vertices[3 * p + 1], attrib.vertices[3 * p + 2]));
            // A file without any normals appends none, rather than a list of zeros; texture
            // coordinates are treated the same way.
            if (normalCount > 0) {
                const int n = index.normal_index;
                // A negative index is how the reader marks a corner without a normal.
                if (n >= 0 && size_t(n) < normalCount) {
                    m_normals.append(QVector3D(attrib.normals[3 * size_t(n)],
                                               attrib.normals[3 * size_t(n) + 1],
                                               attrib.normals[3 * size_t(n) + 2]));
                } else {
                    reportMissing();
                    m_normals.append(QVector3D());
                }
            }
            if (texCoordCount > 0) {
                const int t = index.texcoord_index;
                if (t >= 0 && size_t(t) < texCoordCount) {
                    m_texCoords.append(
                        QVector2D(attrib.texcoords[2 * size_t(t)], attrib.texcoords[2 * size_t(t) + 1]));
                } else {
                    reportMissing();
                    m_texCoords.append(QVector2D());
                }
            }
        }
    }
}

} // namespace OndrixQt3DEngine
