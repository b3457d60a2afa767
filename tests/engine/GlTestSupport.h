#pragma once

// Drawing tests of the engine: a real window (Xvfb, software OpenGL, the program's OpenGL ES 3
// context) holding a probe item that paints with native GL calls into a framebuffer object, as
// the viewport does, and runs a test's GL code in its paint.

#include "support/QtEventually.h"

#include <QColor>
#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLShaderProgram>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

class QOpenGLFunctions;

namespace EngineTest {

// Paints by running `painting` with the current context's functions, the viewport set to the
// item's pixels. On the render thread in the threaded render loop.
class GlProbeItem : public QQuickPaintedItem {
    Q_OBJECT

public:
    explicit GlProbeItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    std::function<void(QOpenGLFunctions&)> painting;
    std::atomic<int> paintCount{0};
};

// A shown window whose content is one probe item filling it.
class GlTestWindow {
public:
    explicit GlTestWindow(const QSize& size = QSize(160, 120));
    ~GlTestWindow();

    QQuickWindow& window() { return *m_window; }
    GlProbeItem& probe() { return *m_probe; }
    // Paints a frame running `code` and returns the window's image after it; fails the test when
    // no paint happens within the time limit.
    QImage render(std::function<void(QOpenGLFunctions&)> code);

private:
    std::unique_ptr<QQuickWindow> m_window;
    GlProbeItem* m_probe;
};

// A shown window holding a QML scene (a snippet whose root is an Item), for scenes with a
// Viewport.
class GlQmlWindow {
public:
    GlQmlWindow(const QByteArray& qml, const QSize& size);
    ~GlQmlWindow();

    QQuickWindow& window() { return *m_window; }
    QObject* find(const char* name) const;
    template <class T> T* find(const char* name) const { return qobject_cast<T*>(find(name)); }
    // Grabs the window (a grab renders a frame first).
    QImage grab() { return m_window->grabWindow(); }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
};

// A small program of the mesh contract: inputs POSITION and COLOR (COLOR bound to location
// `colorLocation`, away from the locations the painter uses), uniform MVPMATRIX; it outputs the
// colour. Made on first use inside a paint.
class TestColorProgram {
public:
    static constexpr int colorLocation = 5;
    ~TestColorProgram();
    // Links the program on first use and binds it, with MVPMATRIX = `mvp`.
    QOpenGLShaderProgram& bind(const QMatrix4x4& mvp = QMatrix4x4());

private:
    std::unique_ptr<QOpenGLShaderProgram> m_program;
};

// Maps a point in normalised device coordinates to the window pixel it lands on.
QPoint pixelOf(const QSize& window, float x, float y);

using TestSupport::eventuallyProcessingEvents;

// When screenshots are asked for ("support/Screenshots.h"): `image` as <name>-<loop>.png.
void saveScreenshot(const QImage& image, const QString& name);

// The render loop this run uses ("basic" or "threaded"), for screenshot names.
QString renderLoopName();

// Compares a pixel with a colour, each channel within `tolerance`.
::testing::AssertionResult pixelIs(const QImage& image, int x, int y, const QColor& expected,
                                   int tolerance = 8);

} // namespace EngineTest
