#pragma once

#include "environment/VisibilityEditorModel.h"
#include "environment/core/BackgroundRun.h"
#include "environment/core/TrackingMetric.h"
#include "environment/core/TrackingQualityParallelWorker.h"
#include "environment/core/VuntSimulationSettings.h"

#include <QVariant>
#include <QVariantList>

#include <cstddef>
#include <memory>

namespace OndrixService {

class Float4x2dArrayBackground;
class Float4x2dArrayQtWrap;
class RigidFieldEdit;

// The tracking generator page's model: places a requested number of bars and improves them for
// tracking quality on a control thread over the parallel worker. Results reach the properties,
// the signals and the editor's field only in tick, which the page calls from a timer.
class TrackingGeneratorModel : public VisibilityEditorModel {
    Q_OBJECT
    Q_PROPERTY(size_t requestedBarsCount READ requestedBarsCount WRITE setRequestedBarsCount NOTIFY
                   requestedBarsCountChanged)
    Q_PROPERTY(double currentTrackingQuality READ currentTrackingQuality WRITE setCurrentTrackingQuality
                   NOTIFY currentTrackingQualityChanged)
    Q_PROPERTY(
        QVariantList threadProgress READ threadProgress WRITE setThreadProgress NOTIFY threadProgressChanged)
    Q_PROPERTY(
        int attemptsCounter READ attemptsCounter WRITE setAttemptsCounter NOTIFY attemptsCounterChanged)

public:
    explicit TrackingGeneratorModel(QObject* parent = nullptr);
    // Stops a running optimisation and joins its control thread.
    ~TrackingGeneratorModel() override;

    size_t requestedBarsCount() const { return m_requestedBarsCount; }
    void setRequestedBarsCount(size_t count);
    double currentTrackingQuality() const { return m_currentTrackingQuality; }
    void setCurrentTrackingQuality(double quality);
    QVariantList threadProgress() const { return m_threadProgress; }
    void setThreadProgress(const QVariantList& progress);
    int attemptsCounter() const { return m_attemptsCounter; }
    void setAttemptsCounter(int count);

    // For tests and benchmarks (QML does not see them): the worker's thread count and seed base,
    // and applying one result as a tick that found it does.
    void setWorkerOptions(const OndrixFramework::ParallelWorkerOptions& options) {
        m_workerOptions = options;
    }
    void applyBest(const TrackingQualityParallelWorker::Result& best);
    // One QVector3D per thread: its gain as a share of the leader's (NaN when it started at the
    // top), its quality, and 1 for the leader (a thread above `shownQuality`), else 0.
    static QVariantList
    progressEntries(const std::vector<TrackingQualityParallelWorker::ProgressReport>& reports,
                    double shownQuality);

public slots:
    void onComponentCompleted();

public:
    Q_INVOKABLE void tick();
    Q_INVOKABLE void randomInitialization();
    // False, changing nothing, while busy, before onComponentCompleted, without a loaded field,
    // with no bars requested or fewer than one attempt.
    Q_INVOKABLE bool optimizeTracking(int iterationsCount);
    // Stops the running optimisation without waiting for it: busy falls when the run has
    // returned (at once when it already had, else in a later tick), and no result of it is
    // shown after the stop.
    Q_INVOKABLE void cancelCurrentTask();

signals:
    void requestedBarsCountChanged();
    void currentTrackingQualityChanged();
    void threadProgressChanged();
    void attemptsCounterChanged();

protected:
    // Compared in their stored form; the cache is not rebuilt (the next completion builds it).
    bool simulationSettingsDiffer(const VuntSimulationSettings& next) const override {
        return otherRecord(next, simulationSettings());
    }

private:
    void publish(Float4x2dArray map);
    // Measures the editor's field: its map and quality.
    void showEditorField();
    // Joins a run that has returned, which clears busy.
    void finishIfReturned();

    size_t m_requestedBarsCount = 0;
    // Stop was asked of the running optimisation.
    bool m_stopping = false;
    double m_currentTrackingQuality = 0;
    std::shared_ptr<const TrackingMetric::Cache> m_trackingCache;
    QVariantList m_threadProgress;
    int m_attemptsCounter = 0;
    OndrixFramework::ParallelWorkerOptions m_workerOptions;
    BackgroundRun<TrackingQualityParallelWorker> m_run;
};

} // namespace OndrixService
