// An ObjectRepeater making 1,000 mesh renderer instances against Qt's Instantiator with the same
// delegate, in the same run. No drawing: it runs offscreen (QT_QPA_PLATFORM=offscreen).

#include "bench/BenchRatios.h"

#include "engine/EngineQmlTypes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <cstdio>
#include <memory>

namespace {

constexpr int kInstances = 1000;

// Both makers share one delegate and start with model 0, so no instance exists before timing
// begins. The objectName values are what main searches for.
const char* const kScene = "import QtQuick 2.12\nimport QtQml.Models 2.12\nimport OndrixQt3DEngine 1.0\n"
                           "Item { Viewport { width: 400; height: 300\n"
                           "  Mesh { id: box; constructor: newTriangledConstructor().box(4, 4, 4) }\n"
                           "  Material { id: material; properties: newMaterialProperties() }\n"
                           "  Component { id: renderer\n"
                           "    Transform { localPosition: Qt.vector3d(index, 0, 0); MeshRenderer { mesh: "
                           "box; material: material } } }\n"
                           "  ObjectRepeater { objectName: 'repeater'; delegate: renderer; model: 0 }\n"
                           "  Instantiator { objectName: 'instantiator'; delegate: renderer; model: 0 } } }";

// Members are destroyed in reverse order, so root and its objects go before the engine they were
// created in. The two raw pointers are borrowed from root's tree.
struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QObject* repeater = nullptr;
    QObject* instantiator = nullptr;
};

// Points at a local of main, so it is valid only while main runs the benchmarks.
Scene* scene = nullptr;

void settle() {
    // processEvents alone does not carry out deleteLater requests made outside an event loop, so
    // they are flushed explicitly; otherwise old instances could pile up between iterations.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Times only the step from 0 to 1,000 instances. Going back to 0 happens with the clock paused,
// and makes the next write a real change again.
void make(benchmark::State& state, QObject* maker) {
    for (auto _ : state) {
        maker->setProperty("model", kInstances);
        state.PauseTiming();
        maker->setProperty("model", 0);
        settle();
        state.ResumeTiming();
    }
}

void BM_ObjectRepeater(benchmark::State& state) {
    make(state, scene->repeater);
}
// The minimum time becomes part of the benchmark's name, as /min_time:2.000, so changing it means
// changing the names passed to printRatio too.
BENCHMARK(BM_ObjectRepeater)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Instantiator(benchmark::State& state) {
    make(state, scene->instantiator);
}
BENCHMARK(BM_Instantiator)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QGuiApplication is constructed, so the default must be set
    // before that; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    OndrixQt3DEngine::registerEngineQmlTypes();
    Scene state;
    scene = &state;
    QQmlComponent component(&state.engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/RepeaterBench.qml")));
    state.root.reset(component.create());
    if (!state.root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    state.repeater = state.root->findChild<QObject*>(QStringLiteral("repeater"));
    state.instantiator = state.root->findChild<QObject*>(QStringLiteral("instantiator"));
    return runWithRatios(argc, argv, [](const RatioReporter& reporter) {
        reporter.printRatio("ObjectRepeater / Instantiator, 1,000 renderer instances (target <= 1.5)",
                            "BM_ObjectRepeater/min_time:2.000", "BM_Instantiator/min_time:2.000");
    });
}
