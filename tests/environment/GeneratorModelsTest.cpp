// The two optimiser models and the settings editor: starting, following through tick,
// stopping and finishing runs, the features floor, and the kernel preview.

#include "environment/FeaturesGeneratorModel.h"
#include "environment/Float4x2dArrayBackground.h"
#include "environment/RigidFieldEdit.h"
#include "environment/SimulationSettingsEditorModel.h"
#include "environment/TrackingGeneratorModel.h"
#include "environment/VuntSimulationSettingsSerializerQt.h"

#include "EnvironmentQtTestSupport.h"
#include "environment/core/VisibilityKernel.h"
#include "records/VuntEnvironmentRigid.h"
#include "shell/RecordBytes.h"
#include "support/EngineTestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QVector3D>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Ondrix::Records;
using namespace OndrixService;

using EnvironmentQtTest::bar;
using EnvironmentQtTest::fenrikX4Record;
using OndrixService::FeaturesGeneratorModel;
using OndrixService::Float4x2dArrayBackground;
using OndrixService::RigidFieldEdit;
using OndrixService::SimulationSettingsEditorModel;
using OndrixService::TrackingGeneratorModel;

namespace {

// Ticks as the page's timer would until `done`, for at most a minute.
bool tickUntil(const std::function<void()>& tick, const std::function<bool()>& done) {
    // done is asked before the first tick, so a condition that already holds returns true without
    // ticking at all.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // Returning false turns a run that never ends into a failed assertion instead of a hanging
        // test. The time is looked at between ticks, so a tick that blocks is not cut short.
        if (clock.elapsed() > 60000) {
            return false;
        }
        // The sleep leaves the worker threads time to get on. It runs no event loop, so what the
        // models show has to come from the tick itself, not from queued signals.
        QThread::msleep(20);
        tick();
    }
    return true;
}

// Shared by both pages. The number of threads shows up in the results: the tracking model is
// expected to report two progress entries.
OndrixFramework::ParallelWorkerOptions twoThreads() {
    OndrixFramework::ParallelWorkerOptions options;
    options.threadsCount = 2;
    options.seedBase = 1;
    return options;
}

// Wires the tracking model as a page would: editor filled, map and worker options set, and
// onComponentCompleted() last. The editor and the map are declared before the model, so they are
// destroyed after it and the pointers it was given stay valid for its whole life.
struct TrackingPage {
    explicit TrackingPage(const QByteArray& record = fenrikX4Record()) {
        edit.setSerializedEnvironment(record);
        model.setFieldEdit(&edit);
        model.setTrackingVisibilityBackground(&map);
        model.setWorkerOptions(twoThreads());
        model.onComponentCompleted();
    }
    RigidFieldEdit edit;
    Float4x2dArrayBackground map;
    TrackingGeneratorModel model;
};

// The same wiring for the features model, with a second map for the features. Here too the model
// is declared last and so is destroyed first.
struct FeaturesPage {
    explicit FeaturesPage(const QByteArray& record = fenrikX4Record()) {
        edit.setSerializedEnvironment(record);
        model.setFieldEdit(&edit);
        model.setTrackingVisibilityBackground(&tracking);
        model.setFeaturesVisibilityBackground(&features);
        FeaturesOptimizationOptions options;
        options.worker = twoThreads();
        options.initializationThreads = 2;
        model.setWorkerOptions(options);
        model.onComponentCompleted();
        // The quality of the arrangement just loaded, computed with default settings, is what the
        // model is told is the best tracking so far. The metric is a temporary used within this
        // one expression, so the raw field pointer is not kept.
        const TrackingMetric::Cache cache(*edit.getScheme(), VuntSimulationSettings{});
        model.setBestTrackingQuality(TrackingMetric(edit.getField().get(), &cache).getQuality());
    }
    RigidFieldEdit edit;
    Float4x2dArrayBackground tracking;
    Float4x2dArrayBackground features;
    FeaturesGeneratorModel model;
};

} // namespace

TEST(TrackingGeneratorModel, RefusalsChangeNothing) {
    TrackingPage page;
    EXPECT_EQ(page.model.requestedBarsCount(), 13u);
    EXPECT_EQ(page.map.textureSize(), QSize(8, 8));
    EngineTest::SignalLog log(&page.model);
    // With no run in progress, tick and cancel have to be harmless.
    page.model.tick();
    page.model.cancelCurrentTask();
    EXPECT_FALSE(page.model.optimizeTracking(0));
    EXPECT_FALSE(page.model.optimizeTracking(-3));
    page.model.setRequestedBarsCount(0);
    // Changing the requested count may signal by itself, so the log is emptied to show that the
    // refused start emits nothing.
    log.names.clear();
    EXPECT_FALSE(page.model.optimizeTracking(3));
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(' ').toStdString();

    // Nothing without an editor holding an environment.
    TrackingGeneratorModel lone;
    // This editor was never given an environment. The model must get through completion,
    // initialisation and a new count with it, and still refuse to start.
    RigidFieldEdit empty;
    lone.setFieldEdit(&empty);
    EngineTest::SignalLog loneLog(&lone);
    lone.onComponentCompleted();
    lone.randomInitialization();
    lone.setRequestedBarsCount(5);
    loneLog.names.clear();
    EXPECT_FALSE(lone.optimizeTracking(3));
    EXPECT_TRUE(loneLog.names.isEmpty());
}

TEST(TrackingGeneratorModel, ARunEndsByItselfWithTheBestOnTheEditor) {
    TrackingPage page;
    EngineTest::SignalLog log(&page.model);
    ASSERT_TRUE(page.model.optimizeTracking(3));
    // Starting emits exactly these signals in this order, so anything bound to busy is told after
    // the counter and the progress have been announced.
    EXPECT_EQ(log.names, QStringList({"attemptsCounterChanged", "threadProgressChanged", "busyChanged"}));
    EXPECT_TRUE(page.model.busy());
    EXPECT_FALSE(page.model.optimizeTracking(3)) << "a second start while busy";
    ASSERT_TRUE(tickUntil([&] { page.model.tick(); }, [&] { return !page.model.busy(); }));
    EXPECT_EQ(page.model.attemptsCounter(), 3);
    EXPECT_EQ(page.edit.getField()->bars().size(), 13u);
    const TrackingMetric::Cache cache(*page.edit.getScheme(), VuntSimulationSettings{});
    // The quality is worked out afresh from the bars now on the editor, which shows that the
    // number and the arrangement belong together. The tolerance allows for a different order of
    // summation.
    EXPECT_NEAR(page.model.currentTrackingQuality(),
                TrackingMetric(page.edit.getField().get(), &cache).getQuality(), 1e-9);
    // One entry per worker thread, two as set in twoThreads().
    EXPECT_EQ(page.model.threadProgress().size(), 2);
    // A tick after the finish does nothing.
    log.names.clear();
    page.model.tick();
    EXPECT_TRUE(log.names.isEmpty());
}

TEST(TrackingGeneratorModel, ACancelledRunEndsInATickAndShowsNothingMore) {
    TrackingPage page;
    // A thousand attempts, so that the run is unlikely to finish before it is cancelled.
    ASSERT_TRUE(page.model.optimizeTracking(1000));
    // Attached after the start, so the spy misses the change to busy and counts the change back
    // alone.
    QSignalSpy busy(&page.model, &TrackingGeneratorModel::busyChanged);
    // A copy, to compare with the editor's bars after the run has wound down.
    const std::vector<RigidBar> shown = page.edit.getField()->bars();
    const double quality = page.model.currentTrackingQuality();
    page.model.cancelCurrentTask();
    // No start while the stopped run winds down.
    if (page.model.busy()) {
        EXPECT_FALSE(page.model.optimizeTracking(1));
    }
    ASSERT_TRUE(tickUntil([&] { page.model.tick(); }, [&] { return !page.model.busy(); }));
    EXPECT_EQ(busy.count(), 1);
    EXPECT_EQ(page.edit.getField()->bars(), shown);
    EXPECT_EQ(page.model.currentTrackingQuality(), quality);
    page.model.cancelCurrentTask();
    page.model.tick();
    EXPECT_EQ(busy.count(), 1);
    // A new run can start.
    EXPECT_TRUE(page.model.optimizeTracking(1));
}

TEST(TrackingGeneratorModel, ThreadProgressEntries) {
    using Report = TrackingQualityParallelWorker::ProgressReport;
    // A report is a starting quality and a current one; 2.5 is the quality on display. Progress is
    // the gain over the start divided by the gap from the start to the best current quality: (2 -
    // 1) / (3 - 1) = 0.5 for the first and (3 - 1) / (3 - 1) = 1 for the second. The second, at
    // 3.0, is above 2.5 and is marked as leader with z = 1.
    const QVariantList entries =
        TrackingGeneratorModel::progressEntries({Report{1.0, 2.0}, Report{1.0, 3.0}, Report{3.0, 3.0}}, 2.5);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].value<QVector3D>(), QVector3D(0.5f, 2.0f, 0));
    EXPECT_EQ(entries[1].value<QVector3D>(), QVector3D(1.0f, 3.0f, 1));
    // Started at the top: 0 / 0.
    EXPECT_TRUE(std::isnan(entries[2].value<QVector3D>().x()));
    // Nobody above the quality shown: no leader.
    for (const QVariant& entry : TrackingGeneratorModel::progressEntries({Report{1.0, 2.0}}, 4.0)) {
        EXPECT_EQ(entry.value<QVector3D>().z(), 0);
    }
}

TEST(FeaturesGeneratorModel, FloorTable) {
    struct Case {
        double percent;
        double expected;
    };
    const double q = -12.5;
    // The floor lies below the best quality by a logarithmic amount. For 95 percent, log(0.95) *
    // 320 is about -16.4, which gives a floor near -28.9; for 100 percent the logarithm is 0 and
    // the floor is the quality itself.
    const Case cases[] = {{95, std::log(0.95) * 320 + q}, {100, q}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(FeaturesGeneratorModel::trackingFloor(c.percent, 10, 8, q), c.expected) << c.percent;
    }
}

TEST(FeaturesGeneratorModel, RefusalsAndAnEmptyPopulation) {
    FeaturesPage page;
    EngineTest::SignalLog log(&page.model);
    page.model.tick();
    page.model.cancelCurrentTask();
    EXPECT_TRUE(log.names.isEmpty());

    FeaturesGeneratorModel lone;
    EXPECT_FALSE(lone.optimize(95, 500, 0.2, 0.1)) << "before onComponentCompleted";

    // Population 0 (a negative one counts as 0) ends by itself.
    ASSERT_TRUE(page.model.optimize(95, -5, 0.2, 0.1));
    EXPECT_FALSE(page.model.optimize(95, 10, 0.2, 0.1)) << "a second start while busy";
    // An empty population still makes the model busy, and it takes ticks to bring it back to idle.
    ASSERT_TRUE(tickUntil([&] { page.model.tick(); }, [&] { return !page.model.busy(); }));
    EXPECT_TRUE(page.model.optimizationProgress().value<QList<QObject*>>().isEmpty());
}

TEST(FeaturesGeneratorModel, ARunFollowedToItsEnd) {
    FeaturesPage page;
    ASSERT_TRUE(page.model.optimize(100, 40, 0.5, 0.2));
    int mostUnits = 0;
    bool sawUnits = false;
    ASSERT_TRUE(tickUntil(
        [&] {
            page.model.tick();
            const int units = page.model.optimizationProgress().value<QList<QObject*>>().size();
            mostUnits = std::max(mostUnits, units);
            sawUnits = sawUnits || units > 0;
            // Cancels as soon as units have been seen, since the test needs a populated run, not a
            // finished one. The call repeats on later ticks while the model is still busy.
            if (sawUnits) {
                page.model.cancelCurrentTask();
            }
        },
        [&] { return !page.model.busy(); }));
    // A population of 40 with a share of 0.5 shows at most 20 units.
    EXPECT_LE(mostUnits, 20);
    EXPECT_TRUE(sawUnits);
    // Read again after the run has ended: the units stay available once the model is idle. The 13
    // genes match the number of bars the tracking model requests for the same record.
    const auto units = page.model.optimizationProgress().value<QList<QObject*>>();
    ASSERT_FALSE(units.isEmpty());
    EXPECT_EQ(units.front()->property("genes").toList().size(), 13);
}

TEST(FeaturesGeneratorModel, ACancelDuringInitialisationKeepsItInitialising) {
    // A large field with many bars: the first population takes long.
    std::vector<RigidBar> bars;
    // 15 rows (y = 3 to 59) of 12 bars (x = 3 to 58) make 180 bars.
    for (int y = 3; y < 60; y += 4) {
        for (int x = 3; x < 60; x += 5) {
            bars.push_back(bar(x, y, 0));
        }
    }
    FeaturesPage page(EnvironmentQtTest::rigidRecord("puzzle", 64, 64, bars));
    ASSERT_TRUE(page.model.optimize(50, 5000, 0.2, 0.1));
    // Waits for the first sign of progress, so that the cancel falls inside the initialisation and
    // not before it.
    ASSERT_TRUE(tickUntil([&] { page.model.tick(); },
                          [&] { return page.model.optimizerInitializationProgress() > 0; }));
    page.model.cancelCurrentTask();
    // No tick comes between the cancel and this check: busy drops at once, while the initialising
    // flag stays set.
    EXPECT_FALSE(page.model.busy());
    EXPECT_TRUE(page.model.optimizerInitializing());
}

TEST(FeaturesGeneratorModel, AnUnchangedBestIsAppliedOnce) {
    // Every bar fixed: the only arrangement is the one there is.
    std::vector<RigidBar> bars;
    for (const RigidBar& b :
         VuntEnvironmentRigid::deserialize(OndrixService::toRecordBytes(fenrikX4Record())).toRigidBars()) {
        // Keeps the cell and the rotation of each bar and replaces its lock kind with 3, the fixed
        // one.
        bars.push_back(bar(b.x, b.y, barRotation(b), 3));
    }
    FeaturesPage page(EnvironmentQtTest::rigidRecord("yellow", 8, 8, bars));
    // Both spies are attached after the page is built, so loading the environment is not counted.
    QSignalSpy editorChanges(&page.edit, &RigidFieldEdit::barsChanged);
    QSignalSpy history(&page.edit, &RigidFieldEdit::undoRedoStateChanged);
    ASSERT_TRUE(page.model.optimize(0.1, 20, 0.5, 0.2));
    int applied = 0;
    ASSERT_TRUE(tickUntil(
        [&] {
            page.model.tick();
            // Counts ticks from the first change on the editor onwards. The run is cancelled at
            // the eleventh, so the same best has had ten more ticks in which it could wrongly be
            // applied again.
            if (editorChanges.count() > 0) {
                ++applied;
            }
            if (applied > 10) {
                page.model.cancelCurrentTask();
            }
        },
        [&] { return !page.model.busy(); }));
    // The first best: a clear and a replacement; then nothing.
    EXPECT_EQ(editorChanges.count(), 2);
    // The history is announced twice as well, so the repeated best leaves no further undo steps.
    EXPECT_EQ(history.count(), 2);
}

TEST(SimulationSettingsEditorModel, PreviewOfTheKernel) {
    SimulationSettingsEditorModel model;
    EXPECT_FALSE(model.textureSize().isValid());
    EngineTest::SignalLog log(&model);
    const QByteArray defaults =
        OndrixService::simulationSettingsVariant(VuntSimulationSettings{}).toByteArray();
    model.setSerializedSimulationSettings(defaults);
    // Setting an equal record a second time is deliberate: the model does not compare it with the
    // old one, and all three signals come again.
    model.setSerializedSimulationSettings(defaults);
    EXPECT_EQ(log.names, QStringList({"textureSizeChanged", "textureDataChanged",
                                      "serializedSimulationSettingsChanged", "textureSizeChanged",
                                      "textureDataChanged", "serializedSimulationSettingsChanged"}));
    EXPECT_EQ(model.textureSize(), QSize(101, 101));
    const QVector<qreal> data = model.textureData();
    // 101 * 101 pixels with four values each. Alpha is every fourth value starting at index 3, and
    // it is 1 throughout.
    ASSERT_EQ(data.size(), 40804);
    for (int i = 3; i < data.size(); i += 4) {
        ASSERT_EQ(data[i], 1.0) << i;
    }
    // A pixel's colour is its kernel value between pale blue-grey (0) and white (1).
    const VuntSimulationSettings settings;
    const VisibilityKernel kernel(settings, 0.1f);
    // The centre, two points mirrored about it and one off the axes, so that swapped or flipped
    // axes would show.
    for (const auto& [x, y] : {std::pair<int, int>{10, 0}, {0, 0}, {-10, 0}, {30, 20}}) {
        const float v = kernel.valueAt(x, y);
        // Rows run along y, and the kernel's centre sits at pixel (50, 50). For (10, 0) the index
        // is (50 * 101 + 60) * 4 = 20440.
        const int i = ((y + 50) * 101 + (x + 50)) * 4;
        // A linear blend per channel. A kernel value of 0.5 gives 0.8, 0.89 and 0.95 for red,
        // green and blue. The comparison is made in float, the precision of the kernel value.
        EXPECT_FLOAT_EQ(static_cast<float>(data[i]), (1.0f - v) * 0.6f + v) << x << "," << y;
        EXPECT_FLOAT_EQ(static_cast<float>(data[i + 1]), (1.0f - v) * 0.78f + v) << x << "," << y;
        EXPECT_FLOAT_EQ(static_cast<float>(data[i + 2]), (1.0f - v) * 0.9f + v) << x << "," << y;
    }
    // A short record is ignored.
    log.names.clear();
    // Three bytes cannot hold the settings. The model has to stay silent and keep the record it
    // had, which the last check confirms.
    model.setSerializedSimulationSettings(QByteArray(3, '\0'));
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_EQ(model.serializedSimulationSettings().toByteArray(), defaults);
}
