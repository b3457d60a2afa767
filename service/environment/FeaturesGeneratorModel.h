#pragma once

#include "environment/VisibilityEditorModel.h"
#include "environment/core/BackgroundRun.h"
#include "environment/core/FeaturesMetric.h"
#include "environment/core/FeaturesOptimizationParallelWorker.h"
#include "environment/core/TrackingMetric.h"
#include "environment/core/VuntSimulationSettings.h"

#include <QList>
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
class FeaturesGeneratorModel : public VisibilityEditorModel {
    Q_OBJECT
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

    // The settings are write only: reading gives an invalid value.
    QVariant serializedSimulationSettings() const override { return QVariant(); }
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
    void optimizerInitializingChanged();
    void currentFeaturesQualityChanged();
    void featuresQualityVariationChanged();
    void currentTrackingQualityChanged();
    void bestTrackingQualityChanged();
    void optimizationProgressChanged();
    void optimizerInitializationProgressChanged();

protected:
    // Compared in their stored form, as the property reads back nothing to compare with; the
    // caches are not rebuilt (the next completion builds them).
    bool simulationSettingsDiffer(const VuntSimulationSettings& next) const override {
        return otherRecord(next, simulationSettings());
    }

private:
    void publishMaps();
    void deleteUnits();

    bool m_optimizerInitializing = false;
    double m_optimizerInitializationProgress = 0;
    std::shared_ptr<const TrackingMetric::Cache> m_trackingCache;
    std::shared_ptr<const FeaturesMetric::Cache> m_featuresCache;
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
