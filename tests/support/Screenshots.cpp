/*
 * Saves what a window shows once two grabs in a row are equal, and only when the environment asks
 * for it. Each save goes through screenshotFolder first: an empty folder means not asked for, and
 * the save then reports success without grabbing. The environment is read on every call, so a test
 * can switch screenshots on or off midway.
 */
#include "support/Screenshots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QTest>

namespace TestSupport {

bool screenshotsAskedFor(const QByteArray& value) {
    const QByteArray trimmed = value.trimmed();
    return !trimmed.isEmpty() && trimmed != "0";
}

QString screenshotFolder() {
    if (!screenshotsAskedFor(qgetenv("ONDRIX_SCREENSHOTS")))
        return {};
    const QString folder = qEnvironmentVariable("ONDRIX_TEST_OUTPUT_DIR", QDir::currentPath());
    QDir().mkpath(folder);
    return folder;
}

QImage settledGrab(QQuickWindow* window, std::chrono::milliseconds limit) {
    QElapsedTimer waited;
    waited.start();
    QImage last = window->grabWindow();
    // The time is checked before each pause, so the call can overrun the limit by one pause and
    // one grab. A limit of zero returns the first grab.
    while (waited.elapsed() < limit.count()) {
        QTest::qWait(static_cast<int>(kScreenshotSettleStep.count()));
        QImage next = window->grabWindow();
        const bool settled = next == last;
        last = std::move(next);
        if (settled)
            break;
    }
    return last;
}

bool saveScreenshot(QQuickWindow* window, const QString& fileName) {
    const QString folder = screenshotFolder();
    return folder.isEmpty() || settledGrab(window).save(QDir(folder).filePath(fileName));
}

bool saveScreenshot(const QImage& image, const QString& fileName) {
    const QString folder = screenshotFolder();
    return folder.isEmpty() || image.save(QDir(folder).filePath(fileName));
}

bool QmlScreenshots::save(QObject* target, const QString& fileName) {
    const QString folder = screenshotFolder();
    if (folder.isEmpty())
        return true;
    // Checked after the folder, so a null target fails only when screenshots are wanted.
    if (!target)
        return false;
    const QString path = QDir(folder).filePath(fileName);
    if (auto* window = qobject_cast<QQuickWindow*>(target))
        return settledGrab(window).save(path);
    if (auto* item = qobject_cast<QQuickItem*>(target)) {
        if (!item->window())
            return false;
        const QImage image = settledGrab(item->window());
        // The grab is in device pixels but item geometry is in logical ones: at ratio 2, a corner
        // at (10, 5) in the scene is pixel (20, 10).
        const qreal ratio = image.devicePixelRatio();
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRect pixels(QPointF(area.topLeft() * ratio).toPoint(),
                           QPointF(area.bottomRight() * ratio).toPoint());
        return image.copy(pixels).save(path);
    }
    // An image of TestCase.grabImage saves itself.
    return QMetaObject::invokeMethod(target, "save", Q_ARG(QString, path));
}

} // namespace TestSupport
