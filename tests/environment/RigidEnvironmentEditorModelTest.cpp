// The editor page's model: qualities and maps that follow the field, estimations of one more
// bar, the drawn features, and the operations on selected bars (lock, remove, drag).

#include "environment/RigidEnvironmentEditorModel.h"
#include "environment/Float4x2dArrayBackground.h"
#include "environment/RigidFieldEdit.h"
#include "environment/SelectionToolModel.h"
#include "environment/VuntSimulationSettingsSerializerQt.h"
#include "records/VuntEnvironmentRigidScheme.h"

#include "EnvironmentQtTestSupport.h"
#include "engine/LinedMeshConstructor.h"
#include "support/EngineTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>

using namespace Ondrix::Records;
using namespace OndrixService;

using EnvironmentQtTest::bar;
using EnvironmentQtTest::fenrikX4Record;
using EnvironmentQtTest::rigidRecord;
using OndrixService::Float4x2dArrayBackground;
using OndrixService::RigidEnvironmentEditorModel;
using OndrixService::RigidFieldEdit;
using OndrixService::SelectionToolModel;

namespace {

// What the editor page puts together, in its order.
struct Page {
    // The record goes into the editor before the tool and the model are attached, so both find a
    // field when they are completed, the tool first. With complete set to false the completion
    // calls are left to the test, which can then set other properties beforehand.
    explicit Page(const QByteArray& record, bool complete = true) {
        edit.setSerializedEnvironment(record);
        tool.setFieldEdit(&edit);
        model.setFieldEdit(&edit);
        model.setBarsSelectionTool(&tool);
        model.setPermissionBackground(&permission);
        model.setEstimationsBackground(&estimations);
        model.setFeaturesVisibilityBackground(&featuresVisibility);
        model.setTrackingVisibilityBackground(&trackingVisibility);
        if (complete) {
            tool.onComponentCompleted();
            model.onComponentCompleted();
        }
    }

    // A set makes the comparison independent of the order in which the model lists the indices.
    std::set<std::size_t> selectedBars() const {
        const auto indices = model.selectedBars();
        return {indices.begin(), indices.end()};
    }
    RigidBar barAt(int x, int y) const { return *edit.getField()->getBarAt(x, y); }

    // Members are destroyed in reverse order, so the model, declared last, goes before the editor,
    // the tool and the layers it was given pointers to. Keep it last when adding members.
    RigidFieldEdit edit;
    SelectionToolModel tool;
    Float4x2dArrayBackground permission;
    Float4x2dArrayBackground estimations;
    Float4x2dArrayBackground featuresVisibility;
    Float4x2dArrayBackground trackingVisibility;
    RigidEnvironmentEditorModel model;
};

// Three puzzle bars in a row with room around them, lock kinds 0, 1 and 3.
QByteArray threeBars() {
    // With rotation 0 a bar covers three cells in a row, so these lie on columns 3 to 5, 9 to 11
    // and 15 to 17 of row 4. The tests below rely on these columns and on the list order.
    return rigidRecord("puzzle", 20, 10, {bar(4, 4, 0, 0), bar(10, 4, 0, 1), bar(16, 4, 0, 3)});
}

// Features as the metrics tell them apart: by cells and rotations (lock kinds play no part).
std::vector<std::vector<std::array<int, 3>>>
cellsAndTurns(const std::vector<std::vector<RigidBar>>& features) {
    // The order of the features, and of the bars within each, is kept, so comparing two results
    // also demands the same order.
    std::vector<std::vector<std::array<int, 3>>> result;
    for (const auto& feature : features) {
        result.emplace_back();
        for (const RigidBar& b : feature) {
            result.back().push_back({b.x, b.y, barRotation(b)});
        }
    }
    return result;
}

// The spy lives only around the action, so earlier edits are not counted. Callers take the count
// as the number of undo entries the action made.
int undoRedoSignals(RigidFieldEdit& edit, const std::function<void()>& action) {
    QSignalSpy spy(&edit, &RigidFieldEdit::undoRedoStateChanged);
    action();
    return spy.count();
}

} // namespace

TEST(RigidEnvironmentEditorModel, QualitiesFollowTheFieldOnFenrikX4) {
    Page page(fenrikX4Record());
    // This pointer stays good through removeBar(), which changes the field in place. After undo()
    // it would still refer to the replaced field, so the test asks the editor again there.
    const auto field = page.edit.getField();
    // The page was given no simulation settings, so the reference caches are built with default
    // ones. Other settings would give other qualities.
    const TrackingMetric::Cache trackingCache(*page.edit.getScheme(), VuntSimulationSettings{});
    const FeaturesMetric::Cache featuresCache(*page.edit.getScheme(), VuntSimulationSettings{});
    EXPECT_DOUBLE_EQ(page.model.trackingQuality(), TrackingMetric(field.get(), &trackingCache).getQuality());
    EXPECT_DOUBLE_EQ(page.model.featuresQuality(), FeaturesMetric(field.get(), &featuresCache).getQuality());
    EXPECT_GT(page.model.featuresQuality(), 0);

    // An edit is taken in bar by bar: the sum of logarithms is corrected term by term, equal to a
    // whole evaluation up to rounding.
    const auto near = [](double quality) { return 1e-9 * std::fabs(quality); };
    EngineTest::SignalLog log(&page.model);
    page.edit.removeBar(page.edit.getField()->bars()[0].x, page.edit.getField()->bars()[0].y);
    // One edit signals each quality once, tracking first. No map signals follow because no map is
    // displayed.
    EXPECT_EQ(log.names, QStringList({"trackingQualityChanged", "featuresQualityChanged"}));
    const double removed = TrackingMetric(field.get(), &trackingCache).getQuality();
    EXPECT_NEAR(page.model.trackingQuality(), removed, near(removed));

    // Undo replaces the field: the metrics follow the new one.
    page.edit.undo();
    const double undone = TrackingMetric(page.edit.getField().get(), &trackingCache).getQuality();
    EXPECT_NEAR(page.model.trackingQuality(), undone, near(undone));
    // The quality property and the metric it comes from must agree exactly, since no second
    // evaluation lies between them.
    EXPECT_EQ(page.model.trackingMetric()->getQuality(), page.model.trackingQuality());
}

TEST(RigidEnvironmentEditorModel, MapsAreSentOnlyWhenDisplayed) {
    Page page(threeBars());
    EngineTest::SignalLog log(&page.model);
    // Off already: the write sends and signals nothing.
    page.model.setDisplayPermission(false);
    EXPECT_TRUE(log.names.isEmpty());
    // A default QSize is -1 by -1, so this shows that the layer has never received a texture.
    EXPECT_EQ(page.permission.textureSize(), QSize(-1, -1));

    log.names.clear();
    page.model.setDisplayPermission(true);
    // The map is sent before the property signals, so whoever reacts to displayPermissionChanged
    // already finds the texture in place.
    EXPECT_EQ(log.names, QStringList({"permissionMapChanged", "displayPermissionChanged"}));
    log.names.clear();
    page.model.setDisplayPermission(true);
    EXPECT_TRUE(log.names.isEmpty());
    // This has to stop the test on failure, because the loop below indexes the data by these
    // dimensions.
    ASSERT_EQ(page.permission.textureSize(), QSize(20, 10));
    const auto free = page.edit.getField()->getFreeRotationsMap();
    const auto data = page.permission.textureData();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            for (int r = 0; r < 4; ++r) {
                // Cells lie row by row with four values each, one per rotation, and bit r of the
                // mask becomes value r. Cell (3, 2) with rotation 1 is at (2 * 20 + 3) * 4 + 1 =
                // 173, and a mask of binary 0101 gives 1, 0, 1, 0.
                EXPECT_EQ(data[(y * 20 + x) * 4 + r], (free(x, y) >> r) & 1 ? 1.0 : 0.0) << x << "," << y;
            }
        }
    }

    // Every bar change sends the displayed maps, in their order, after both qualities.
    page.model.setDisplayTrackingVisibility(true);
    page.model.setDisplayFeaturesVisibility(true);
    page.model.setDisplayEstimations(true);
    log.names.clear();
    page.edit.addBar(7, 8, 0);
    // The order belongs to the model, not to the switches: tracking visibility was turned on
    // before the estimations, yet it is sent after them.
    EXPECT_EQ(log.names, QStringList({"trackingQualityChanged", "featuresQualityChanged",
                                      "permissionMapChanged", "estimationsMapChanged",
                                      "trackingVisibilityMapChanged", "featuresVisibilityMapChanged"}));
    EXPECT_EQ(page.trackingVisibility.textureSize(), QSize(20, 10));
    EXPECT_EQ(page.featuresVisibility.textureSize(), QSize(20, 10));
}

TEST(RigidEnvironmentEditorModel, EstimationsOfA3x3Region) {
    Page page(rigidRecord("yellow", 14, 12,
                          {bar(3, 3, 0), bar(3, 6, 1), bar(6, 8, 2), bar(9, 4, 3), bar(10, 9, 0)}));
    page.model.setDisplayEstimations(true);
    // The check for an empty texture matters, because all_of is true for an empty range and a map
    // that was never sent would pass as all zero.
    auto allZero = [&] {
        const auto data = page.estimations.textureData();
        return !data.isEmpty() && std::all_of(data.begin(), data.end(), [](qreal v) { return v == 0; });
    };
    EXPECT_TRUE(allZero()) << "no region yet";

    // Both corners belong to the region: columns 5 to 7 and rows 4 to 6 make nine cells.
    page.model.setEstimationsRegion(5, 4, 7, 6);
    // This has the displayed maps made again for the new region without changing any bar.
    page.edit.notifyBarsChanged();
    const auto field = page.edit.getField();
    const FeaturesMetric::Cache cache(*page.edit.getScheme(), VuntSimulationSettings{});
    const double q = page.model.featuresQuality();
    const auto free = field->getFreeRotationsMap();
    const auto data = page.estimations.textureData();
    int estimated = 0;
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 14; ++x) {
            for (int r = 0; r < 4; ++r) {
                const double value = data[(y * 14 + x) * 4 + r];
                const bool inRegion = x >= 5 && x <= 7 && y >= 4 && y <= 6;
                // Outside the region, and for rotations that do not fit, the map must hold exactly
                // zero, not merely a small value.
                if (!inRegion || !((free(x, y) >> r) & 1)) {
                    EXPECT_EQ(value, 0) << x << "," << y << "," << r;
                    continue;
                }
                // The reference adds the bar to a copy of the field and evaluates all features
                // anew. The edited field must stay as it is, because the following cells are
                // measured against the same quality q.
                RigidEditorField withBar = *field;
                withBar.addBar(bar(x, y, r));
                const double expected = FeaturesMetric(&withBar, &cache).getQuality() - q;
                // The bound is absolute near zero and relative for larger values: a change of 20
                // may be off by 1e-6 + 2e-4.
                EXPECT_NEAR(value, expected, 1e-6 + std::fabs(expected) * 1e-5) << x << "," << y << "," << r;
                ++estimated;
            }
        }
    }
    // Without a single free rotation in the region the loop would have compared nothing but zeros,
    // so at least one estimate must have been made.
    EXPECT_GT(estimated, 0);

    // A field size change forgets the region.
    page.edit.setFieldSize(QSize(15, 12));
    EXPECT_TRUE(allZero());
}

TEST(RigidEnvironmentEditorModel, SelectedBarsAndTheirLockState) {
    Page page(threeBars());
    // The constant has the value 5, which the checks further down write out as a number.
    EXPECT_EQ(page.model.selectedBarsLockState(), RigidEnvironmentEditorModel::kNoBarSelected);

    // Cells without bars select nothing: the brush gives no cells there.
    page.tool.clicked({1, 1});
    EXPECT_EQ(page.tool.selectedCellsCount(), 0);
    EXPECT_EQ(page.model.getSelectedBarsLockState(), 5);

    // A click on a bar's end cell selects its whole body.
    page.tool.clicked({3, 4});
    EXPECT_EQ(page.tool.selectedCellsCount(), 3);
    EXPECT_EQ(page.selectedBars(), (std::set<std::size_t>{0}));
    EXPECT_EQ(page.model.selectedBarsLockState(), 0);

    // In this mode a click on a bar that is not yet selected adds it instead of replacing the
    // selection, so the next two clicks gather all three bars. State 4 stands for bars whose lock
    // kinds differ.
    page.tool.setSubtractMode(true);
    page.tool.clicked({10, 4});
    EXPECT_EQ(page.model.selectedBarsLockState(), 4);
    page.tool.clicked({16, 4});
    EXPECT_EQ(page.model.getSelectedBarsLockState(), 4);

    struct Case {
        int state;
        bool changes;
    };
    // The cases run on the same page, each starting from the state the one before left. The first
    // 2 changes the mixed bars, the second finds nothing to do. 4, 5 and -1 are not lock kinds, so
    // they must be refused.
    const Case cases[] = {{2, true}, {2, false}, {4, false}, {5, false}, {-1, false}, {3, true}, {0, true}};
    for (const Case& c : cases) {
        const QByteArray before = page.edit.serializedEnvironment().toByteArray();
        const int entries = undoRedoSignals(page.edit, [&] { page.model.setSelectedBarsLockState(c.state); });
        // Locking three bars makes one undo entry, so a single undo takes the whole operation
        // back. A refused or needless write must make none.
        EXPECT_EQ(entries, c.changes ? 1 : 0) << c.state;
        if (c.changes) {
            EXPECT_EQ(page.model.selectedBarsLockState(), c.state);
            for (const RigidBar& b : page.edit.getField()->bars()) {
                EXPECT_EQ(barLockKind(b), c.state) << c.state;
            }
        } else {
            EXPECT_EQ(page.edit.serializedEnvironment().toByteArray(), before) << c.state;
        }
    }
    // The bars kept their places in the list.
    EXPECT_EQ(page.edit.getField()->bars()[1].x, 10);

    // With the mode off, a click replaces the selection. Only the bar at column 16 is selected
    // then, and removing it leaves two.
    page.tool.setSubtractMode(false);
    page.tool.clicked({16, 4});
    page.model.removeSelectedBars();
    EXPECT_EQ(page.edit.getField()->bars().size(), 2u);
    // Removal must empty the selection too, since cells left selected would refer to a bar that is
    // gone.
    EXPECT_EQ(page.tool.selectedCellsCount(), 0);
    EXPECT_EQ(page.model.selectedBarsLockState(), 5);
}

TEST(RigidEnvironmentEditorModel, DraggedBarsEndSelectedWhetherTheyFitOrNot) {
    struct Case {
        const char* what;
        QPoint delta;
        std::set<std::pair<int, int>> cells; // where the dragged bars end
    };
    // Moved three rows down, both bars have room and land on row 7. Moved three columns right, the
    // second would come to column 13, only three cells from the bar at 16, so both return to where
    // they were.
    const Case cases[] = {
        {"fits", QPoint(0, 3), {{4, 7}, {10, 7}}},
        {"does not fit", QPoint(3, 0), {{4, 4}, {10, 4}}},
    };
    for (const Case& c : cases) {
        Page page(threeBars());
        // The region ends at column 11, which takes in the bodies of the first two bars in full
        // and leaves out the third, starting at column 15.
        page.tool.setSelectedRegion({0, 0}, {11, 9});
        page.tool.setSelectionActive(false);
        ASSERT_EQ(page.selectedBars(), (std::set<std::size_t>{0, 1})) << c.what;

        EngineTest::SignalLog log(&page.model);
        page.model.startDragSelectedBars();
        // Lifting the bars empties the selection, and dropping them has to bring it back. That is
        // why it is counted again at the end.
        EXPECT_EQ(page.tool.selectedCellsCount(), 0) << c.what;
        page.model.setDragDelta(c.delta);
        // Nothing is recomputed while the bars are lifted off.
        EXPECT_FALSE(log.names.contains("trackingQualityChanged")) << c.what;
        page.model.stopDragSelectedBars();
        EXPECT_TRUE(log.names.contains("trackingQualityChanged")) << c.what;

        // The bars are compared by their cells, because an index alone would not tell where a bar
        // came down.
        std::set<std::pair<int, int>> at;
        for (const std::size_t index : page.selectedBars()) {
            const RigidBar& b = page.edit.getField()->bars()[index];
            at.insert({b.x, b.y});
        }
        EXPECT_EQ(at, c.cells) << c.what;
        // Two bars of three cells each are selected again, and the total of three bars shows that
        // none was lost or doubled by lifting and dropping.
        EXPECT_EQ(page.tool.selectedCellsCount(), 6) << c.what;
        EXPECT_EQ(page.edit.getBarsCount(), 3u) << c.what;
    }
}

TEST(RigidEnvironmentEditorModel, DrawFeatures) {
    Page empty(rigidRecord("yellow", 6, 6));
    QSignalSpy emptySpy(&empty.model, &RigidEnvironmentEditorModel::featuresConstructorChanged);
    empty.model.drawFeatures();
    // A field without bars still signals and provides a constructor, just one without vertices, so
    // a view drops whatever it drew before.
    EXPECT_EQ(emptySpy.count(), 1);
    ASSERT_TRUE(empty.model.featuresConstructor());
    EXPECT_EQ(empty.model.featuresConstructor()->vertexCount(), 0);

    Page page(fenrikX4Record());
    const auto features = page.model.featuresMetric()->getFeatures();
    ASSERT_FALSE(features.empty());
    int expectedSegments = 0;
    for (const auto& feature : features) {
        // Every feature adds 64 segments plus one for each of its bars, and a segment takes two
        // vertices. A feature of three bars therefore gives 67 segments, or 134 vertices.
        expectedSegments += 64 + static_cast<int>(feature.size());
    }
    page.model.drawFeatures();
    EXPECT_EQ(page.model.featuresConstructor()->vertexCount(), expectedSegments * 2);
    page.model.drawFeatures(); // cleared first
    EXPECT_EQ(page.model.featuresConstructor()->vertexCount(), expectedSegments * 2);
    // The constructor is the model's child.
    EXPECT_EQ(page.model.featuresConstructor()->parent(), &page.model);

    // With the features mode on, every bar change draws them again.
    page.model.setDisplayFeaturesMode(true);
    // The spy is created after the mode is switched on, so a redraw caused by the switch itself
    // would not be counted.
    QSignalSpy spy(&page.model, &RigidEnvironmentEditorModel::featuresConstructorChanged);
    page.edit.notifyBarsChanged();
    EXPECT_EQ(spy.count(), 1);
}

TEST(RigidEnvironmentEditorModel, SettingsBeforeTheFieldAndShortSettingsDoNoHarm) {
    // The settings are kept as bytes because the property takes and returns them in that form. The
    // same five numbers are repeated below to build the reference caches.
    const QByteArray pitched =
        OndrixService::simulationSettingsVariant({0.1f, 1.5f, 40.0f, 0.001f, 60.0f}).toByteArray();
    {
        // Bindings in another order: settings first, then the field editor, then completion.
        Page page(fenrikX4Record(), false);
        // This model has no field editor at all, yet it must store the settings and give them back
        // unchanged.
        RigidEnvironmentEditorModel early;
        early.setSerializedSimulationSettings(pitched);
        EXPECT_EQ(early.serializedSimulationSettings().toByteArray(), pitched);
        page.model.setSerializedSimulationSettings(pitched);
        // Even with a field editor and settings in place, no metrics exist until the model is
        // completed.
        EXPECT_FALSE(page.model.trackingMetric());
        page.tool.onComponentCompleted();
        page.model.onComponentCompleted();
        const TrackingMetric::Cache cache(*page.edit.getScheme(), {0.1f, 1.5f, 40.0f, 0.001f, 60.0f});
        // The reference uses the settings passed before completion, so a model that had dropped
        // them for the defaults would fail here.
        EXPECT_DOUBLE_EQ(page.model.trackingQuality(),
                         TrackingMetric(page.edit.getField().get(), &cache).getQuality());
    }
    {
        // An editor that holds no environment yet, then gets one.
        RigidFieldEdit edit;
        RigidEnvironmentEditorModel model;
        model.setFieldEdit(&edit);
        model.onComponentCompleted();
        model.setSerializedSimulationSettings(pitched);
        // Completion and settings are not enough without a scheme and a field. The metrics must
        // appear once the editor receives its record, with no further call to the model.
        EXPECT_FALSE(model.trackingMetric());
        edit.setSerializedEnvironment(fenrikX4Record());
        ASSERT_TRUE(model.trackingMetric());
        const TrackingMetric::Cache cache(*edit.getScheme(), {0.1f, 1.5f, 40.0f, 0.001f, 60.0f});
        EXPECT_DOUBLE_EQ(model.trackingQuality(), TrackingMetric(edit.getField().get(), &cache).getQuality());
    }
    {
        Page page(fenrikX4Record());
        const double quality = page.model.trackingQuality();
        const QByteArray before = page.model.serializedSimulationSettings().toByteArray();
        EngineTest::SignalLog log(&page.model);
        // Three bytes cannot hold the settings. They must be refused as a whole: no signal, the
        // old bytes still returned and the quality untouched.
        page.model.setSerializedSimulationSettings(QByteArray("\x01\x02\x03", 3));
        EXPECT_TRUE(log.names.isEmpty());
        EXPECT_EQ(page.model.serializedSimulationSettings().toByteArray(), before);
        EXPECT_EQ(page.model.trackingQuality(), quality);
        // A whole record rebuilds at once and says the settings changed, by then with the
        // metrics rebuilt; the same record again does neither.
        double qualityAtSignal = quality;
        // The handler reads the quality while the signal is being sent. The variable starts with
        // the old quality, so a signal sent before the rebuild, or none at all, leaves it
        // different from the final value.
        QObject::connect(&page.model, &RigidEnvironmentEditorModel::serializedSimulationSettingsChanged,
                         [&] { qualityAtSignal = page.model.trackingQuality(); });
        page.model.setSerializedSimulationSettings(pitched);
        EXPECT_NE(page.model.trackingQuality(), quality);
        EXPECT_EQ(qualityAtSignal, page.model.trackingQuality());
        EXPECT_EQ(log.names.count("serializedSimulationSettingsChanged"), 1);
        log.names.clear();
        page.model.setSerializedSimulationSettings(pitched);
        EXPECT_TRUE(log.names.isEmpty());
    }
}

TEST(RigidEnvironmentEditorModel, CallsWithNothingSetDoNothing) {
    RigidEnvironmentEditorModel model;
    EngineTest::SignalLog log(&model);
    // These calls reach the model before it has an editor, a tool or layers, as can happen while a
    // page is still being put together. Each must return without a signal.
    model.onFieldSizeChanged();
    model.onBarsChanged();
    model.removeSelectedBars();
    EXPECT_EQ(model.getSelectedBarsLockState(), 5);
    model.setSelectedBarsLockState(1);
    model.setDragDelta(QPoint(1, 1));
    model.startDragSelectedBars();
    model.stopDragSelectedBars();
    model.setEstimationsRegion(0, 0, 3, 3);
    model.drawFeatures();
    EXPECT_TRUE(log.names.isEmpty()) << log.names.join(' ').toStdString();
    // Completing a model with nothing attached must be harmless too, and so must the calls after
    // it, which now run on the completed model.
    model.onComponentCompleted();
    model.drawFeatures();
    model.onBarsSelectionChanged();
    EXPECT_EQ(model.selectedBarsLockState(), 5);
    EXPECT_TRUE(model.compareByteArrays(QByteArray(), QByteArray()));
    // The shorter array is a prefix of the longer one, so comparing only their common length would
    // wrongly call them equal.
    EXPECT_FALSE(model.compareByteArrays(QByteArray("ab"), QByteArray("abc")));
    EXPECT_FALSE(model.compareByteArrays(QByteArray("abc"), QByteArray("abd")));
    EXPECT_TRUE(model.compareByteArrays(QByteArray("abc"), QByteArray("abc")));

    // The field editor and the selection tool may go before the model.
    auto edit = std::make_unique<RigidFieldEdit>();
    // Owning pointers let the test destroy the editor and the tool at chosen moments, while the
    // model that was given both lives on.
    auto tool = std::make_unique<SelectionToolModel>();
    edit->setSerializedEnvironment(threeBars());
    tool->setFieldEdit(edit.get());
    model.setFieldEdit(edit.get());
    model.setBarsSelectionTool(tool.get());
    tool->onComponentCompleted();
    model.onComponentCompleted();
    // With all bars selected, the calls after the editor is gone have a selection to work on
    // instead of returning early for lack of one.
    tool->selectAll();
    edit.reset();
    // The tool was given the editor as well, so it too must notice that it is gone, and the model
    // must cope with the click.
    tool->clicked({4, 4});
    model.startDragSelectedBars();
    model.stopDragSelectedBars();
    model.removeSelectedBars();
    tool.reset();
    model.setSelectedBarsLockState(2);
    model.onBarsChanged();
}

// The model takes each edit into its metrics bar by bar; after every edit its qualities, its
// features and the maps it sent must be those of metrics evaluated anew over the field. Random
// edits of every kind the page makes, on fields up to 100 x 100, per seed. Tolerances: the
// features visibility is a float sum whose terms are added and taken away in another order than
// a whole evaluation adds them (each step may round a cell by half a float step per feature it
// changes there), and the tracking quality is a double sum of some 40,000 logarithms updated
// term by term; neither can match bit for bit, both stay far inside these bounds.
TEST(RigidEnvironmentEditorModel, IncrementalMetricsEqualAWholeEvaluationThroughAnyEdits) {
    struct Case {
        unsigned seed;
        const char* scheme;
        int width;
        int height;
        int bars;
        int edits;
    };
    const Case cases[] = {
        {1, "yellow", 100, 100, 1000, 30}, {2, "puzzle", 40, 25, 120, 80}, {3, "ceiling", 12, 17, 25, 120},
        {4, "yellow", 9, 60, 40, 80},      {5, "puzzle", 100, 6, 30, 60},
    };
    // The order matters to the draw below: Clear comes last of the real kinds, so leaving it out
    // needs only a smaller modulus, and Kinds is their number, 8.
    enum Edit { Add, Move, Remove, Rotate, Lock, Undo, Redo, Clear, Kinds };
    for (const Case& c : cases) {
        // The generator is started anew for each case, so a seed gives the same edits on every run
        // of the same build, whichever cases come before it.
        std::mt19937 random(c.seed);
        RigidEditorField start({c.width, c.height}, std::make_shared<const RigidEditorField::Cache>(
                                                        *VuntEnvironmentRigidScheme::find(c.scheme)));
        // The tries are bounded because a crowded field may have no room for the wanted number of
        // bars. The test then goes on with those that fitted.
        for (int tries = 0; tries < 200000 && static_cast<int>(start.bars().size()) < c.bars; ++tries) {
            const RigidBar candidate =
                bar(static_cast<int32_t>(random() % c.width), static_cast<int32_t>(random() % c.height),
                    static_cast<int>(random() % 4));
            if (start.isBarAcceptable(candidate)) {
                start.addBar(candidate);
            }
        }
        // The starting field serves only to find bars that fit together. The page gets them
        // through a record, the way it gets any environment.
        Page page(rigidRecord(c.scheme, static_cast<uint64_t>(c.width), static_cast<uint64_t>(c.height),
                              start.bars()));
        // These maps are switched on before the first edit so that each bar change sends them to
        // their layers. The estimations stay off and are not compared here.
        page.model.setDisplayPermission(true);
        page.model.setDisplayFeaturesVisibility(true);
        page.model.setDisplayTrackingVisibility(true);
        // Both caches depend on the scheme and the settings only. None of the edits changes
        // either, so one pair serves every step.
        const TrackingMetric::Cache trackingCache(*page.edit.getScheme(), VuntSimulationSettings{});
        const FeaturesMetric::Cache featuresCache(*page.edit.getScheme(), VuntSimulationSettings{});
        // The bar is returned by value, so it outlives the edit that moves or removes it. With no
        // bars the modulus would divide by zero, which is why callers check anyBar first.
        const auto randomBar = [&] {
            const auto& bars = page.edit.getField()->bars();
            return bars[random() % bars.size()];
        };
        for (int step = 0; step < c.edits; ++step) {
            // Normally the draw is modulo 7, which gives Add to Redo. Only at steps 24, 49 and so
            // on is it modulo 8, so that Clear can come up. More frequent clearing would leave the
            // fields nearly empty and test little.
            const Edit kind = static_cast<Edit>(random() % (step % 25 == 24 ? Kinds : Clear));
            // The size is read anew at every step, because a rotation swaps the sides, turning 100
            // by 6 into 6 by 100, and an undo may swap them back.
            const int w = static_cast<int>(page.edit.getField()->width());
            const int h = static_cast<int>(page.edit.getField()->height());
            const bool anyBar = !page.edit.getField()->bars().empty();
            switch (kind) {
            case Add:
                // If no free place is found in 1000 tries, the step makes no edit, and the
                // comparison below still runs on the unchanged field.
                for (int tries = 0; tries < 1000; ++tries) {
                    const int x = static_cast<int>(random() % w), y = static_cast<int>(random() % h);
                    const int r = static_cast<int>(random() % 4);
                    if (page.edit.isBarAcceptable(x, y, r)) {
                        page.edit.addBar(x, y, r);
                        break;
                    }
                }
                break;
            case Move:
                if (anyBar) {
                    const RigidBar b = randomBar();
                    page.tool.clicked({b.x, b.y});
                    page.model.startDragSelectedBars();
                    // Each axis moves by -2 to 2 cells. The bar may not fit there or may not move
                    // at all, so lifting followed by putting back is covered as well.
                    page.model.setDragDelta(
                        QPoint(static_cast<int>(random() % 5) - 2, static_cast<int>(random() % 5) - 2));
                    page.model.stopDragSelectedBars();
                }
                break;
            case Remove:
                if (anyBar) {
                    const RigidBar b = randomBar();
                    page.edit.removeBar(b.x, b.y);
                }
                break;
            case Rotate:
                page.edit.rotate(random() % 2 == 0);
                break;
            case Lock:
                if (anyBar) {
                    const RigidBar b = randomBar();
                    page.tool.clicked({b.x, b.y});
                    // The drawn kind may be the one the bar already has, so some of these steps
                    // change nothing.
                    page.model.setSelectedBarsLockState(static_cast<int>(random() % 4));
                }
                break;
            case Undo:
                page.edit.undo();
                break;
            case Redo:
                page.edit.redo();
                break;
            default:
                page.edit.clear();
                break;
            }
            // The text names the scheme, seed, step and kind number, enough to find a failing edit
            // again. Kind 3, for example, is Rotate.
            const std::string where = std::string(c.scheme) + " seed " + std::to_string(c.seed) + " edit " +
                                      std::to_string(step) + " (kind " + std::to_string(kind) + ")";
            // The field is fetched after the edit, since undo and redo may have replaced it. The
            // two metrics built over it from nothing are the reference for the model's corrected
            // ones.
            const auto field = page.edit.getField();
            const TrackingMetric tracking(field.get(), &trackingCache);
            const FeaturesMetric features(field.get(), &featuresCache);
            // The bound grows with the size of the sum: a quality of -40,000 may be off by about
            // 4e-5, while one near zero must agree to about 1e-9.
            ASSERT_NEAR(page.model.trackingQuality(), tracking.getQuality(),
                        1e-9 * (1 + std::fabs(tracking.getQuality())))
                << where;
            ASSERT_NEAR(page.model.featuresQuality(), features.getQuality(), 1e-5) << where;
            ASSERT_EQ(cellsAndTurns(page.model.featuresMetric()->getFeatures()),
                      cellsAndTurns(features.getFeatures()))
                << where;
            for (int y = 0; y < static_cast<int>(field->height()); ++y) {
                for (int x = 0; x < static_cast<int>(field->width()); ++x) {
                    for (int d = 0; d < 4; ++d) {
                        const float expected = features.visibility()(x, y)[d];
                        // The allowance grows with the number of edits, since each may add some
                        // rounding. At step 0 a cell of up to 1 may differ by 2e-6, while at step
                        // 119 a cell of 5 may differ by about 6e-4.
                        const float tolerance =
                            1e-6f * static_cast<float>(step + 2) * std::max(1.0f, expected);
                        ASSERT_NEAR(page.model.featuresMetric()->visibility()(x, y)[d], expected, tolerance)
                            << where << " cell " << x << "," << y;
                    }
                }
            }
            // The maps as the layers received them are the metrics' own.
            const auto sentAsMade = [&](const Float4x2dArrayBackground& layer, const Float4x2dArray& map) {
                // The sizes are checked before any value is read, so a layer still holding a map
                // from before a rotation fails the check instead of being indexed out of range.
                const QVector<qreal> sent = layer.textureData();
                if (layer.textureSize() !=
                        QSize(static_cast<int>(field->width()), static_cast<int>(field->height())) ||
                    sent.size() != static_cast<int>(map.size() * 4)) {
                    return false;
                }
                for (std::size_t i = 0; i < map.size(); ++i) {
                    for (int d = 0; d < 4; ++d) {
                        // An exact comparison is right here, since turning a float into a double
                        // loses nothing and no arithmetic lies between the map and the layer.
                        if (sent[static_cast<int>(i * 4 + d)] != map.data()[i][d]) {
                            return false;
                        }
                    }
                }
                return true;
            };
            // The layer is compared with the model's own map, not with the reference. The
            // reference may differ by accumulated rounding, which an exact comparison would not
            // forgive.
            ASSERT_TRUE(sentAsMade(page.trackingVisibility, page.model.trackingMetric()->getVisibilityMap()))
                << where;
            ASSERT_TRUE(sentAsMade(page.featuresVisibility, page.model.featuresMetric()->getVisibilityMap()))
                << where;
            const Array2d<uint8_t> free = field->getFreeRotationsMap();
            // The permission map holds only zeros and ones taken from the field's mask, so it
            // gathers no rounding and can be rebuilt here and compared exactly.
            Float4x2dArray permission(free.rect());
            for (std::size_t i = 0; i < free.size(); ++i) {
                for (int r = 0; r < 4; ++r) {
                    permission.data()[i][r] = (free.data()[i] >> r) & 1 ? 1.0f : 0.0f;
                }
            }
            ASSERT_TRUE(sentAsMade(page.permission, permission)) << where;
            // This closes the chain: the layer was shown to equal the model's map, and that map
            // must now match a whole evaluation within a small bound. Both maps are fetched once,
            // ahead of the loop over the cells.
            const Float4x2dArray trackingMap = tracking.getVisibilityMap();
            const Float4x2dArray ownMap = page.model.trackingMetric()->getVisibilityMap();
            for (std::size_t i = 0; i < trackingMap.size(); ++i) {
                for (int d = 0; d < 4; ++d) {
                    ASSERT_NEAR(ownMap.data()[i][d], trackingMap.data()[i][d], 1e-5)
                        << where << " cell " << i;
                }
            }
        }
    }
}
