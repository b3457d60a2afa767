/*
 * Drives the search for bar arrangements that track well and shows its results. Completion builds
 * the tracking cache and shows the editor's field as it is; random placement and optimisation both
 * refuse to work before that. An optimisation runs in a worker on another thread, and tick carries
 * its best arrangement, progress and attempt count over to the field and the properties. The run
 * counts as running until it has been joined, which happens in tick or directly in a cancel, so
 * the page has to keep ticking until busy falls.
 */
#include "environment/TrackingGeneratorModel.h"

#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/QmlProperty.h"
#include "environment/RigidFieldEdit.h"
#include "environment/VuntSimulationSettingsSerializerQt.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>
#include <QVector3D>

using namespace Ondrix::Records;

namespace OndrixService {

TrackingGeneratorModel::TrackingGeneratorModel(QObject* parent) : VisibilityEditorModel(parent) {}

TrackingGeneratorModel::~TrackingGeneratorModel() {
    // Waits for the worker to return, unlike cancelCurrentTask, because the model is about to
    // disappear.
    m_run.cancel();
}

void TrackingGeneratorModel::setRequestedBarsCount(size_t count) {
    writeQmlProperty("TrackingGeneratorModel::setRequestedBarsCount", this, m_requestedBarsCount, count,
                     &TrackingGeneratorModel::requestedBarsCountChanged);
}

void TrackingGeneratorModel::setCurrentTrackingQuality(double quality) {
    writeQmlProperty("TrackingGeneratorModel::setCurrentTrackingQuality", this, m_currentTrackingQuality,
                     quality, &TrackingGeneratorModel::currentTrackingQualityChanged);
}

void TrackingGeneratorModel::setThreadProgress(const QVariantList& progress) {
    writeQmlProperty("TrackingGeneratorModel::setThreadProgress", this, m_threadProgress, progress,
                     &TrackingGeneratorModel::threadProgressChanged);
}

void TrackingGeneratorModel::setAttemptsCounter(int count) {
    writeQmlProperty("TrackingGeneratorModel::setAttemptsCounter", this, m_attemptsCounter, count,
                     &TrackingGeneratorModel::attemptsCounterChanged);
}

void TrackingGeneratorModel::publish(Float4x2dArray map) {
    // The wrapper and the map it points to live only until this function returns. A receiver must
    // take what it needs during the emit, and a queued connection would be left with a dangling
    // pointer.
    Float4x2dArrayQtWrap wrap(&map);
    emit trackingVisibilityMapChanged(&wrap);
}

void TrackingGeneratorModel::showEditorField() {
    // Callers have already checked that there are a field and a cache. The quality is assigned
    // directly rather than through its setter, so the signal goes out even when the value is the
    // same.
    const auto current = field();
    const TrackingMetric metric(current.get(), m_trackingCache.get());
    publish(metric.getVisibilityMap());
    m_currentTrackingQuality = metric.getQuality();
    emit currentTrackingQualityChanged();
}

void TrackingGeneratorModel::onComponentCompleted() {
    guardQmlCall(
        "TrackingGeneratorModel::onComponentCompleted", [&] {
            const auto current = field();
            if (!current) {
                qCDebug(lcEnvironment)
                    << "TrackingGeneratorModel::onComponentCompleted: no field editor with an environment";
                return;
            }
            // The cache is fixed to the scheme and settings of this moment. It is held as a shared
            // const object so that the metrics here and a worker on another thread can use the
            // same one.
            m_trackingCache = std::make_shared<const TrackingMetric::Cache>(*fieldEdit()->getScheme(),
                                                                            simulationSettings());
            // Has to come before the first publish, or the backgrounds would miss the initial map.
            connectVisibilityMaps();
            const TrackingMetric metric(current.get(), m_trackingCache.get());
            publish(metric.getVisibilityMap());
            m_requestedBarsCount = fieldEdit()->getBarsCount();
            emit requestedBarsCountChanged();
            m_currentTrackingQuality = metric.getQuality();
            emit currentTrackingQualityChanged();
        });
}

void TrackingGeneratorModel::randomInitialization() {
    guardQmlCall("TrackingGeneratorModel::randomInitialization", [&] {
        const auto current = field();
        if (!current || !m_trackingCache || busy()) {
            qCDebug(lcEnvironment)
                << "TrackingGeneratorModel::randomInitialization: no environment, not completed, or busy";
            return;
        }
        // The new arrangement is built in a separate field that starts with just the locked bars,
        // so these keep their places while the others are drawn anew. The editor's field is
        // touched only once the placement is complete.
        RigidEditorField placed({current->width(), current->height()}, fieldEdit()->getCache());
        for (const RigidBar& bar : current->bars()) {
            if (barLockKind(bar) != 0) {
                placed.addBar(bar);
            }
        }
        TrackingQualityParallelWorker::placeRandomBars(static_cast<int32_t>(m_requestedBarsCount), placed);
        fieldEdit()->clear();
        fieldEdit()->replaceBars(placed.bars());
        showEditorField();
    });
}

bool TrackingGeneratorModel::optimizeTracking(int iterationsCount) {
    return guardQmlCall("TrackingGeneratorModel::optimizeTracking", false, [&] {
        const auto current = field();
        // A run that has returned but is not yet joined still counts as running. Refusing here
        // keeps startRun from meeting an old run, whose replacement would make
        // BackgroundRun::start cancel and wait.
        if (busy() || m_run.running() || !current || !m_trackingCache || m_requestedBarsCount == 0 ||
            iterationsCount < 1) {
            return false;
        }
        std::vector<RigidBar> locked;
        for (const RigidBar& bar : current->bars()) {
            if (barLockKind(bar) != 0) {
                locked.push_back(bar);
            }
        }
        // The worker gets the field's size and its own list of locked bars instead of the editor's
        // field, so the field stays with this thread while the run goes on.
        auto worker = std::make_shared<TrackingQualityParallelWorker>(
            m_trackingCache, fieldEdit()->getCache(), FieldSize{current->width(), current->height()},
            std::move(locked), static_cast<int32_t>(m_requestedBarsCount), iterationsCount, m_workerOptions);
        // Cleared before the start so that the page does not show the previous run's figures until
        // the first tick.
        m_attemptsCounter = 0;
        emit attemptsCounterChanged();
        m_threadProgress.clear();
        emit threadProgressChanged();
        startRun(m_run, std::move(worker));
        return true;
    });
}

void TrackingGeneratorModel::applyBest(const TrackingQualityParallelWorker::Result& best) {
    // Without a field the bars have nowhere to go, but the quality and map are still shown. Both
    // come from the result, so nothing is measured again here.
    if (field()) {
        fieldEdit()->clear();
        fieldEdit()->replaceBars(best.bars);
    }
    m_currentTrackingQuality = best.quality;
    emit currentTrackingQualityChanged();
    publish(best.trackingVisibility);
}

QVariantList TrackingGeneratorModel::progressEntries(
    const std::vector<TrackingQualityParallelWorker::ProgressReport>& reports, double shownQuality) {
    // The top starts at the shown quality, so with no thread above it there is no leader and gains
    // are measured against the shown quality. For example, with 0.5 shown and two threads that
    // started at 0.4 and are now at 0.6 and 0.5, the top is 0.6, the first leads with a share of 1
    // and the second has 0.1 / 0.2 = 0.5. The comparison is strict, so the earlier of two equal
    // threads leads.
    int leader = -1;
    double top = shownQuality;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].currentQuality > top) {
            top = reports[i].currentQuality;
            leader = static_cast<int>(i);
        }
    }
    QVariantList entries;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const double x =
            (reports[i].currentQuality - reports[i].startQuality) / (top - reports[i].startQuality);
        entries.append(
            QVariant(QVector3D(static_cast<float>(x), static_cast<float>(reports[i].currentQuality),
                               static_cast<int>(i) == leader ? 1.0f : 0.0f)));
    }
    return entries;
}

void TrackingGeneratorModel::tick() {
    guardQmlCall("TrackingGeneratorModel::tick", [&] {
        TrackingQualityParallelWorker* worker = m_run.worker();
        if (!worker) {
            return;
        }
        // A stopped run shows nothing more: the page said "Stopped".
        if (m_stopping) {
            finishIfReturned();
            return;
        }
        // Without an editor holding a field there is nowhere to put the best; the progress and
        // the finish are followed all the same.
        if (auto best = worker->takeBest(true); best && field()) {
            applyBest(*best);
        }
        // Read after the best is applied, so the threads are compared with the quality the page
        // now shows, not with the one before it.
        const auto [reports, attempts] = worker->progressSnapshot();
        m_threadProgress = progressEntries(reports, m_currentTrackingQuality);
        emit threadProgressChanged();
        m_attemptsCounter = static_cast<int>(static_cast<uint32_t>(attempts));
        emit attemptsCounterChanged();
        // Must stay last: joining the run releases the model's reference to the worker, and the
        // pointer above may not be used after that.
        finishIfReturned();
    });
}

void TrackingGeneratorModel::finishIfReturned() {
    if (endRunIfReturned(m_run)) {
        // Reset only once the run is joined. Until then the flag keeps each tick from showing a
        // result of the stopped run.
        m_stopping = false;
    }
}

void TrackingGeneratorModel::cancelCurrentTask() {
    guardQmlCall("TrackingGeneratorModel::cancelCurrentTask", [&] {
        // The worker threads run at a low priority: on a loaded machine they may take seconds to
        // notice the stop, and the pages must keep answering meanwhile. Busy stays until a tick
        // sees the run return.
        if (m_run.running()) {
            m_stopping = true;
            m_run.requestStop();
            // Catches a run that had already returned, so busy can fall without waiting for
            // another tick.
            finishIfReturned();
        }
    });
}

} // namespace OndrixService
