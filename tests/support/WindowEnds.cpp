/*
 * Ends a window, with the companion shown before anything happens to it, so that the two overlap
 * in time.
 */
#include "WindowEnds.h"

#include <QTest>

namespace TestSupport {

std::unique_ptr<QQuickWindow> endWindow(QQuickWindow* window, const WindowEnd& end) {
    std::unique_ptr<QQuickWindow> another;
    if (end.anotherStaysOpen) {
        another = std::make_unique<QQuickWindow>();
        another->resize(64, 64);
        another->setColor(Qt::darkGreen);
        another->show();
        // The caller sees it through the window's isExposed.
        static_cast<void>(QTest::qWaitForWindowExposed(another.get()));
    }
    if (end.closedFirst)
        window->close();
    // Deletes the window whether or not it was closed, so the caller's pointer is dangling from
    // here on.
    delete window;
    return another;
}

} // namespace TestSupport
