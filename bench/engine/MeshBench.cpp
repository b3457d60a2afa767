// Mesh building and upload against plain baselines measured in the same run: the builders
// against filling the same arrays in a plain loop, and fillVertexBuffer against one
// glBufferData of the same bytes.

#include "bench/BenchRatios.h"

#include "app/Startup.h"
#include "engine/LinedMeshConstructor.h"
#include "engine/TriangledMeshConstructor.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cmath>
#include <memory>

using OndrixQt3DEngine::BasicMeshConstructor;
using OndrixQt3DEngine::LinedMeshConstructor;
using OndrixQt3DEngine::TriangledMeshConstructor;

namespace {

// Making and destroying the constructor inside the timed loop puts the growing and freeing of its
// arrays in the figure, as in the plain loop below.
void BM_SphereBuilder(benchmark::State& state) {
    for (auto _ : state) {
        TriangledMeshConstructor sphere;
        sphere.sphere();
        benchmark::DoNotOptimize(sphere.positions().constData());
    }
}
BENCHMARK(BM_SphereBuilder);

// Builds 65 rings of 64 unit vectors from pole to pole, 4,160 vertices, and joins neighbouring
// rings with 64 bands of 130 indices, 8,320 in all. The highest index is 63 + 64 * 64 = 4,159,
// which fits uint16_t; a much finer sphere would not.
void BM_SpherePlainLoop(benchmark::State& state) {
    const int w = 64;
    const int h = 64;
    for (auto _ : state) {
        QVector<QVector3D> positions;
        QVector<QVector3D> normals;
        QVector<uint16_t> indices;
        positions.reserve((w + 1) * h);
        normals.reserve((w + 1) * h);
        indices.reserve(2 * (h + 1) * w);
        // k runs to w inclusive because each pole is a ring of its own: at k = 0 all 64 vertices
        // lie at (0, 0, 1). On a unit sphere the normal equals the position, so one vector serves
        // both arrays.
        for (int k = 0; k <= w; ++k) {
            const float theta = float(k * M_PI / w);
            for (int j = 0; j < h; ++j) {
                const float phi = float(2.0 * j * M_PI / h);
                const QVector3D n(std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta),
                                  std::cos(theta));
                normals.append(n);
                positions.append(n);
            }
        }
        for (int k = 0; k < w; ++k) {
            // j runs one step past the last column and j % h takes it back to column 0, which
            // closes the band without a duplicate seam vertex: in band 0, j = 64 gives the indices
            // 0 and 64 again.
            for (int j = 0; j <= h; ++j) {
                indices.append(uint16_t(j % h + k * h));
                indices.append(uint16_t(j % h + (k + 1) * h));
            }
        }
        benchmark::DoNotOptimize(positions.constData());
        benchmark::DoNotOptimize(indices.constData());
    }
}
BENCHMARK(BM_SpherePlainLoop);

void BM_BoxBuilder(benchmark::State& state) {
    for (auto _ : state) {
        TriangledMeshConstructor box;
        box.box();
        benchmark::DoNotOptimize(box.positions().constData());
    }
}
BENCHMARK(BM_BoxBuilder);

void BM_BoxPlainLoop(benchmark::State& state) {
    // Vertex n is copy n % 3 of corner n / 3, so index 17 is the third copy of corner 5. Three
    // copies per corner let vertices at one place carry different normals and colours.
    static const uint16_t kIndices[36] = {0,  3, 9,  9,  3, 6,  5,  17, 8, 8, 17, 20, 22, 19, 12, 12, 19, 15,
                                          14, 2, 23, 23, 2, 11, 13, 16, 1, 1, 16, 4,  10, 7,  21, 21, 7,  18};
    for (auto _ : state) {
        QVector<QVector3D> positions;
        // Sized up front, unlike the appended arrays, because they are written by vertex number
        // and out of order. The 36 indices name all 24 vertices, twelve of them twice, so no entry
        // keeps its initial value.
        QVector<QVector3D> normals(24);
        QVector<uint32_t> colors(24);
        QVector<uint16_t> indices;
        for (int corner = 0; corner < 8; ++corner) {
            const QVector3D p(corner & 2 ? 1 : -1, corner & 1 ? 1 : -1, corner & 4 ? 1 : -1);
            for (int copy = 0; copy < 3; ++copy)
                positions.append(p);
        }
        for (int i = 0; i < 36; ++i) {
            indices.append(kIndices[i]);
            colors[kIndices[i]] = 0xff0000ffu;
            normals[kIndices[i]] = QVector3D(0, 0, 1);
        }
        benchmark::DoNotOptimize(positions.constData());
        benchmark::DoNotOptimize(indices.constData());
    }
}
BENCHMARK(BM_BoxPlainLoop);

constexpr int kLineSegments = 10000;

void BM_LineDrawingBuilder(benchmark::State& state) {
    for (auto _ : state) {
        LinedMeshConstructor lines;
        lines.setSegmentsCount(kLineSegments);
        lines.circle(1.0f, QVector3D(), QQuaternion());
        benchmark::DoNotOptimize(lines.positions().constData());
    }
}
BENCHMARK(BM_LineDrawingBuilder);

void BM_LineDrawingPlainLoop(benchmark::State& state) {
    for (auto _ : state) {
        QVector<QVector3D> positions;
        QVector<uint32_t> colors;
        positions.reserve(2 * kLineSegments);
        colors.reserve(2 * kLineSegments);
        // A full turn in equal angles of about 0.00063 rad. Each segment stores both of its ends,
        // so 10,000 segments take 20,000 vertices; the end of segment i and the start of segment i
        // + 1 come from the same product and meet exactly.
        const float step = 6.2831855f / float(kLineSegments);
        for (int i = 0; i < kLineSegments; ++i) {
            const float a = step * float(i);
            const float b = step * float(i + 1);
            positions.append(QVector3D(std::cos(a), std::sin(a), 0));
            positions.append(QVector3D(std::cos(b), std::sin(b), 0));
            colors.append(0xff000000u);
            colors.append(0xff000000u);
        }
        benchmark::DoNotOptimize(positions.constData());
    }
}
BENCHMARK(BM_LineDrawingPlainLoop);

// 100,000 vertices with normals and colours; the context is made current in main.
constexpr int kUploadVertices = 100000;

class UploadConstructor : public BasicMeshConstructor {
public:
    UploadConstructor() {
        for (int i = 0; i < kUploadVertices; ++i) {
            m_positions.append(QVector3D(float(i), 1, 2));
            m_normals.append(QVector3D(0, 0, 1));
            m_colors.append(0xff00ff00u);
        }
    }
};

void BM_FillVertexBuffer(benchmark::State& state) {
    UploadConstructor constructor;
    QOpenGLBuffer buffer(QOpenGLBuffer::VertexBuffer);
    for (auto _ : state) {
        constructor.fillVertexBuffer(buffer);
        // GL may queue an upload and return at once; waiting for it to finish puts the transfer
        // itself in the figure. The baseline waits in the same way.
        QOpenGLContext::currentContext()->functions()->glFinish();
    }
    buffer.destroy();
}
BENCHMARK(BM_FillVertexBuffer);

void BM_OneBufferData(benchmark::State& state) {
    UploadConstructor constructor;
    // Three floats of position, three of normal and a four-byte colour make 28 bytes a vertex,
    // 2,800,000 in all. Only the amount matters here, so the content is a constant filler.
    const int bytes = kUploadVertices * (12 + 12 + 4);
    QByteArray data(bytes, 1);
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    GLuint name = 0;
    for (auto _ : state) {
        // Each pass after the first deletes the buffer of the pass before, so glBufferData fills a
        // newly generated name every time; the last one is deleted after the loop.
        if (name)
            gl->glDeleteBuffers(1, &name);
        gl->glGenBuffers(1, &name);
        gl->glBindBuffer(GL_ARRAY_BUFFER, name);
        gl->glBufferData(GL_ARRAY_BUFFER, bytes, data.constData(), GL_STATIC_DRAW);
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glFinish();
    }
    gl->glDeleteBuffers(1, &name);
}
BENCHMARK(BM_OneBufferData);

} // namespace

int main(int argc, char** argv) {
    OndrixService::prepareQt();
    QGuiApplication app(argc, argv);
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // The context stays current for the whole run, which the upload benchmarks rely on: they take
    // their GL functions from currentContext().
    if (!context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "no OpenGL context: run under a display (cmake/RunOnXvfb.sh)\n");
        return 1;
    }
    return runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        reporter.printRatio("sphere builder / plain loop (target <= 3)", "BM_SphereBuilder",
                            "BM_SpherePlainLoop");
        reporter.printRatio("box builder / plain loop (target <= 3)", "BM_BoxBuilder", "BM_BoxPlainLoop");
        reporter.printRatio("10,000-segment lines / plain loop (target <= 3)", "BM_LineDrawingBuilder",
                            "BM_LineDrawingPlainLoop");
        reporter.printRatio("fillVertexBuffer / one glBufferData (target <= 2)", "BM_FillVertexBuffer",
                            "BM_OneBufferData");
    });
}
