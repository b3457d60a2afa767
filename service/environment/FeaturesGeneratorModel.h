#pragma once

#include "environment/core/BackgroundRun.h"
#include "environment/core/FeaturesMetric.h"
#include "environment/core/FeaturesOptimizationParallelWorker.h"
#include "environment/core/TrackingMetric.h"
#include "environment/core/VuntSimulationSettings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>
#include <optional>

namespace OndrixService {

class Float4x2dArrayBackground;
class Float4x2dArrayQtWrap;
class RigidFieldEdit;

// The features generator page's model: rearranges the editor's bars genetically for features
// quality while tracking quality stays above a floor, on a control thread over the parallel
// worker. Results reach the properties, the signals and the editor's field only in tick; a best
// arrangement is applied to the editor only when it differs from the one applied last.
class FeaturesGeneratorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        OndrixService::RigidFieldEdit* fieldEdit READ fieldEdit WRITE setFieldEdit NOTIFY fieldEditChanged)
    Q_PROPERTY(OndrixService::Float4x2dArrayBackground* trackingVisibilityBackground READ
                   trackingVisibilityBackground WRITE setTrackingVisibilityBackground NOTIFY
                       trackingVisibilityBackgroundChanged)
    Q_PROPERTY(OndrixService::Float4x2dArrayBackground* featuresVisibilityBackground READ
                   featuresVisibilityBackground WRITE setFeaturesVisibilityBackground NOTIFY
                       featuresVisibilityBackgroundChanged)
    Q_PROPERTY(QVariant serializedSimulationSettings READ serializedSimulationSettings WRITE
                   setSerializedSimulationSettings NOTIFY serializedSimulationSettingsChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(bool optimizerInitializing READ optimizerInitializing WRITE setOptimizerInitializing NOTIFY
                   optimizerInitializingChanged)
    Q_PROPERTY(double bestTrackingQuality READ bestTrackingQuality WRITE setBestTrackingQuality NOTIFY
                   bestTrackingQualityChanged)
    Q_PROPERTY(double currentTrackingQuality READ currentTrackingQuality WRITE setCurrentTrackingQuality
                   NOTIFY currentTrackingQualityChanged)
    Q_PROPERTY(double currentFeaturesQuality READ currentFeaturesQuality WRITE setCurrentFeaturesQuality
                   NOTIFY currentFeaturesQualityChanged)
    Q_PROPERTY(double featuresQualityVariation READ featuresQualityVariation WRITE setFeaturesQualityVariation
                   NOTIFY featuresQualityVariationChanged)
    Q_PROPERTY(double optimizerInitializationProgress READ optimizerInitializationProgress WRITE
                   setOptimizerInitializationProgress NOTIFY optimizerInitializationProgressChanged)
    Q_PROPERTY(QVariant optimizationProgress READ optimizationProgress NOTIFY optimizationProgressChanged)

public:
    // The most units a report shows.
    static constexpr std::size_t kReportedUnits = 20;

    explicit FeaturesGeneratorModel(QObject* parent = nullptr);
    // Stops a running optimisation, joins its control thread and deletes the unit objects.
    ~FeaturesGeneratorModel() override;

    RigidFieldEdit* fieldEdit() const;
    void setFieldEdit(RigidFieldEdit* fieldEdit);
    Float4x2dArrayBackground* trackingVisibilityBackground() const;
    void setTrackingVisibilityBackground(Float4x2dArrayBackground* background);
    Float4x2dArrayBackground* featuresVisibilityBackground() const;
    void setFeaturesVisibilityBackground(Float4x2dArrayBackground* background);
    // Write only: reading gives an invalid value.
    QVariant serializedSimulationSettings() const { return QVariant(); }
    // A value under 20 bytes is ignored; the caches are not rebuilt.
    void setSerializedSimulationSettings(const QVariant& value);
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    bool optimizerInitializing() const { return m_optimizerInitializing; }
    void setOptimizerInitializing(bool initializing);
    double bestTrackingQuality() const { return m_bestTrackingQuality; }
    void setBestTrackingQuality(double quality);
    double currentTrackingQuality() const { return m_currentTrackingQuality; }
    void setCurrentTrackingQuality(double quality);
    double currentFeaturesQuality() const { return m_currentFeaturesQuality; }
    void setCurrentFeaturesQuality(double quality);
    double featuresQualityVariation() const { return m_featuresQualityVariation; }
    void setFeaturesQualityVariation(double variation);
    double optimizerInitializationProgress() const { return m_optimizerInitializationProgress; }
    void setOptimizerInitializationProgress(double progress);
    QVariant optimizationProgress() const;

    // The tracking floor of an optimisation: ln(p / 100) x (w x h x 4) + the best tracking
    // quality.
    static double trackingFloor(double minTrackingQualityPercent, int64_t width, int64_t height,
                                double bestTrackingQuality);

    // For tests and benchmarks (QML does not see them): the worker's configuration, and
    // applying one best as a tick that found a new one does.
    void setWorkerOptions(const FeaturesOptimizationOptions& options) { m_workerOptions = options; }
    void applyBest(const FeaturesOptimizationResult& best);

public slots:
    void onComponentCompleted();

public:
    Q_INVOKABLE void tick();
    // False, changing nothing, while busy, before onComponentCompleted or without a loaded
    // field; a negative population counts as 0.
    Q_INVOKABLE bool optimize(double minTrackingQualityPercent, int populationSize, double survivalRate,
                              double mutability);
    Q_INVOKABLE void cancelCurrentTask();

signals:
    void fieldEditChanged();
    void trackingVisibilityBackgroundChanged();
    void featuresVisibilityBackgroundChanged();
    void serializedSimulationSettingsChanged();
    void busyChanged();
    void optimizerInitializingChanged();
    void trackingVisibilityMapChanged(OndrixService::Float4x2dArrayQtWrap* map);
    void featuresVisibilityMapChanged(OndrixService::Float4x2dArrayQtWrap* map);
    void currentFeaturesQualityChanged();
    void featuresQualityVariationChanged();
    void currentTrackingQualityChanged();
    void bestTrackingQualityChanged();
    void optimizationProgressChanged();
    void optimizerInitializationProgressChanged();

private:
    std::shared_ptr<RigidEditorField> field() const;
    void publishMaps();
    void deleteUnits();

    bool m_busy = false;
    bool m_optimizerInitializing = false;
    double m_optimizerInitializationProgress = 0;
    QPointer<RigidFieldEdit> m_fieldEdit;
    std::shared_ptr<const TrackingMetric::Cache> m_trackingCache;
    std::shared_ptr<const FeaturesMetric::Cache> m_featuresCache;
    VuntSimulationSettings m_simulationSettings;
    QPointer<Float4x2dArrayBackground> m_trackingVisibilityBackground;
    QPointer<Float4x2dArrayBackground> m_featuresVisibilityBackground;
    QList<QObject*> m_optimizationProgress;
    double m_bestTrackingQuality = 0;
    double m_currentFeaturesQuality = 0;
    double m_featuresQualityVariation = 0;
    double m_currentTrackingQuality = 0;
    // The best last applied to the editor, so an unchanged best is not applied again.
    std::optional<FeaturesOptimizationResult> m_applied;
    FeaturesOptimizationOptions m_workerOptions;
    BackgroundRun<FeaturesOptimizationParallelWorker> m_run;
};

} // namespace OndrixService
