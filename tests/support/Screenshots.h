#pragma once

// Screenshots of the window tests are for a person to look at, and cost a settled frame each:
// they are taken only when asked for, with ONDRIX_SCREENSHOTS set to anything but "" or "0" (or
// the build's ONDRIX_TEST_SCREENSHOTS option), into $ONDRIX_TEST_OUTPUT_DIR (the folder that
// cmake/RunOnXvfb.sh names), else the working folder.

#include <QImage>
#include <QObject>
#include <QQuickWindow>
#include <QString>

#include <chrono>

namespace TestSupport {

// The longest a screenshot waits for the window to stop changing (an endless animation never
// does), and the pause between two grabs.
inline constexpr std::chrono::milliseconds kScreenshotSettleLimit{3000};
inline constexpr std::chrono::milliseconds kScreenshotSettleStep{20};

// Whether a value of ONDRIX_SCREENSHOTS asks for screenshots.
bool screenshotsAskedFor(const QByteArray& value);
// The folder screenshots go to; empty when they are not asked for.
QString screenshotFolder();

// Grabs the window until two grabs in a row are equal (what it shows has settled) or `limit` has
// passed, processing events between grabs; answers the last grab.
QImage settledGrab(QQuickWindow* window, std::chrono::milliseconds limit = kScreenshotSettleLimit);

// When screenshots are asked for: the settled window saved as <folder>/<fileName>. False only
// when a wanted screenshot could not be saved.
bool saveScreenshot(QQuickWindow* window, const QString& fileName);
// The same for an image the test has grabbed already.
bool saveScreenshot(const QImage& image, const QString& fileName);

// The QML suites' `screenshots`: save(target, fileName) with a window, an item (its part of the
// settled window) or an image of TestCase.grabImage.
class QmlScreenshots : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool wanted READ wanted CONSTANT)

public:
    using QObject::QObject;
    bool wanted() const { return !screenshotFolder().isEmpty(); }
    Q_INVOKABLE bool save(QObject* target, const QString& fileName);
};

} // namespace TestSupport
