/*
 * Keeps two quality metrics in step with the bars of an editable field and turns them into overlay
 * maps, quality values and drawn features for a QML page. Field and bar signals lead to a refresh,
 * which diffs the field against what the metrics hold, applies the difference, publishes the
 * qualities and sends the maps on display. Stale areas gathered per map let a send recompute just
 * the cells an edit touched. The same class edits the bars under the selection tool, and a drag
 * suspends the refresh until the bars are dropped. Nothing is measured until the page has
 * completed, because the connections and the first metrics are made then.
 */
#include "environment/RigidEnvironmentEditorModel.h"

#include "engine/LinedMeshConstructor.h"
#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/QmlProperty.h"
#include "environment/RigidFieldEdit.h"
#include "environment/SelectionToolModel.h"
#include "environment/VuntSimulationSettingsSerializerQt.h"
#include "shell/QmlBoundary.h"

#include <QColor>
#include <QQuaternion>
#include <QVector3D>

#include <algorithm>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

// The circle drawn around a feature's centre, in metres.
constexpr float kFeatureCircleRadius = 0.1f;
// How far from its cell a bar's footprint changes which rotations other bars may take.
constexpr int32_t kFootprintReach = 3;

// The maps whose stale cells the change tracking keeps, in the order of their reaches given to
// it: the features map follows the features metric's own changed area.
enum TrackedMap : std::size_t { kPermissionMap, kTrackingMap, kFeaturesMap };

// Does nothing for a background the page has not set. The unique connection keeps a repeated call
// with the same pair from delivering one map twice.
void connectMap(RigidEnvironmentEditorModel* model,
                void (RigidEnvironmentEditorModel::*signal)(Float4x2dArrayQtWrap*),
                const QPointer<Float4x2dArrayBackground>& background) {
    if (background) {
        QObject::connect(model, signal, background.data(), &Float4x2dArrayBackground::onDataSourceChanged,
                         Qt::UniqueConnection);
    }
}

} // namespace

// The reaches stand in the order of TrackedMap. The features map gets no reach because followBars
// marks its stale cells from the area the features metric itself reports.
RigidEnvironmentEditorModel::RigidEnvironmentEditorModel(QObject* parent)
    : VisibilityEditorModel(parent),
      m_changes({kFootprintReach, TrackingMetric::kReach, BarChangeTracker::kNoReach}) {}

RigidEnvironmentEditorModel::~RigidEnvironmentEditorModel() = default;

void RigidEnvironmentEditorModel::simulationSettingsChanged() {
    // QML bindings run in no fixed order: before the page is complete, or while the field
    // editor holds no environment, the next field change builds the metrics with these.
    if (m_completed && field()) {
        // The caches were made from the previous settings, so cachesFit fails on differing ones
        // and both caches are built anew along with the metrics.
        rebuildMetrics();
        refresh();
    }
}

Float4x2dArrayBackground* RigidEnvironmentEditorModel::permissionBackground() const {
    return m_permissionBackground.data();
}

// Setting the background does not connect it to the map signal. onComponentCompleted does that,
// with the pointer held at that moment.
void RigidEnvironmentEditorModel::setPermissionBackground(Float4x2dArrayBackground* background) {
    writeQmlProperty("RigidEnvironmentEditorModel::setPermissionBackground", this, m_permissionBackground,
                     background, &RigidEnvironmentEditorModel::permissionBackgroundChanged);
}

Float4x2dArrayBackground* RigidEnvironmentEditorModel::estimationsBackground() const {
    return m_estimationsBackground.data();
}

void RigidEnvironmentEditorModel::setEstimationsBackground(Float4x2dArrayBackground* background) {
    writeQmlProperty("RigidEnvironmentEditorModel::setEstimationsBackground", this, m_estimationsBackground,
                     background, &RigidEnvironmentEditorModel::estimationsBackgroundChanged);
}

SelectionToolModel* RigidEnvironmentEditorModel::barsSelectionTool() const {
    return m_barsSelectionTool.data();
}

void RigidEnvironmentEditorModel::setBarsSelectionTool(SelectionToolModel* tool) {
    writeQmlProperty("RigidEnvironmentEditorModel::setBarsSelectionTool", this, m_barsSelectionTool, tool,
                     &RigidEnvironmentEditorModel::barsSelectionToolChanged);
}

void RigidEnvironmentEditorModel::setDisplayPermission(bool display) {
    guardQmlCall("RigidEnvironmentEditorModel::setDisplayPermission", [&] {
        // An unchanged value sends no map and no signal, which also ends a binding that writes
        // back the value it was just given.
        if (m_displayPermission == display) {
            return;
        }
        m_displayPermission = display;
        // Maps that are off are skipped by sendDisplayedMaps, so switching one on has to send it
        // here. Otherwise the overlay would show an older state until the next edit.
        if (display) {
            sendPermissionMap();
        }
        emit displayPermissionChanged();
    });
}

void RigidEnvironmentEditorModel::setDisplayEstimations(bool display) {
    guardQmlCall("RigidEnvironmentEditorModel::setDisplayEstimations", [&] {
        if (m_displayEstimations == display) {
            return;
        }
        m_displayEstimations = display;
        // Unlike the other three maps, this one is not kept between sends, so switching it on
        // computes the whole region again.
        if (display) {
            sendEstimationsMap();
        }
        emit displayEstimationsChanged();
    });
}

void RigidEnvironmentEditorModel::setDisplayFeaturesVisibility(bool display) {
    guardQmlCall("RigidEnvironmentEditorModel::setDisplayFeaturesVisibility", [&] {
        if (m_displayFeaturesVisibility == display) {
            return;
        }
        m_displayFeaturesVisibility = display;
        // Cells that went stale while the map was off have stayed in the tracker, since
        // sendFeaturesVisibilityMap is what takes them. This send brings them up to date.
        if (display) {
            sendFeaturesVisibilityMap();
        }
        emit displayFeaturesVisibilityChanged();
    });
}

void RigidEnvironmentEditorModel::setDisplayTrackingVisibility(bool display) {
    guardQmlCall("RigidEnvironmentEditorModel::setDisplayTrackingVisibility", [&] {
        if (m_displayTrackingVisibility == display) {
            return;
        }
        m_displayTrackingVisibility = display;
        if (display) {
            sendTrackingVisibilityMap();
        }
        emit displayTrackingVisibilityChanged();
    });
}

// A value written here lasts until the next completed refresh, which overwrites it with the
// quality of the metric.
void RigidEnvironmentEditorModel::setFeaturesQuality(double quality) {
    writeQmlProperty("RigidEnvironmentEditorModel::setFeaturesQuality", this, m_featuresQuality, quality,
                     &RigidEnvironmentEditorModel::featuresQualityChanged);
}

void RigidEnvironmentEditorModel::setTrackingQuality(double quality) {
    writeQmlProperty("RigidEnvironmentEditorModel::setTrackingQuality", this, m_trackingQuality, quality,
                     &RigidEnvironmentEditorModel::trackingQualityChanged);
}

OndrixQt3DEngine::LinedMeshConstructor* RigidEnvironmentEditorModel::featuresConstructor() const {
    return m_featuresConstructor.data();
}

void RigidEnvironmentEditorModel::setFeaturesConstructor(
    OndrixQt3DEngine::LinedMeshConstructor* constructor) {
    writeQmlProperty("RigidEnvironmentEditorModel::setFeaturesConstructor", this, m_featuresConstructor,
                     constructor, &RigidEnvironmentEditorModel::featuresConstructorChanged);
}

// Changes the stored state and leaves the bars alone. setSelectedBarsLockState is the method that
// applies a lock kind to the selected bars.
void RigidEnvironmentEditorModel::setSelectedBarsLockStateProperty(int state) {
    writeQmlProperty("RigidEnvironmentEditorModel::setSelectedBarsLockStateProperty", this,
                     m_selectedBarsLockState, state,
                     &RigidEnvironmentEditorModel::selectedBarsLockStateChanged);
}

// Switching the mode on draws nothing by itself. onBarsChanged reads it to decide whether the
// features are redrawn after a bar change.
void RigidEnvironmentEditorModel::setDisplayFeaturesMode(bool mode) {
    writeQmlProperty("RigidEnvironmentEditorModel::setDisplayFeaturesMode", this, m_displayFeaturesMode, mode,
                     &RigidEnvironmentEditorModel::displayFeaturesModeChanged);
}

bool RigidEnvironmentEditorModel::cachesFit() const {
    if (!m_trackingCache || !m_featuresCache || !fieldEdit()) {
        return false;
    }
    // The metric caches depend on the bar's geometry and the cell size, not on the footprints.
    const VuntEnvironmentRigidScheme& scheme = *fieldEdit()->getScheme();
    // A scheme field that a cache comes to depend on must be added to this comparison, or
    // rebuildMetrics would go on using a cache made for other geometry.
    return scheme.barLength == m_cacheScheme.barLength && scheme.barSlope == m_cacheScheme.barSlope &&
           scheme.barProportion == m_cacheScheme.barProportion && scheme.cellSize == m_cacheScheme.cellSize &&
           scheme.barOffset.x == m_cacheScheme.barOffset.x &&
           scheme.barOffset.y == m_cacheScheme.barOffset.y && simulationSettings() == m_cacheSettings;
}

// Replaces the metrics, and the caches if they no longer fit, then resets all that was derived
// from the old metrics. Without a field it returns and leaves the existing metrics in place.
void RigidEnvironmentEditorModel::rebuildMetrics() {
    const auto current = field();
    if (!current) {
        return;
    }
    const VuntEnvironmentRigidScheme& scheme = *fieldEdit()->getScheme();
    // Build everything before replacing anything, so a failure keeps the previous metrics.
    const bool keepCaches = cachesFit();
    // A cache that still fits is shared by the old and new metrics for a moment. The shared
    // pointer keeps it alive while the members are swapped below.
    auto trackingCache =
        keepCaches ? m_trackingCache : std::make_shared<TrackingMetric::Cache>(scheme, simulationSettings());
    auto featuresCache =
        keepCaches ? m_featuresCache : std::make_shared<FeaturesMetric::Cache>(scheme, simulationSettings());
    // The metrics receive plain pointers, so the local field and cache pointers must live until
    // the members below have taken them over.
    auto trackingMetric = std::make_shared<TrackingMetric>(current.get(), trackingCache.get());
    auto featuresMetric = std::make_shared<FeaturesMetric>(current.get(), featuresCache.get(),
                                                           FeaturesMetric::Updates::BarByBar);
    // Metrics first: they point into the caches and the field.
    m_trackingMetric.reset();
    m_featuresMetric.reset();
    m_metricsField = current;
    m_trackingCache = std::move(trackingCache);
    m_featuresCache = std::move(featuresCache);
    // Recorded together with the caches, so that cachesFit compares later schemes and settings
    // with the ones these caches were made from.
    m_cacheScheme = scheme;
    m_cacheSettings = simulationSettings();
    m_trackingMetric = std::move(trackingMetric);
    m_featuresMetric = std::move(featuresMetric);
    m_changes.fieldReplaced();
    // An empty map differs in rectangle from the field, which makes the next send of each map
    // build it whole instead of patching cells of the old field.
    m_trackingMap = Float4x2dArray();
    m_featuresMap = Float4x2dArray();
    m_permissionMap = Float4x2dArray();
    // The area is dropped on purpose: the features map was just emptied and will be made whole, so
    // no single cells need marking.
    m_featuresMetric->takeChangedArea();
    // The new metrics already contain the field's bars. Recording that makes the next followBars
    // find no difference, where it would otherwise add the same bars a second time.
    m_changes.hold(*m_metricsField);
}

// Needs both metrics and their field, which refresh checks before calling. Afterwards the tracker
// and the metrics agree on the bars, whichever of the two ways below was taken.
void RigidEnvironmentEditorModel::followBars() {
    const RigidEditorField& current = *m_metricsField;
    const BarChangeTracker::Changes changes = m_changes.changes(current);
    // The limit itself still goes bar by bar: 64 changes are applied singly, while 65 lead to a
    // full evaluation. That path leaves no usable stale areas, so it empties the three kept maps
    // as well.
    if (changes.size() > kMaxBarsChangedOneByOne) {
        m_trackingMetric->evaluate();
        m_featuresMetric->evaluate();
        m_featuresMetric->takeChangedArea();
        m_trackingMap = Float4x2dArray();
        m_featuresMap = Float4x2dArray();
        m_permissionMap = Float4x2dArray();
        m_changes.hold(current);
        return;
    }
    // Removals come first, so that a bar replaced by another on the same cells is gone from the
    // metrics before its successor is counted.
    for (const RigidBar& bar : changes.removed) {
        m_trackingMetric->removeBar(bar);
        m_featuresMetric->removeBar(bar);
    }
    for (const RigidBar& bar : changes.added) {
        m_trackingMetric->addBar(bar);
        m_featuresMetric->addBar(bar);
    }
    // Comes after the metrics have been updated, so an exception on the way leaves these changes
    // unrecorded by the tracker.
    m_changes.take(changes, current);
    // Read once after the whole batch, so the area covers the removed bars as well as the added
    // ones.
    m_changes.markStale(kFeaturesMap, m_featuresMetric->takeChangedArea());
}

void RigidEnvironmentEditorModel::refresh() {
    // During a drag the lifted bars are missing from the field. Measuring then would report the
    // qualities of a field with holes, so the last values stay until the drop.
    if (m_barsDragging || !m_trackingMetric || !m_featuresMetric) {
        return;
    }
    followBars();
    // Written straight to the member and announced even when the number is the same, so listeners
    // hear of every completed refresh.
    m_trackingQuality = m_trackingMetric->getQuality();
    emit trackingQualityChanged();
    m_featuresQuality = m_featuresMetric->getQuality();
    emit featuresQualityChanged();
    // A field replaced and a bar change arrive one after the other for one edit; the maps go
    // once.
    if (m_changes.mapsDue(*m_metricsField, m_estimationsRegion)) {
        sendDisplayedMaps();
        // Noted after the sends. A second refresh for the same field state and region then finds
        // no maps due, while another region makes them due again even with unchanged bars.
        m_changes.mapsSent(*m_metricsField, m_estimationsRegion);
    }
}

// A map that is off is neither computed nor has its stale cells taken, so they wait in the tracker
// until the map is switched on.
void RigidEnvironmentEditorModel::sendDisplayedMaps() {
    if (m_displayPermission) {
        sendPermissionMap();
    }
    if (m_displayEstimations) {
        sendEstimationsMap();
    }
    if (m_displayTrackingVisibility) {
        sendTrackingVisibilityMap();
    }
    if (m_displayFeaturesVisibility) {
        sendFeaturesVisibilityMap();
    }
}

void RigidEnvironmentEditorModel::sendPermissionMap() {
    if (!m_metricsField) {
        return;
    }
    const IntRect rect = m_metricsField->rect();
    // Bars changed without being followed (lifted off for a drag): the whole map again.
    const bool whole = m_permissionMap.rect() != rect || !m_changes.followed(*m_metricsField);
    if (whole) {
        m_permissionMap = Float4x2dArray(rect);
    }
    // Taken even when the whole map is rebuilt. Otherwise cells covered by the rebuild would still
    // count as stale and be computed again at the next send.
    const IntRect taken = m_changes.takeStale(kPermissionMap);
    const IntRect stale = whole ? rect : taken.intersected(rect);
    if (!stale.isEmpty()) {
        const Array2d<uint8_t> free = m_metricsField->getFreeRotationsMap(stale);
        // Rectangle bounds are inclusive, and the free rotations are indexed by field coordinates,
        // not by offsets from the corner of the stale area.
        for (int32_t y = stale.y1; y <= stale.y2; ++y) {
            for (int32_t x = stale.x1; x <= stale.x2; ++x) {
                for (int r = 0; r < 4; ++r) {
                    // Bit r tells whether rotation r is free. A value of 5, binary 0101, gives the
                    // channels 1, 0, 1, 0.
                    m_permissionMap(x, y)[r] = (free(x, y) >> r) & 1 ? 1.0f : 0.0f;
                }
            }
        }
    }
    if (whole) {
        // The map now holds for the field as it is, followed or not.
        m_changes.setFollowed(*m_metricsField);
    }
    // The wrap lives on the stack and points at the member map, so a receiver has to read it
    // during the emit and must not keep the pointer.
    Float4x2dArrayQtWrap wrap(&m_permissionMap);
    emit permissionMapChanged(&wrap);
}

void RigidEnvironmentEditorModel::sendEstimationsMap() {
    if (!m_metricsField || !m_featuresMetric) {
        return;
    }
    const IntRect rect = m_metricsField->rect();
    // The map spans the whole field although just the region is computed. Cells outside the region
    // and rotations that are not free keep the value the map was created with.
    Float4x2dArray map(rect);
    const IntRect region = m_estimationsRegion.intersected(rect);
    if (!region.isEmpty()) {
        const Array2d<uint8_t> free = m_metricsField->getFreeRotationsMap(region);
        // Read once as the baseline for all candidates, since no bar is placed in the field during
        // the loop.
        const double quality = m_featuresMetric->getQuality();
        for (int32_t y = region.y1; y <= region.y2; ++y) {
            for (int32_t x = region.x1; x <= region.x2; ++x) {
                for (int r = 0; r < 4; ++r) {
                    if ((free(x, y) >> r) & 1) {
                        const RigidBar bar{x, y, barProperties(r, 0)};
                        // The channel holds the gain, not the quality reached: with a current
                        // quality of 10 and an estimate of 12.5 it stores 2.5. A bar that would
                        // lower the quality gives a negative number.
                        map(x, y)[r] = static_cast<float>(m_featuresMetric->estimateWithBar(bar) - quality);
                    }
                }
            }
        }
    }
    // The wrapped map is a local variable, so it is gone as soon as the emit returns.
    Float4x2dArrayQtWrap wrap(&map);
    emit estimationsMapChanged(&wrap);
}

void RigidEnvironmentEditorModel::sendFeaturesVisibilityMap() {
    if (!m_featuresMetric) {
        return;
    }
    const Float4x2dArray& visibility = m_featuresMetric->visibility();
    // Taken before the branch, so that making the whole map also uses up the pending stale area.
    const IntRect taken = m_changes.takeStale(kFeaturesMap);
    if (m_featuresMap.rect() != visibility.rect()) {
        m_featuresMap = m_featuresMetric->getVisibilityMap();
    } else {
        const IntRect stale = taken.intersected(visibility.rect());
        for (int32_t y = stale.y1; y <= stale.y2; ++y) {
            for (int32_t x = stale.x1; x <= stale.x2; ++x) {
                for (int d = 0; d < 4; ++d) {
                    // The metric keeps raw values and the map holds squashed ones, so a patched
                    // cell has to go through the same conversion as the cells of a map made whole.
                    m_featuresMap(x, y)[d] = FeaturesMetric::squash(visibility(x, y)[d]);
                }
            }
        }
    }
    Float4x2dArrayQtWrap wrap(&m_featuresMap);
    emit featuresVisibilityMapChanged(&wrap);
}

void RigidEnvironmentEditorModel::sendTrackingVisibilityMap() {
    if (!m_trackingMetric) {
        return;
    }
    // The field needs no check of its own: rebuildMetrics sets it together with the tracking
    // metric, and neither is cleared afterwards.
    const IntRect rect = m_metricsField->rect();
    const IntRect taken = m_changes.takeStale(kTrackingMap);
    if (m_trackingMap.rect() != rect) {
        m_trackingMap = m_trackingMetric->getVisibilityMap();
    } else {
        const IntRect stale = taken.intersected(rect);
        // The metric stores one array per direction, so the direction is the outer loop and each
        // array is fetched once.
        for (int d = 0; d < 4; ++d) {
            const Array2d<double>& determinants = m_trackingMetric->determinants(d);
            for (int32_t y = stale.y1; y <= stale.y2; ++y) {
                for (int32_t x = stale.x1; x <= stale.x2; ++x) {
                    m_trackingMap(x, y)[d] = TrackingMetric::mapChannel(determinants(x, y));
                }
            }
        }
    }
    Float4x2dArrayQtWrap wrap(&m_trackingMap);
    emit trackingVisibilityMapChanged(&wrap);
}

// The order matters: the map signals are connected before the first refresh, because the maps it
// sends would otherwise reach no background.
void RigidEnvironmentEditorModel::onComponentCompleted() {
    guardQmlCall("RigidEnvironmentEditorModel::onComponentCompleted", [&] {
        // A constructor supplied by the page is kept. One made here has this model as its parent
        // and is deleted with it.
        if (!m_featuresConstructor) {
            m_featuresConstructor = new OndrixQt3DEngine::LinedMeshConstructor(this);
        }
        if (fieldEdit()) {
            connect(fieldEdit(), &RigidFieldEdit::fieldSizeChanged, this,
                    &RigidEnvironmentEditorModel::onFieldSizeChanged, Qt::UniqueConnection);
            connect(fieldEdit(), &RigidFieldEdit::barsChanged, this,
                    &RigidEnvironmentEditorModel::onBarsChanged, Qt::UniqueConnection);
        }
        connectMap(this, &RigidEnvironmentEditorModel::permissionMapChanged, m_permissionBackground);
        connectMap(this, &RigidEnvironmentEditorModel::estimationsMapChanged, m_estimationsBackground);
        connectVisibilityMaps();
        if (m_barsSelectionTool) {
            // Selecting any cell of a bar selects the whole bar. The brush may outlive this
            // model (the tool keeps it), so it holds only a guarded pointer to the field editor.
            QPointer<RigidFieldEdit> editor = fieldEdit();
            m_barsSelectionTool->setBrush([editor](CellVector cell) {
                // Stays empty without an editor, a field or a bar at the cell, so brushing over a
                // free cell selects nothing.
                std::vector<CellVector> cells;
                const auto current = editor ? editor->getField() : nullptr;
                if (current) {
                    if (const auto bar = current->getCoveringBar(cell.x, cell.y)) {
                        cells = current->getBarBodyCells(*bar);
                    }
                }
                return cells;
            });
            connect(m_barsSelectionTool.data(), &SelectionToolModel::selectedCellsChanged, this,
                    &RigidEnvironmentEditorModel::onBarsSelectionChanged, Qt::UniqueConnection);
        }
        // From here on a change of simulation settings rebuilds the metrics at once instead of
        // waiting for the next field change.
        m_completed = true;
        m_estimationsRegion = IntRect{};
        rebuildMetrics();
        refresh();
        emit displayPermissionChanged();
        emit displayEstimationsChanged();
        emit displayFeaturesVisibilityChanged();
        emit displayTrackingVisibilityChanged();
    });
}

void RigidEnvironmentEditorModel::onFieldSizeChanged() {
    guardQmlCall("RigidEnvironmentEditorModel::onFieldSizeChanged", [&] {
        // The region was given in cells of the previous field, so it is not carried over to the
        // new one.
        m_estimationsRegion = IntRect{};
        const auto current = field();
        // Undo, redo and a reload of the same size and geometry: the metrics move to the new
        // field and take only the bars that differ.
        if (current && m_trackingMetric && m_featuresMetric && current->rect() == m_metricsField->rect() &&
            cachesFit()) {
            // Both metrics are pointed at the new field before m_metricsField lets go of the old
            // one. In the reverse order they could hold a pointer to a destroyed field for a
            // moment.
            m_trackingMetric->setField(current.get());
            m_featuresMetric->setField(current.get());
            m_metricsField = current;
            m_changes.fieldReplaced();
        } else {
            rebuildMetrics();
        }
        // On the moved metrics this refresh applies the bars that differ between the two fields.
        // After a rebuild it finds none to apply and publishes the results.
        refresh();
    });
}

void RigidEnvironmentEditorModel::onBarsChanged() {
    guardQmlCall("RigidEnvironmentEditorModel::onBarsChanged", [&] {
        // Runs before the drawing, which reads the features from the metric. During a drag it
        // returns early, so the features drawn are those from before the drag.
        refresh();
        if (m_displayFeaturesMode) {
            drawFeatures();
        }
    });
}

// Takes inclusive cell corners and computes nothing itself. The next refresh notices the other
// region and sends the displayed maps. Parts outside the field are cut off in sendEstimationsMap.
void RigidEnvironmentEditorModel::setEstimationsRegion(int x1, int y1, int x2, int y2) {
    guardQmlCall("RigidEnvironmentEditorModel::setEstimationsRegion", [&] {
        m_estimationsRegion = IntRect{x1, y1, x2, y2};
    });
}

void RigidEnvironmentEditorModel::drawFeatures() {
    guardQmlCall("RigidEnvironmentEditorModel::drawFeatures", [&] {
        if (!m_featuresMetric || !m_featuresConstructor || !fieldEdit()) {
            return;
        }
        const float s = fieldEdit()->cellSize();
        const float half = s / 2.0f;
        const float w = static_cast<float>(m_metricsField->width());
        const float h = static_cast<float>(m_metricsField->height());
        // The field's centre is the origin, as for the field editor's cells.
        auto place = [&](float x, float y) {
            // Gives the middle of a cell. With 10 cells of size 0.5, x = 0 lands at 0 - 2.5 + 0.25
            // = -2.25 and x = 9 at 4.5 - 2.5 + 0.25 = 2.25, symmetric about the origin.
            return QVector3D(x * s - w * half + half, y * s - h * half + half, 0);
        };
        OndrixQt3DEngine::LinedMeshConstructor& lines = *m_featuresConstructor;
        // The constructor is reused between calls, so without clearing, the previous features
        // would remain among the new lines.
        lines.clear();
        for (const auto& feature : m_featuresMetric->getFeatures()) {
            // Besides having nothing to draw, an empty feature would make the division by its bar
            // count below a division by zero.
            if (feature.empty()) {
                continue;
            }
            float sumX = 0;
            float sumY = 0;
            for (const RigidBar& bar : feature) {
                sumX += static_cast<float>(bar.x);
                sumY += static_cast<float>(bar.y);
            }
            const float count = static_cast<float>(feature.size());
            // The centre is the mean of the bar positions and may fall between cells: bars at (2,
            // 4) and (5, 4) give (3.5, 4).
            const QVector3D centre = place(sumX / count, sumY / count);
            lines.setCurrentColor(QColor(QStringLiteral("red")));
            lines.circle(kFeatureCircleRadius, centre, QQuaternion(0, 0, 0, 1));
            lines.setCurrentColor(QColor(QStringLiteral("green")));
            for (const RigidBar& bar : feature) {
                lines.line(centre, place(static_cast<float>(bar.x), static_cast<float>(bar.y)));
            }
        }
        // The pointer is unchanged. The signal tells listeners that the lines behind it are new.
        emit featuresConstructorChanged();
    });
}

bool RigidEnvironmentEditorModel::compareByteArrays(QByteArray a, QByteArray b) {
    return guardQmlCall("RigidEnvironmentEditorModel::compareByteArrays", false, [&] { return a == b; });
}

// The result holds positions in the field's bar list, so it is valid until bars are added or
// removed. Callers fetch it anew for each operation.
std::vector<std::size_t> RigidEnvironmentEditorModel::selectedBars() const {
    std::vector<std::size_t> indices;
    const auto current = field();
    if (!current || !m_barsSelectionTool) {
        return indices;
    }
    const Array2d<uint8_t>& selection = m_barsSelectionTool->workingSelection();
    const IntRect rect = selection.rect();
    for (int32_t y = rect.y1; y <= rect.y2; ++y) {
        for (int32_t x = rect.x1; x <= rect.x2; ++x) {
            if (selection(x, y) != 0) {
                if (const auto index = current->getCoveringBarIndex(x, y)) {
                    indices.push_back(*index);
                }
            }
        }
    }
    // A bar is found once for each of its selected cells. Sorting brings the repeats together,
    // which std::unique needs: 4, 2, 4, 2 becomes 2, 4.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

int32_t RigidEnvironmentEditorModel::getSelectedBarsLockState() {
    return guardQmlCall("RigidEnvironmentEditorModel::getSelectedBarsLockState", kNoBarSelected, [&] {
        const auto indices = selectedBars();
        if (indices.empty()) {
            return kNoBarSelected;
        }
        // A non-empty index list proves that there is a field, because selectedBars returns
        // nothing without one.
        const auto& bars = field()->bars();
        const int kind = barLockKind(bars[indices.front()]);
        // Two bars of kind 1 give 1, while kinds 1 and 2 give kMixedLockState. The first
        // difference settles the answer.
        for (const std::size_t index : indices) {
            if (barLockKind(bars[index]) != kind) {
                return kMixedLockState;
            }
        }
        return kind;
    });
}

void RigidEnvironmentEditorModel::onBarsSelectionChanged() {
    guardQmlCall("RigidEnvironmentEditorModel::onBarsSelectionChanged", [&] {
        m_selectedBarsLockState = getSelectedBarsLockState();
        emit selectedBarsLockStateChanged();
    });
}

void RigidEnvironmentEditorModel::setSelectedBarsLockState(int32_t inp) {
    guardQmlCall("RigidEnvironmentEditorModel::setSelectedBarsLockState", [&] {
        const auto current = field();
        // Only the real lock kinds 0 to 3 can be applied. The mixed and no-selection states are
        // answers, not commands, and a kind equal to the stored state would save an unchanged
        // field.
        if (inp < 0 || inp >= kMixedLockState || inp == m_selectedBarsLockState || !current) {
            return;
        }
        for (const std::size_t index : selectedBars()) {
            current->setBarLockKind(index, inp);
        }
        m_selectedBarsLockState = inp;
        emit selectedBarsLockStateChanged();
        // Saving and notifying once after the loop makes the whole selection a single edit instead
        // of one per bar.
        fieldEdit()->saveState();
        fieldEdit()->notifyBarsChanged();
    });
}

void RigidEnvironmentEditorModel::removeSelectedBars() {
    guardQmlCall("RigidEnvironmentEditorModel::removeSelectedBars", [&] {
        const auto indices = selectedBars();
        if (indices.empty()) {
            return;
        }
        fieldEdit()->removeBars(indices);
        // The selection is by cell, not by bar, so cells left marked would select whatever bar is
        // placed there next.
        m_barsSelectionTool->selectedCells().fill(0);
        m_barsSelectionTool->update();
    });
}

void RigidEnvironmentEditorModel::startDragSelectedBars() {
    guardQmlCall("RigidEnvironmentEditorModel::startDragSelectedBars", [&] {
        if (!field() || !m_barsSelectionTool) {
            return;
        }
        // Set before the bars are detached, so that a bar change announced by that step does not
        // make refresh measure the field without them.
        m_barsDragging = true;
        // Read before the selection is cleared in the next step, as the indices come from the
        // selected cells.
        const auto indices = selectedBars();
        m_barsSelectionTool->selectedCells().fill(0);
        m_barsSelectionTool->update();
        fieldEdit()->detachBars(indices);
    });
}

void RigidEnvironmentEditorModel::setDragDelta(QPoint delta) {
    guardQmlCall("RigidEnvironmentEditorModel::setDragDelta", [&] {
        if (fieldEdit()) {
            fieldEdit()->moveDetachedBars(delta.x(), delta.y());
        }
    });
}

void RigidEnvironmentEditorModel::stopDragSelectedBars() {
    guardQmlCall("RigidEnvironmentEditorModel::stopDragSelectedBars", [&] {
        if (!field() || !m_barsSelectionTool) {
            return;
        }
        // Cleared before the bars are attached, so that a bar change announced by the drop is
        // measured again.
        m_barsDragging = false;
        // The field's own bars: the editor's bar count also holds the lifted ones, and then
        // the dropped bars would not be found again.
        const std::size_t first = field()->bars().size();
        fieldEdit()->attachBars();
        const auto current = field();
        const std::size_t last = current->bars().size();
        Array2d<uint8_t>& selection = m_barsSelectionTool->selectedCells();
        selection.fill(0);
        // The dropped bars are the ones appended to the list: with 10 bars before and 13 after,
        // indices 10 to 12 are selected. If none was added, the loop does not run and the
        // selection stays empty.
        for (std::size_t index = first; index < last; ++index) {
            const RigidBar& bar = current->bars()[index];
            // Passes just the bar's own cell. The brush set in onComponentCompleted is what
            // expands a cell to the body of its bar, and it looks the bar up in the field, so the
            // bars must be attached by now.
            m_barsSelectionTool->paint(selection, {bar.x, bar.y}, 1);
        }
        m_barsSelectionTool->update();
    });
}

} // namespace OndrixService
