/*
 * Opens real windows, draws a test's GL code or a QML scene in them and reads the result back as
 * an image to compare pixel by pixel. GlTestWindow hands the code to its probe item, whose paint
 * runs it while the scene graph's context is current and then raises paintCount, by which render()
 * learns that the code has run. GlQmlWindow builds its scene from text instead and lets tests look
 * items up by name. pixelOf and pixelIs then turn a drawing position into a pixel and check its
 * colour. GL objects made in a paint, such as TestColorProgram's, belong to that window's context.
 */
#include "GlTestSupport.h"

#include "support/EngineTestSupport.h"
#include "support/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QQmlComponent>
#include <QtTest/QTest>

namespace EngineTest {

GlProbeItem::GlProbeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // With this target y = 1 of a native GL drawing lands on the window's top row, which pixelOf
    // counts on.
    setRenderTarget(QQuickPaintedItem::InvertedYFramebufferObject);
}

void GlProbeItem::paint(QPainter* painter) {
    const QRect viewport = painter->viewport();
    painter->beginNativePainting();
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    gl->glViewport(viewport.x(), viewport.y(), viewport.width(), viewport.height());
    if (painting)
        painting(*gl);
    painter->endNativePainting();
    // Raised after the code has run, so a waiter that sees it rise knows the paint is done. It
    // counts paints without code too, which is how the constructor notices the first frame.
    ++paintCount;
}

GlTestWindow::GlTestWindow(const QSize& size) : m_window(std::make_unique<QQuickWindow>()) {
    m_window->resize(size);
    m_window->setColor(Qt::darkGray);
    // The window's content item owns the probe as its parent, so m_probe is a plain pointer that
    // dies with the window.
    m_probe = new GlProbeItem(m_window->contentItem());
    m_probe->setSize(size);
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), 10000)) << "the test window was never shown";
    // The first frame makes the scene graph and its context.
    eventuallyProcessingEvents([&] { return m_probe->paintCount > 0; });
}

GlTestWindow::~GlTestWindow() {
    // The last code may refer to a test's objects that are already gone: in a fixture, members
    // declared after the window are destroyed before it.
    m_probe->painting = nullptr;
    m_window.reset();
}

QImage GlTestWindow::render(std::function<void(QOpenGLFunctions&)> code) {
    const int before = m_probe->paintCount;
    m_probe->painting = std::move(code);
    // Without this the scene graph would reuse the item's last painted texture and the new code
    // would not run.
    m_probe->update();
    QImage image = m_window->grabWindow();
    // The grab normally paints the probe itself. If the count stands still, the image shows an
    // older frame, so the event loop runs until a paint comes and the window is grabbed again.
    if (m_probe->paintCount == before) {
        EXPECT_TRUE(eventuallyProcessingEvents([&] { return m_probe->paintCount > before; }))
            << "no frame was painted";
        image = m_window->grabWindow();
    }
    return image;
}

GlQmlWindow::GlQmlWindow(const QByteArray& qml, const QSize& size)
    : m_engine(std::make_unique<QQmlEngine>()), m_window(std::make_unique<QQuickWindow>()) {
    m_window->resize(size);
    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/EngineGlScene.qml")));
    // Creation is split so that the root has its parent item before completeCreate() runs:
    // `anchors.fill: parent` and Component.onCompleted then find the window's content item.
    QObject* created = component.beginCreate(m_engine->rootContext());
    m_root.reset(qobject_cast<QQuickItem*>(created));
    EXPECT_TRUE(m_root) << component.errorString().toStdString();
    if (!m_root) {
        // The cast gives null both for QML that fails to compile and for a root that is no Item;
        // in the second case the object still has to be deleted. The window then stays hidden and
        // m_root null.
        delete created;
        return;
    }
    m_root->setParentItem(m_window->contentItem());
    component.completeCreate();
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), 10000)) << "the test window was never shown";
}

GlQmlWindow::~GlQmlWindow() {
    // The scene goes first, then its window; the engine, a member released after this body,
    // outlives both.
    m_root.reset();
    m_window.reset();
}

QObject* GlQmlWindow::find(const char* name) const {
    return findNamed(m_root.get(), name);
}

TestColorProgram::~TestColorProgram() = default;

QOpenGLShaderProgram& TestColorProgram::bind(const QMatrix4x4& mvp) {
    if (!m_program) {
        m_program = std::make_unique<QOpenGLShaderProgram>();
        m_program->addShaderFromSourceCode(QOpenGLShader::Vertex,
                                           "attribute vec3 POSITION;\n"
                                           "attribute vec4 COLOR;\n"
                                           "uniform mat4 MVPMATRIX;\n"
                                           "varying vec4 vCOLOR;\n"
                                           "void main() {\n"
                                           "    gl_Position = MVPMATRIX * vec4(POSITION, 1.0);\n"
                                           "    vCOLOR = COLOR;\n"
                                           "}\n");
        m_program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                           "#ifdef GL_ES\n"
                                           "precision highp float;\n"
                                           "#endif\n"
                                           "varying vec4 vCOLOR;\n"
                                           "void main() { gl_FragColor = vCOLOR; }\n");
        // A location takes effect only at the next link, so this must come before link().
        m_program->bindAttributeLocation("COLOR", colorLocation);
        EXPECT_TRUE(m_program->link()) << m_program->log().toStdString();
        // Made on the render thread; owned by the test on the GUI thread.
        m_program->moveToThread(QCoreApplication::instance()->thread());
    }
    // Uniforms are set on the bound program, so the bind has to come first.
    m_program->bind();
    m_program->setUniformValue("MVPMATRIX", mvp);
    return *m_program;
}

QPoint pixelOf(const QSize& window, float x, float y) {
    // In a 160 x 120 window (0.5, 0.5) gives x = 1.5 / 2 * 160 = 120 and y = 0.5 / 2 * 120 = 30.
    // The edges x = 1 and y = -1 land one past the last pixel, which pixelIs reports as outside.
    return QPoint(int((x + 1.0f) / 2.0f * window.width()), int((1.0f - y) / 2.0f * window.height()));
}

QString renderLoopName() {
    const QByteArray loop = qgetenv("QSG_RENDER_LOOP");
    return loop.isEmpty() ? QStringLiteral("default") : QString::fromLatin1(loop);
}

void saveScreenshot(const QImage& image, const QString& name) {
    const QString fileName = name + QLatin1Char('-') + renderLoopName() + QStringLiteral(".png");
    EXPECT_TRUE(TestSupport::saveScreenshot(image, fileName)) << "cannot save " << fileName.toStdString();
}

::testing::AssertionResult pixelIs(const QImage& image, int x, int y, const QColor& expected, int tolerance) {
    if (!image.valid(x, y))
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the image";
    // Alpha is not compared. With a tolerance of 8, an expected red of 255 accepts 247 but not
    // 246.
    const QColor actual = image.pixelColor(x, y);
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << actual.name().toStdString() << ", expected "
           << expected.name().toStdString();
}

} // namespace EngineTest
