// The whole edit on the editor page at full size, in a real window (Xvfb, software OpenGL): the
// time from an edit's call, as the page's own handlers make it, to the first frame that shows it,
// on a 100 x 100 field with 1,000 bars in each view mode. Beside each figure stands what the
// edit's call itself took, and the scene drawn again with nothing changed gives what drawing
// alone costs (with software OpenGL, most of every frame). The figures are reported (median and
// 95th percentile per edit and overall), not checked against a time: the machine decides them.
// What is checked is that each edit happened. Screenshots (when asked for) go to $ONDRIX_TEST_OUTPUT_DIR.
#include "EnvironmentQtTestSupport.h"
#include "environment/RigidEnvironmentEditorModel.h"
#include "environment/RigidFieldEdit.h"
#include "environment/SelectionToolModel.h"
#include "environment/core/RigidEditorField.h"
#include "support/QtEventually.h"
#include "support/Screenshots.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using namespace Ondrix::Records;
using namespace OndrixService;

using TestSupport::eventuallyProcessingEvents;

namespace {

using OndrixService::RigidEnvironmentEditorModel;
using OndrixService::RigidFieldEdit;
using OndrixService::SelectionToolModel;

const QByteArray kScene = EnvironmentQtTest::editorPageWindowQml(1200, 800, "Full size", "black");

constexpr int kSide = 100;
constexpr int kBars = 1000;
QByteArray fullSizeRecord() {
    return EnvironmentQtTest::randomRigidRecord(kSide, kBars, 11);
}

// When each frame was swapped, and how many scene syncs had begun by then: the first swap after
// a sync that began after an edit shows the edit, in either render loop.
class FrameClock {
public:
    explicit FrameClock(QQuickWindow* window) {
        m_clock.start();
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window, [this] { ++m_syncs; }, Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_swaps.push_back({m_syncs.load(), m_clock.nsecsElapsed()});
            },
            Qt::DirectConnection);
    }

    // Milliseconds from the call of `edit` to the frame that shows it; -1 when none came.
    // lastCall: the milliseconds of the call itself (the models and the QML they drive).
    double measure(QQuickWindow* window, const std::function<void()>& edit) {
        const int syncs = m_syncs.load();
        const qint64 start = m_clock.nsecsElapsed();
        edit();
        lastCall = static_cast<double>(m_clock.nsecsElapsed() - start) / 1e6;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < TestSupport::kHangGuardMs) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                for (const Swap& swap : m_swaps) {
                    if (swap.syncs > syncs && swap.at >= start)
                        return static_cast<double>(swap.at - start) / 1e6;
                }
            }
            // An edit that changed nothing drawn asks for no frame.
            if (waited.elapsed() > 1000)
                window->update();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            // What the event loop does between events, and processEvents here does not.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return -1;
    }

    double lastCall = 0;

private:
    struct Swap {
        int syncs;
        qint64 at;
    };
    QElapsedTimer m_clock;
    std::atomic<int> m_syncs{0};
    std::mutex m_mutex;
    std::vector<Swap> m_swaps;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

std::string describe(const std::vector<double>& values) {
    char line[96];
    std::snprintf(line, sizeof line, "median %7.2f ms, p95 %7.2f ms (%zu edits)", percentile(values, 0.5),
                  percentile(values, 0.95), values.size());
    return line;
}

TEST(EditorFrameTime, EveryEditOnAFullSizeFieldReachesTheScreen) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "needs an X server (run under cmake/RunOnXvfb.sh)";
    QQmlApplicationEngine engine;
    engine.loadData(kScene);
    ASSERT_EQ(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    QVariant pageValue;
    QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, pageValue),
                              Q_ARG(QVariant, fullSizeRecord()));
    QObject* page = pageValue.value<QObject*>();
    ASSERT_NE(page, nullptr);
    QObject* fieldView = page->property("fieldView").value<QObject*>();
    auto* edit = qobject_cast<RigidFieldEdit*>(fieldView->property("cpp").value<QObject*>());
    auto* model = qobject_cast<RigidEnvironmentEditorModel*>(page->property("editorModel").value<QObject*>());
    QObject* selectionItem = page->property("selectionTool").value<QObject*>();
    auto* selection = qobject_cast<SelectionToolModel*>(selectionItem->property("cpp").value<QObject*>());
    ASSERT_TRUE(edit && model && selection);
    ASSERT_EQ(edit->getBarsCount(), static_cast<std::size_t>(kBars));
    ASSERT_TRUE(eventuallyProcessingEvents([&] { return fieldView->property("width").toDouble() > 0; }));

    auto* viewport = qobject_cast<QQuickItem*>(fieldView->property("viewport").value<QObject*>());
    ASSERT_NE(viewport, nullptr);
    FrameClock frames(window);
    // The first frames build every bar's drawing; what is measured is an edit after that.
    QTest::qWait(500);
    frames.measure(window, [&] { window->update(); });

    const char* const modes[] = {"default", "visibility", "estimations"};
    std::map<std::string, std::vector<double>> byEdit;
    std::map<std::string, std::vector<double>> calls;
    std::vector<double> all;
    constexpr int kRounds = 8;
    for (int mode = 0; mode < 3; ++mode) {
        page->setProperty("viewModeIndex", mode);
        QTest::qWait(300);
        std::mt19937 random(static_cast<unsigned>(mode + 1));
        const auto record = [&](const char* name, double ms) {
            ASSERT_GE(ms, 0) << name << ": no frame came";
            const std::string key = std::string(modes[mode]) + " " + name;
            byEdit[key].push_back(ms);
            calls[key].push_back(frames.lastCall);
            if (key.find("redraw") == std::string::npos)
                all.push_back(ms);
        };
        for (int round = 0; round < kRounds; ++round) {
            // The scene drawn anew with nothing changed: what the drawing alone costs.
            record("redraw alone", frames.measure(window, [&] { viewport->update(); }));
            // A bar placed where one fits, as a drag's release does.
            RigidBar free{-1, -1, 0};
            for (int tries = 0; tries < 100000 && free.x < 0; ++tries) {
                const RigidBar candidate{static_cast<int32_t>(random() % kSide),
                                         static_cast<int32_t>(random() % kSide),
                                         barProperties(static_cast<int>(random() % 4), 0)};
                if (edit->getField()->isBarAcceptable(candidate))
                    free = candidate;
            }
            ASSERT_GE(free.x, 0);
            std::size_t before = edit->getBarsCount();
            record("add", frames.measure(window, [&] { edit->addBar(free.x, free.y, barRotation(free)); }));
            ASSERT_EQ(edit->getBarsCount(), before + 1);

            // Undone and redone, as the keys do.
            record("undo", frames.measure(window, [&] { edit->undo(); }));
            ASSERT_EQ(edit->getBarsCount(), before);
            record("redo", frames.measure(window, [&] { edit->redo(); }));
            ASSERT_EQ(edit->getBarsCount(), before + 1);

            // A bar double-clicked away.
            const RigidBar gone = edit->getField()->bars()[random() % edit->getField()->bars().size()];
            record("remove", frames.measure(window, [&] {
                model->setEstimationsRegion(gone.x - 1, gone.y - 1, gone.x + 1, gone.y + 1);
                edit->removeBar(gone.x, gone.y);
            }));
            ASSERT_EQ(edit->getBarsCount(), before);

            // A selected bar dragged one cell over where it fits: lift, step, drop.
            const std::vector<RigidBar> bars = edit->getField()->bars();
            for (std::size_t tries = 0; tries < bars.size(); ++tries) {
                const RigidBar bar = bars[random() % bars.size()];
                RigidEditorField without = *edit->getField();
                without.removeBar(bar);
                const QPoint step = round % 2 == 0 ? QPoint(1, 0) : QPoint(0, 1);
                if (!without.isBarAcceptable(RigidBar{bar.x + step.x(), bar.y + step.y(), bar.properties}))
                    continue;
                selection->clicked(QPoint(bar.x, bar.y));
                record("lift", frames.measure(window, [&] { model->startDragSelectedBars(); }));
                record("drag step", frames.measure(window, [&] { model->setDragDelta(step); }));
                record("drop", frames.measure(window, [&] { model->stopDragSelectedBars(); }));
                EXPECT_TRUE(edit->getField()->getBarAt(bar.x + step.x(), bar.y + step.y()).has_value());
                break;
            }
            ASSERT_EQ(edit->getBarsCount(), before);
        }
        // The whole environment turned a quarter, as the rotate button does, and back.
        record("rotate", frames.measure(window, [&] { edit->rotate(true); }));
        record("rotate", frames.measure(window, [&] { edit->rotate(false); }));
        EXPECT_TRUE(
            TestSupport::saveScreenshot(window, QStringLiteral("frame-time-%1.png").arg(modes[mode])));
    }

    const std::string loop = qEnvironmentVariable("QSG_RENDER_LOOP", QStringLiteral("default")).toStdString();
    std::printf("\nedit to frame, %s render loop, %d x %d field, %d bars; [the edit's call alone]:\n",
                loop.c_str(), kSide, kSide, kBars);
    for (const auto& [name, values] : byEdit)
        std::printf("  %-26s %s [median %.2f ms]\n", name.c_str(), describe(values).c_str(),
                    percentile(calls[name], 0.5));
    std::printf("  %-26s %s\n", "all edits", describe(all).c_str());
    ::testing::Test::RecordProperty("median_ms", std::to_string(percentile(all, 0.5)));
    ::testing::Test::RecordProperty("p95_ms", std::to_string(percentile(all, 0.95)));
}

} // namespace
