#pragma once

#include "environment/VisibilityEditorModel.h"
#include "environment/core/BarChangeTracker.h"
#include "environment/core/FeaturesMetric.h"
#include "environment/core/Float4x2dArray.h"
#include "environment/core/IntRect.h"
#include "environment/core/RigidEditorField.h"
#include "environment/core/TrackingMetric.h"
#include "environment/core/VuntSimulationSettings.h"
#include "records/VuntEnvironmentRigidScheme.h"

#include <QByteArray>
#include <QPoint>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace OndrixQt3DEngine {
class LinedMeshConstructor;
}

namespace OndrixService {

class Float4x2dArrayBackground;
class Float4x2dArrayQtWrap;
class RigidFieldEdit;
class SelectionToolModel;

// The main editor page's model: follows the field of its RigidFieldEdit and keeps the tracking
// and features qualities, the four overlay maps (where bars may stand, the gain of one more bar
// in a region, both visibility maps) and the drawn features current, and acts on the bars
// selected with the page's selection tool (lock kind, removal, dragging).
//
// Every field replacement arrives as fieldSizeChanged and rebuilds the metrics; every bar change
// as barsChanged. While selected bars are dragged nothing is recomputed. Without a field editor,
// a loaded field or a selection tool the operations do nothing.
class RigidEnvironmentEditorModel : public VisibilityEditorModel {
    Q_OBJECT
    Q_PROPERTY(OndrixService::Float4x2dArrayBackground* permissionBackground READ permissionBackground WRITE
                   setPermissionBackground NOTIFY permissionBackgroundChanged)
    Q_PROPERTY(OndrixService::Float4x2dArrayBackground* estimationsBackground READ estimationsBackground WRITE
                   setEstimationsBackground NOTIFY estimationsBackgroundChanged)
    Q_PROPERTY(OndrixService::SelectionToolModel* barsSelectionTool READ barsSelectionTool WRITE
                   setBarsSelectionTool NOTIFY barsSelectionToolChanged)
    Q_PROPERTY(bool displayPermission READ displayPermission WRITE setDisplayPermission NOTIFY
                   displayPermissionChanged)
    Q_PROPERTY(bool displayEstimations READ displayEstimations WRITE setDisplayEstimations NOTIFY
                   displayEstimationsChanged)
    Q_PROPERTY(bool displayFeaturesVisibility READ displayFeaturesVisibility WRITE
                   setDisplayFeaturesVisibility NOTIFY displayFeaturesVisibilityChanged)
    Q_PROPERTY(bool displayTrackingVisibility READ displayTrackingVisibility WRITE
                   setDisplayTrackingVisibility NOTIFY displayTrackingVisibilityChanged)
    Q_PROPERTY(
        double featuresQuality READ featuresQuality WRITE setFeaturesQuality NOTIFY featuresQualityChanged)
    Q_PROPERTY(
        double trackingQuality READ trackingQuality WRITE setTrackingQuality NOTIFY trackingQualityChanged)
    Q_PROPERTY(OndrixQt3DEngine::LinedMeshConstructor* featuresConstructor READ featuresConstructor WRITE
                   setFeaturesConstructor NOTIFY featuresConstructorChanged)
    Q_PROPERTY(int selectedBarsLockState READ selectedBarsLockState WRITE setSelectedBarsLockStateProperty
                   NOTIFY selectedBarsLockStateChanged)
    Q_PROPERTY(bool displayFeaturesMode READ displayFeaturesMode WRITE setDisplayFeaturesMode NOTIFY
                   displayFeaturesModeChanged)

public:
    // Lock states of a selection besides the lock kinds 0..3.
    static constexpr int kMixedLockState = 4;
    static constexpr int kNoBarSelected = 5;

    explicit RigidEnvironmentEditorModel(QObject* parent = nullptr);
    ~RigidEnvironmentEditorModel() override;

    Float4x2dArrayBackground* permissionBackground() const;
    void setPermissionBackground(Float4x2dArrayBackground* background);
    Float4x2dArrayBackground* estimationsBackground() const;
    void setEstimationsBackground(Float4x2dArrayBackground* background);
    SelectionToolModel* barsSelectionTool() const;
    void setBarsSelectionTool(SelectionToolModel* tool);
    bool displayPermission() const { return m_displayPermission; }
    void setDisplayPermission(bool display);
    bool displayEstimations() const { return m_displayEstimations; }
    void setDisplayEstimations(bool display);
    bool displayFeaturesVisibility() const { return m_displayFeaturesVisibility; }
    void setDisplayFeaturesVisibility(bool display);
    bool displayTrackingVisibility() const { return m_displayTrackingVisibility; }
    void setDisplayTrackingVisibility(bool display);
    double featuresQuality() const { return m_featuresQuality; }
    void setFeaturesQuality(double quality);
    double trackingQuality() const { return m_trackingQuality; }
    void setTrackingQuality(double quality);
    OndrixQt3DEngine::LinedMeshConstructor* featuresConstructor() const;
    void setFeaturesConstructor(OndrixQt3DEngine::LinedMeshConstructor* constructor);
    int selectedBarsLockState() const { return m_selectedBarsLockState; }
    void setSelectedBarsLockStateProperty(int state);
    bool displayFeaturesMode() const { return m_displayFeaturesMode; }
    void setDisplayFeaturesMode(bool mode);

    // More bars changed at once than this are measured by evaluating both metrics anew: a bar
    // taken into the metrics on its own costs about 1/100 of that.
    static constexpr std::size_t kMaxBarsChangedOneByOne = 64;

    // For tests and benchmarks: the metrics over the current field (null before there is one).
    const FeaturesMetric* featuresMetric() const { return m_featuresMetric.get(); }
    const TrackingMetric* trackingMetric() const { return m_trackingMetric.get(); }
    // The indices of the bars the selection covers, ascending, without repeats.
    std::vector<std::size_t> selectedBars() const;
    // The bar-change work: the metrics brought to the field's bars (only what changed), both
    // qualities, and the displayed maps when the field changed since they were last sent.
    void refresh();

    Q_INVOKABLE void onComponentCompleted();
    Q_INVOKABLE void setEstimationsRegion(int x1, int y1, int x2, int y2);
    Q_INVOKABLE void drawFeatures();
    Q_INVOKABLE bool compareByteArrays(QByteArray a, QByteArray b);

signals:
    void permissionBackgroundChanged();
    void estimationsBackgroundChanged();
    void barsSelectionToolChanged();
    void permissionMapChanged(OndrixService::Float4x2dArrayQtWrap* map);
    void estimationsMapChanged(OndrixService::Float4x2dArrayQtWrap* map);
    void displayPermissionChanged();
    void displayEstimationsChanged();
    void displayFeaturesVisibilityChanged();
    void displayTrackingVisibilityChanged();
    void featuresQualityChanged();
    void trackingQualityChanged();
    void featuresConstructorChanged();
    void routingConstructorChanged();
    void selectedBarsLockStateChanged();
    void displayFeaturesModeChanged();

public slots:
    void onFieldSizeChanged();
    void onBarsChanged();
    void removeSelectedBars();
    int32_t getSelectedBarsLockState();
    void onBarsSelectionChanged();
    void setSelectedBarsLockState(int32_t inp);
    void setDragDelta(QPoint delta);
    void stopDragSelectedBars();
    void startDragSelectedBars();

protected:
    // Settings of other values rebuild the metrics once there are any; before, the next field
    // change builds them with the settings.
    bool simulationSettingsDiffer(const VuntSimulationSettings& next) const override {
        return otherValues(next, simulationSettings());
    }
    void simulationSettingsChanged() override;

private:
    // New metrics over the editor's field, evaluated in full; new caches too unless the bar
    // geometry and the settings they were made from are still the same.
    void rebuildMetrics();
    bool cachesFit() const;
    // Takes the bars that differ between the field and the metrics into the metrics.
    void followBars();
    void sendPermissionMap();
    void sendEstimationsMap();
    void sendFeaturesVisibilityMap();
    void sendTrackingVisibilityMap();
    void sendDisplayedMaps();

    QPointer<Float4x2dArrayBackground> m_permissionBackground;
    QPointer<Float4x2dArrayBackground> m_estimationsBackground;
    QPointer<SelectionToolModel> m_barsSelectionTool;
    // The metrics keep plain pointers to the field and their caches: both are held here as
    // long as the metrics.
    std::shared_ptr<RigidEditorField> m_metricsField;
    std::shared_ptr<TrackingMetric::Cache> m_trackingCache;
    std::shared_ptr<TrackingMetric> m_trackingMetric;
    std::shared_ptr<FeaturesMetric::Cache> m_featuresCache;
    std::shared_ptr<FeaturesMetric> m_featuresMetric;
    // What the caches were made from.
    Ondrix::Records::VuntEnvironmentRigidScheme m_cacheScheme;
    VuntSimulationSettings m_cacheSettings;
    // Which bars the metrics hold, which cells of each map went stale since it was sent, and
    // what the displayed maps were last sent for.
    BarChangeTracker m_changes;
    // The visibility and permission maps as last sent: an edit recomputes only their stale cells
    // (a map of another size than the field's is made whole).
    Float4x2dArray m_trackingMap;
    Float4x2dArray m_featuresMap;
    Float4x2dArray m_permissionMap;
    IntRect m_estimationsRegion{0, 0, 0, 0};
    QPointer<OndrixQt3DEngine::LinedMeshConstructor> m_featuresConstructor;
    int m_selectedBarsLockState = kNoBarSelected;
    bool m_displayFeaturesMode = false;
    bool m_displayPermission = false;
    bool m_displayEstimations = false;
    bool m_displayFeaturesVisibility = false;
    bool m_displayTrackingVisibility = false;
    double m_featuresQuality = 0;
    double m_trackingQuality = 0;
    bool m_barsDragging = false;
    bool m_completed = false;
};

} // namespace OndrixService
