// Frame time of 1,000 mesh renderers of small boxes against the same draws issued by a plain GL
// loop with cached locations, in the same window and run; and the cost of moving the common
// parent of 1,000 blended renderers, each of which re-sorts the viewport's blended list.
// Run in a real X window with the basic render loop: bash cmake/RunOnXvfb.sh basic <folder> <this>

#include "bench/BenchRatios.h"

#include "app/QmlRegistration.h"
#include "app/Startup.h"
#include "engine/Viewport.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRenderers = 1000;

const char* const kVertex =
    "attribute vec3 POSITION; attribute vec4 COLOR; uniform mat4 MVPMATRIX;"
    " varying vec4 vCOLOR; void main() { gl_Position = MVPMATRIX * vec4(POSITION, 1.0);"
    " vCOLOR = COLOR; }";
const char* const kFragment = "#ifdef GL_ES\nprecision highp float;\n#endif\n"
                              "varying vec4 vCOLOR; void main() { gl_FragColor = vCOLOR; }";

// Rows of 40, so 1,000 boxes fill 25 rows, from (-190, -140) for box 0 to (180.5, 124) for box
// 999. That stays inside a 400 x 300 area centred on the origin, and the steps of 9.5 and 11 keep
// boxes four units wide apart.
QPointF placeOf(int i) {
    const int row = i / 40;
    return QPointF(-190 + (i % 40) * 9.5, -140 + row * 11);
}

// The same boxes drawn by hand: one program, one buffer pair, cached locations.
class PlainBoxes : public QQuickPaintedItem {
public:
    // A framebuffer object as the target gives paint() an OpenGL painter, which its native GL
    // calls need; the default target is an image.
    PlainBoxes() { setRenderTarget(QQuickPaintedItem::InvertedYFramebufferObject); }
    ~PlainBoxes() override = default;

    void paint(QPainter* painter) override {
        const QRect area = painter->viewport();
        painter->beginNativePainting();
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        // The GL objects are made on the first paint, where the scene graph's context is current.
        // main waits for one frame before measuring, so this work stays out of the timings.
        if (!m_program)
            prepare();
        gl->glViewport(area.x(), area.y(), area.width(), area.height());
        gl->glEnable(GL_DEPTH_TEST);
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Values are given row by row. A 400 x 300 item maps x from -200..200 and y from -150..150
        // to -1..1, so box 0 at x = -190 lands at -0.95. The view moves z = 0 to 50 and depth is
        // scaled by 0.01, so a box's -2..2 becomes 0.48..0.52, inside the clip range.
        QMatrix4x4 projection(2.0f / float(width()), 0, 0, 0, 0, 2.0f / float(height()), 0, 0, 0, 0, 0.01f, 0,
                              0, 0, 0, 1);
        QMatrix4x4 view;
        view.translate(0, 0, 50);
        m_program->bind();
        // The buffers must be bound before the attribute pointers are set: with a buffer bound,
        // the last argument is read as a byte offset into it and not as an address.
        m_vertices.bind();
        m_indices.bind();
        gl->glEnableVertexAttribArray(GLuint(m_positionLocation));
        gl->glEnableVertexAttribArray(GLuint(m_colorLocation));
        gl->glVertexAttribPointer(GLuint(m_positionLocation), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl->glVertexAttribPointer(
            GLuint(m_colorLocation), 4, GL_UNSIGNED_BYTE, GL_TRUE, 0,
            // NOLINTNEXTLINE(performance-no-int-to-ptr): OpenGL takes a buffer offset as a pointer
            reinterpret_cast<const void*>(quintptr(24 * 12)));
        for (int i = 0; i < kRenderers; ++i) {
            QMatrix4x4 world;
            world.translate(QVector3D(placeOf(i)));
            m_program->setUniformValue(m_mvpLocation, projection * view * world);
            gl->glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        // The painter and the scene graph use this context too, so what was enabled or bound here
        // is undone before painting is handed back.
        gl->glDisableVertexAttribArray(GLuint(m_positionLocation));
        gl->glDisableVertexAttribArray(GLuint(m_colorLocation));
        m_indices.release();
        m_vertices.release();
        m_program->release();
        gl->glDisable(GL_DEPTH_TEST);
        painter->endNativePainting();
    }

private:
    void prepare() {
        m_program = std::make_unique<QOpenGLShaderProgram>();
        m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertex);
        m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragment);
        m_program->link();
        // Locations are known only after linking; they are kept so that the draw loop does no
        // lookup by name.
        m_positionLocation = m_program->attributeLocation("POSITION");
        m_colorLocation = m_program->attributeLocation("COLOR");
        m_mvpLocation = m_program->uniformLocation("MVPMATRIX");
        QVector<QVector3D> positions;
        for (int corner = 0; corner < 8; ++corner) {
            const QVector3D p(corner & 2 ? 2 : -2, corner & 1 ? 2 : -2, corner & 4 ? 2 : -2);
            for (int copy = 0; copy < 3; ++copy)
                positions << p;
        }
        // One buffer holds all positions and then all colours: 24 * 12 = 288 bytes of floats and
        // 24 * 4 = 96 bytes of 0xff, opaque white once normalised. paint() depends on this layout
        // for its colour offset of 288.
        QByteArray data(reinterpret_cast<const char*>(positions.constData()), 24 * 12);
        data.append(QByteArray(24 * 4, char(0xff)));
        m_vertices.create();
        m_vertices.bind();
        m_vertices.allocate(data.constData(), data.size());
        m_vertices.release();
        const uint16_t indices[36] = {0,  3, 9,  9,  3, 6,  5,  17, 8, 8, 17, 20, 22, 19, 12, 12, 19, 15,
                                      14, 2, 23, 23, 2, 11, 13, 16, 1, 1, 16, 4,  10, 7,  21, 21, 7,  18};
        m_indices.create();
        m_indices.bind();
        m_indices.allocate(indices, sizeof indices);
        m_indices.release();
    }

    std::unique_ptr<QOpenGLShaderProgram> m_program;
    QOpenGLBuffer m_vertices{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_indices{QOpenGLBuffer::IndexBuffer};
    int m_positionLocation = -1;
    int m_colorLocation = -1;
    int m_mvpLocation = -1;
};

// Writes the scene as QML text: one mesh and one material shared by 1,000 renderers, each under
// its own Transform, and all of those under the Transform that the move benchmark shifts. The flag
// changes only the material's blend state.
QByteArray sceneQml(bool blended) {
    QByteArray qml = "import QtQuick 2.12\nimport OndrixQt3DEngine 1.0\n"
                     "Item { width: 400; height: 300\n"
                     "  Viewport { objectName: 'v'; anchors.fill: parent; renderOnDemand: true; camera: cam\n"
                     "    Transform { localPosition: Qt.vector3d(0, 0, -50); OrtogonalCamera { id: cam } }\n"
                     "    Material { id: material; shader: Shader { vertexShaderCode: '";
    qml += kVertex;
    // The fragment shader is spelled out again because the real line breaks in kFragment would
    // break the quoted QML string; here they are escapes that QML turns back into line breaks.
    // kVertex has none and goes in as it is.
    qml += "'; fragmentShaderCode: '#ifdef GL_ES\\nprecision highp float;\\n#endif\\nvarying vec4 vCOLOR;"
           " void main() { gl_FragColor = vCOLOR; }' }\n"
           "      properties: newMaterialProperties().setCullFaceEnabled(false)";
    qml += blended ? ".setBlendState(true) }\n" : " }\n";
    qml += "    Mesh { id: box; constructor: newTriangledConstructor().box(4, 4, 4) }\n"
           "    Transform { objectName: 'parent'\n";
    for (int i = 0; i < kRenderers; ++i) {
        const QPointF p = placeOf(i);
        // QByteArray::number writes a decimal point in any locale, as QML needs. The z of i % 7
        // spreads the boxes over seven depths, 0 to 6.
        qml += "      Transform { localPosition: Qt.vector3d(" + QByteArray::number(p.x()) + ", " +
               QByteArray::number(p.y()) + ", " + QByteArray::number(i % 7) +
               "); MeshRenderer { mesh: box; material: material } }\n";
    }
    qml += "    } } }";
    return qml;
}

// The scenes are declared after the engine and the window, so they are destroyed first. They own
// their root items, since setParentItem sets only a visual parent; viewport and blendedParent
// point into them and own nothing.
struct Bench {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> engineScene;
    std::unique_ptr<QQuickItem> blendedScene;
    PlainBoxes* plain = nullptr;
    OndrixQt3DEngine::Viewport* viewport = nullptr;
    QObject* blendedParent = nullptr;

    QQuickItem* load(const QByteArray& qml) {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/RenderBench.qml")));
        auto* item = qobject_cast<QQuickItem*>(component.beginCreate(engine.rootContext()));
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        item->setParentItem(window.contentItem());
        component.completeCreate();
        return item;
    }

    // Runs events until the window has swapped a frame, or for 10 s at most, so a window that
    // draws nothing cannot hang the run. Callers ask for a repaint first; otherwise the time limit
    // could end up in the figure.
    void waitForFrame() {
        QEventLoop loop;
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

Bench* bench = nullptr;

void BM_EngineFrame(benchmark::State& state) {
    for (auto _ : state) {
        bench->viewport->markDirty();
        bench->waitForFrame();
    }
}
BENCHMARK(BM_EngineFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PlainGlFrame(benchmark::State& state) {
    for (auto _ : state) {
        bench->plain->update();
        bench->waitForFrame();
    }
}
BENCHMARK(BM_PlainGlFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_MoveParentOfBlendedRenderers(benchmark::State& state) {
    float x = 0;
    for (auto _ : state) {
        // A new position on each pass, so the property changes every time. No events run in this
        // loop: the figure is what the assignment does at once, with no frame in it.
        x += 1.0f;
        bench->blendedParent->setProperty("localPosition", QVector3D(x, 0, 0));
    }
}
BENCHMARK(BM_MoveParentOfBlendedRenderers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    OndrixService::prepareQt();
    QGuiApplication app(argc, argv);
    OndrixService::registerQmlTypes();
    Bench state;
    bench = &state;
    state.window.resize(800, 300);
    state.engineScene.reset(state.load(sceneQml(false)));
    state.viewport = state.engineScene->findChild<OndrixQt3DEngine::Viewport*>(QStringLiteral("v"));
    state.plain = new PlainBoxes();
    state.plain->setParentItem(state.window.contentItem());
    state.plain->setPosition(QPointF(400, 0));
    state.plain->setSize(QSizeF(400, 300));
    // Not shown: only its lists and transforms are exercised.
    state.blendedScene.reset(state.load(sceneQml(true)));
    state.blendedScene->setVisible(false);
    state.blendedParent = state.blendedScene->findChild<QObject*>(QStringLiteral("parent"));
    state.window.show();
    state.waitForFrame();
    return runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        // MinTime and UseRealTime become part of a benchmark's name, so the suffixes here must
        // change with the options set at registration.
        reporter.printRatio("1,000 renderers / plain GL loop, frame time (target <= 2)",
                            "BM_EngineFrame/min_time:2.000/real_time",
                            "BM_PlainGlFrame/min_time:2.000/real_time");
    });
}
