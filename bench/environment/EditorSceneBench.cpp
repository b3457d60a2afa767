// The editor page's scene in real windows (software OpenGL): an unchanged redraw of the page with
// a 100 x 100 "yellow" field of 1,000 bars against the same page with an empty 100 x 100 field,
// and an edit (a bar added, then undone) to the frame that shows it against the unchanged redraw,
// and a quarter turn of the field to its frame against the unchanged redraw, all in one run. Each
// frame also reports the draws its viewport issued.
// Run in a real X window:   bash cmake/RunOnXvfb.sh basic <folder> <this>   (or threaded)

#include "EnvironmentBenchSupport.h"
#include "bench/BenchRatios.h"

#include "app/QmlRegistration.h"
#include "app/Startup.h"
#include "engine/Viewport.h"
#include "environment/RigidFieldEdit.h"
#include "records/VuntEnvironmentRigid.h"
#include "shell/RecordBytes.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

using namespace Ondrix::Records;
using namespace OndrixService;

namespace {

constexpr int kSide = 100;
constexpr std::size_t kBars = 1000;
// A frame that does not come within this is reported as an error, not waited for.
constexpr int kFrameTimeoutMs = 10000;

QByteArray record(std::size_t bars) {
    const RigidEditorField field = EnvironmentBench::randomField("yellow", kSide, bars, 5);
    VuntEnvironmentRigid rigid;
    rigid.fromRigidBars(field.bars());
    // An old record takes the geometry of its scheme when it is converted.
    return toQByteArray(VuntEnvironmentRigidV0{"yellow", {kSide, kSide}, rigid.bars}.convert().serialize());
}

const char* const kScene = R"(
import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 2.12

Window {
    width: 1200
    height: 800
    visible: true

    function open(record) {
        return stack.push(Qt.resolvedUrl("qrc:/EnvironmentRigidEditor/RigidEnvironmentEditor.qml"), {
            environmentName: "Bench",
            initialEnvironmentName: "Bench",
            serializedEnvironment: record
        }, StackView.Immediate)
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {}
    }
}
)";

// One editor page in a window of its own.
struct PageWindow {
    explicit PageWindow(const QByteArray& fieldRecord) {
        engine.loadData(kScene);
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (!window) {
            std::fprintf(stderr, "the bench window did not load\n");
            std::exit(1);
        }
        QVariant page;
        QMetaObject::invokeMethod(window, "open", Q_RETURN_ARG(QVariant, page), Q_ARG(QVariant, fieldRecord));
        QObject* fieldView = page.value<QObject*>()->property("fieldView").value<QObject*>();
        edit = qobject_cast<RigidFieldEdit*>(fieldView->property("cpp").value<QObject*>());
        viewport =
            qobject_cast<OndrixQt3DEngine::Viewport*>(fieldView->property("viewport").value<QObject*>());
        if (!edit || !viewport) {
            std::fprintf(stderr, "the bench page has no field view\n");
            std::exit(1);
        }
    }

    // Runs `change`, then waits for the next frame of the window; false when none came.
    bool frameAfter(const std::function<void()>& change) {
        QEventLoop loop;
        bool swapped = false;
        const QMetaObject::Connection connection = QObject::connect(
            window, &QQuickWindow::frameSwapped, &loop,
            [&] {
                swapped = true;
                loop.quit();
            },
            Qt::QueuedConnection);
        QTimer::singleShot(kFrameTimeoutMs, &loop, &QEventLoop::quit);
        change();
        loop.exec();
        QObject::disconnect(connection);
        return swapped;
    }

    void settle() {
        for (int i = 0; i < 5; ++i)
            frameAfter([this] { viewport->update(); });
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    RigidFieldEdit* edit = nullptr;
    OndrixQt3DEngine::Viewport* viewport = nullptr;
};

PageWindow* fullPage = nullptr;
PageWindow* emptyPage = nullptr;

void redraw(benchmark::State& state, PageWindow* page) {
    for (auto _ : state) {
        if (!page->frameAfter([page] { page->viewport->update(); })) {
            state.SkipWithError("no frame came");
            return;
        }
    }
    state.counters["draws"] = page->viewport->drawsInLastFrame();
}

void BM_RedrawFull(benchmark::State& state) {
    redraw(state, fullPage);
}
BENCHMARK(BM_RedrawFull)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RedrawEmpty(benchmark::State& state) {
    redraw(state, emptyPage);
}
BENCHMARK(BM_RedrawEmpty)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A bar placed where one fits, and undone, alternately: each is one edit to its frame.
void BM_EditToFrame(benchmark::State& state) {
    RigidFieldEdit* edit = fullPage->edit;
    std::mt19937 random(3);
    bool added = false;
    for (auto _ : state) {
        std::function<void()> change;
        if (added) {
            change = [edit] { edit->undo(); };
        } else {
            RigidBar free{-1, -1, 0};
            state.PauseTiming();
            for (int tries = 0; tries < 100000 && free.x < 0; ++tries) {
                const RigidBar candidate{static_cast<int32_t>(random() % kSide),
                                         static_cast<int32_t>(random() % kSide),
                                         static_cast<uint8_t>(random() % 4)};
                if (edit->getField()->isBarAcceptable(candidate))
                    free = candidate;
            }
            state.ResumeTiming();
            change = [edit, free] { edit->addBar(free.x, free.y, barRotation(free)); };
        }
        if (!fullPage->frameAfter(change)) {
            state.SkipWithError("no frame came");
            return;
        }
        added = !added;
    }
    if (added)
        edit->undo();
}
BENCHMARK(BM_EditToFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A quarter turn of the whole field, as the page's rotate button asks it, to the frame that shows
// it; turns alternate clockwise and back, so the field stays as it was.
void BM_RotationToFrame(benchmark::State& state) {
    RigidFieldEdit* edit = fullPage->edit;
    bool clockwise = true;
    for (auto _ : state) {
        if (!fullPage->frameAfter([edit, clockwise] { edit->rotate(clockwise); })) {
            state.SkipWithError("no frame came");
            return;
        }
        clockwise = !clockwise;
    }
    if (!clockwise)
        edit->rotate(false);
}
BENCHMARK(BM_RotationToFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    OndrixService::prepareQt();
    QGuiApplication app(argc, argv);
    OndrixService::registerQmlTypes();
    PageWindow full(record(kBars));
    PageWindow empty(record(0));
    fullPage = &full;
    emptyPage = &empty;
    full.settle();
    empty.settle();
    return runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        reporter.printRatio("redraw, 1,000 bars / empty field (target <= 1.5)",
                            "BM_RedrawFull/min_time:2.000/real_time",
                            "BM_RedrawEmpty/min_time:2.000/real_time");
        reporter.printRatio("edit to frame / unchanged redraw (target <= 1.2)",
                            "BM_EditToFrame/min_time:2.000/real_time",
                            "BM_RedrawFull/min_time:2.000/real_time");
        reporter.printRatio("rotation to frame / unchanged redraw (target <= 4)",
                            "BM_RotationToFrame/min_time:2.000/real_time",
                            "BM_RedrawFull/min_time:2.000/real_time");
    });
}
