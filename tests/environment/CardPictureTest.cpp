// The card picture of a 100 x 100 field in a real window (Xvfb, software OpenGL): cells far
// smaller than a pixel are drawn filtered, as the same field drawn at four times the size and
// averaged down over 4 x 4 pixels, not as the moiré of lines and bars sampled once a pixel.
// Screenshots (when asked for) go to $ONDRIX_TEST_OUTPUT_DIR.
#include "EnvironmentQtTestSupport.h"
#include "engine/Viewport.h"
#include "support/QtEventually.h"
#include "support/Screenshots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace Ondrix::Records;
using namespace OndrixService;

using TestSupport::eventuallyProcessingEvents;

namespace {

constexpr int kSide = 100;
constexpr int kBars = 1500;
constexpr int kCardWidth = 240;
constexpr int kCardHeight = 200;
constexpr int kScale = 4;
// The largest mean difference per colour channel from the reference.
constexpr double kMaxMeanError = 10.0 / 255.0;

QByteArray denseRecord() {
    return EnvironmentQtTest::randomRigidRecord(kSide, kBars, 7);
}

// The card and the same picture at four times its size, side by side.
QByteArray scene() {
    const QByteArray w = QByteArray::number(kCardWidth);
    const QByteArray h = QByteArray::number(kCardHeight);
    const QByteArray s = QByteArray::number(kScale);
    return "import QtQuick 2.12\nimport QtQuick.Window 2.12\nimport \"qrc:/Components\"\n"
           "Window { width: " +
           w + " * (1 + " + s + "); height: " + h + " * " + s +
           "; visible: true; color: 'black'\n"
           "  property var cardRecord\n"
           "  RigidEnvironmentPreview { objectName: 'card'; width: " +
           w + "; height: " + h +
           "; serializedEnvironment: cardRecord }\n"
           "  RigidEnvironmentPreview { objectName: 'large'; x: " +
           w + "; width: " + w + " * " + s + "; height: " + h + " * " + s +
           "; serializedEnvironment: cardRecord } }";
}

// The mean absolute difference per colour channel, 0..1, between `card` and `large` averaged
// over kScale x kScale pixels.
double meanError(const QImage& card, const QImage& large) {
    double sum = 0;
    for (int y = 0; y < card.height(); ++y) {
        for (int x = 0; x < card.width(); ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = 0; dy < kScale; ++dy) {
                for (int dx = 0; dx < kScale; ++dx) {
                    const QRgb p = large.pixel(x * kScale + dx, y * kScale + dy);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                }
            }
            const double n = kScale * kScale;
            const QRgb c = card.pixel(x, y);
            sum += std::abs(qRed(c) - r / n) + std::abs(qGreen(c) - g / n) + std::abs(qBlue(c) - b / n);
        }
    }
    return sum / (3.0 * 255.0 * card.width() * card.height());
}

TEST(CardPicture, ADenseFieldIsDrawnFilteredNotAliased) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server (run under cmake/RunOnXvfb.sh)";
    QQmlApplicationEngine engine;
    engine.loadData(scene());
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QElapsedTimer shown;
    shown.start();
    window->setProperty("cardRecord", denseRecord());

    QObject* card = window->findChild<QObject*>(QStringLiteral("card"));
    QObject* large = window->findChild<QObject*>(QStringLiteral("large"));
    ASSERT_TRUE(card && large);
    ASSERT_TRUE(card->property("drawable").toBool());
    const int bars = card->property("barsCount").toInt();
    EXPECT_GT(bars, kBars * 9 / 10);
    const auto viewportOf = [](QObject* preview) {
        return qobject_cast<OndrixQt3DEngine::Viewport*>(preview->property("viewport").value<QObject*>());
    };
    // Both pictures are whole once a frame drew every bar.
    ASSERT_TRUE(eventuallyProcessingEvents([&] {
        return viewportOf(card)->drawsInLastFrame() >= bars && viewportOf(large)->drawsInLastFrame() >= bars;
    }));
    std::printf("card picture whole %lld ms after the record came\n",
                static_cast<long long>(shown.elapsed()));

    QImage image;
    double error = 1;
    // A grab renders a frame; a picture still settling shows in a later one.
    eventuallyProcessingEvents([&] {
        image = window->grabWindow();
        const QImage cardImage = image.copy(0, 0, kCardWidth, kCardHeight);
        const QImage largeImage = image.copy(kCardWidth, 0, kCardWidth * kScale, kCardHeight * kScale);
        error = meanError(cardImage, largeImage);
        return error <= kMaxMeanError;
    });
    EXPECT_TRUE(TestSupport::saveScreenshot(image, QStringLiteral("card-picture.png")));
    std::printf("mean error of the card against the reference: %.2f / 255\n", error * 255);
    EXPECT_LE(error, kMaxMeanError);
}

} // namespace
