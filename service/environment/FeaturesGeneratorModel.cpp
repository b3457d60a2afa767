/*
 * Runs a background search for better bars and shows its progress to QML. onComponentCompleted
 * must come first, since it builds the two metric caches that optimize requires and publishMaps
 * reads. optimize then starts a worker, and repeated calls of tick poll it: a new best goes into
 * the field editor, the progress report becomes properties and unit objects, and a finished run is
 * joined. Without tick no result of the search reaches the field, and busy stays set until tick or
 * cancelCurrentTask ends the run.
 */
#include "environment/FeaturesGeneratorModel.h"

#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/QFeaturesOptimizationUnit.h"
#include "environment/QmlProperty.h"
#include "environment/RigidFieldEdit.h"
#include "environment/VuntSimulationSettingsSerializerQt.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>

#include <cmath>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

// Exact, without tolerance: it asks whether the worker still reports the same result, not whether
// two results are about equally good.
bool sameResult(const FeaturesOptimizationResult& a, const FeaturesOptimizationResult& b) {
    return a.bars == b.bars && a.featuresQuality == b.featuresQuality &&
           a.trackingQuality == b.trackingQuality;
}

} // namespace

FeaturesGeneratorModel::FeaturesGeneratorModel(QObject* parent) : VisibilityEditorModel(parent) {}

FeaturesGeneratorModel::~FeaturesGeneratorModel() {
    // Cancelled directly and not through cancelRun, which could emit busyChanged from an object
    // being destroyed.
    m_run.cancel();
    deleteUnits();
}

// The setters here serve writes from outside; optimize, applyBest and tick assign the members and
// emit by themselves, so their signals come even when the value is unchanged.
void FeaturesGeneratorModel::setOptimizerInitializing(bool initializing) {
    writeQmlProperty("FeaturesGeneratorModel::setOptimizerInitializing", this, m_optimizerInitializing,
                     initializing, &FeaturesGeneratorModel::optimizerInitializingChanged);
}

void FeaturesGeneratorModel::setBestTrackingQuality(double quality) {
    writeQmlProperty("FeaturesGeneratorModel::setBestTrackingQuality", this, m_bestTrackingQuality, quality,
                     &FeaturesGeneratorModel::bestTrackingQualityChanged);
}

void FeaturesGeneratorModel::setCurrentTrackingQuality(double quality) {
    writeQmlProperty("FeaturesGeneratorModel::setCurrentTrackingQuality", this, m_currentTrackingQuality,
                     quality, &FeaturesGeneratorModel::currentTrackingQualityChanged);
}

void FeaturesGeneratorModel::setCurrentFeaturesQuality(double quality) {
    writeQmlProperty("FeaturesGeneratorModel::setCurrentFeaturesQuality", this, m_currentFeaturesQuality,
                     quality, &FeaturesGeneratorModel::currentFeaturesQualityChanged);
}

void FeaturesGeneratorModel::setFeaturesQualityVariation(double variation) {
    writeQmlProperty("FeaturesGeneratorModel::setFeaturesQualityVariation", this, m_featuresQualityVariation,
                     variation, &FeaturesGeneratorModel::featuresQualityVariationChanged);
}

void FeaturesGeneratorModel::setOptimizerInitializationProgress(double progress) {
    writeQmlProperty("FeaturesGeneratorModel::setOptimizerInitializationProgress", this,
                     m_optimizerInitializationProgress, progress,
                     &FeaturesGeneratorModel::optimizerInitializationProgressChanged);
}

QVariant FeaturesGeneratorModel::optimizationProgress() const {
    return QVariant::fromValue(m_optimizationProgress);
}

double FeaturesGeneratorModel::trackingFloor(double minTrackingQualityPercent, int64_t width, int64_t height,
                                             double bestTrackingQuality) {
    // For 90 percent on a 10 by 10 field the floor is ln(0.9) * 400, about -42.1, added to the
    // best quality; 100 percent gives the best itself, and 0 percent gives minus infinity, which
    // is no floor.
    const uint64_t samples = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    return std::log(minTrackingQualityPercent / 100.0) * static_cast<double>(samples) + bestTrackingQuality;
}

void FeaturesGeneratorModel::publishMaps() {
    const auto current = field();
    if (!current || !m_trackingCache || !m_featuresCache) {
        return;
    }
    Float4x2dArray tracking = TrackingMetric(current.get(), m_trackingCache.get()).getVisibilityMap();
    // The wrapper and the array live on this stack frame, so a receiver must finish with the
    // pointer during the emit; a queued connection would find it dangling.
    Float4x2dArrayQtWrap trackingWrap(&tracking);
    emit trackingVisibilityMapChanged(&trackingWrap);
    Float4x2dArray features = FeaturesMetric(current.get(), m_featuresCache.get()).getVisibilityMap();
    Float4x2dArrayQtWrap featuresWrap(&features);
    emit featuresVisibilityMapChanged(&featuresWrap);
}

void FeaturesGeneratorModel::deleteUnits() {
    // The units are created without a parent, so they are deleted here; optimize and tick emit
    // optimizationProgressChanged afterwards so that readers fetch the new list.
    qDeleteAll(m_optimizationProgress);
    m_optimizationProgress.clear();
}

void FeaturesGeneratorModel::onComponentCompleted() {
    guardQmlCall(
        "FeaturesGeneratorModel::onComponentCompleted", [&] {
            if (!field()) {
                qCDebug(lcEnvironment)
                    << "FeaturesGeneratorModel::onComponentCompleted: no field editor with an environment";
                return;
            }
            const VuntEnvironmentRigidScheme& scheme = *fieldEdit()->getScheme();
            m_trackingCache = std::make_shared<const TrackingMetric::Cache>(scheme, simulationSettings());
            m_featuresCache = std::make_shared<const FeaturesMetric::Cache>(scheme, simulationSettings());
            connectVisibilityMaps();
            publishMaps();
        });
}

bool FeaturesGeneratorModel::optimize(double minTrackingQualityPercent, int populationSize,
                                      double survivalRate, double mutability) {
    return guardQmlCall("FeaturesGeneratorModel::optimize", false, [&] {
        const auto current = field();
        // Refused while a run is going or before onComponentCompleted has built both caches.
        if (busy() || m_run.running() || !current || !m_trackingCache || !m_featuresCache) {
            return false;
        }
        const double floor = trackingFloor(minTrackingQualityPercent, current->width(), current->height(),
                                           m_bestTrackingQuality);
        // Built before any state is touched: if the constructor throws, the units and properties
        // of the previous run remain. A negative population becomes 0, as the cast would otherwise
        // turn -1 into 2^64 - 1.
        auto worker = std::make_shared<FeaturesOptimizationParallelWorker>(
            m_trackingCache, m_featuresCache, *current, floor,
            static_cast<uint64_t>(populationSize < 0 ? 0 : populationSize), survivalRate, mutability,
            m_workerOptions);
        // Forgotten so that the new run's first best is applied even if it equals the last one
        // applied.
        m_applied.reset();
        deleteUnits();
        emit optimizationProgressChanged();
        m_optimizerInitializing = true;
        emit optimizerInitializingChanged();
        m_optimizerInitializationProgress = 0;
        emit optimizerInitializationProgressChanged();
        startRun(m_run, std::move(worker));
        return true;
    });
}

void FeaturesGeneratorModel::applyBest(const FeaturesOptimizationResult& best) {
    if (field()) {
        fieldEdit()->clear();
        fieldEdit()->replaceBars(best.bars);
    }
    // Recorded only after the editor took the bars, so an exception there leaves the best to be
    // tried again at the next tick.
    m_applied = best;
    m_currentFeaturesQuality = best.featuresQuality;
    emit currentFeaturesQualityChanged();
    m_currentTrackingQuality = best.trackingQuality;
    emit currentTrackingQualityChanged();
    // Last, because the maps are computed from the field as it stands after the bars were
    // replaced.
    publishMaps();
}

void FeaturesGeneratorModel::tick() {
    guardQmlCall("FeaturesGeneratorModel::tick", [&] {
        FeaturesOptimizationParallelWorker* worker = m_run.worker();
        if (!worker) {
            return;
        }
        // An unchanged best is not applied again: every application adds two entries to the
        // editor's history and rebuilds two metrics and two maps.
        if (const auto best = worker->bestUnit();
            best && field() && !(m_applied && sameResult(*m_applied, *best))) {
            applyBest(*best);
        }
        const FeaturesOptimizationProgress report = worker->progressReport(kReportedUnits);
        if (report.initializing) {
            m_optimizerInitializing = true;
            emit optimizerInitializingChanged();
            m_optimizerInitializationProgress = report.initializationProgress;
            emit optimizerInitializationProgressChanged();
        } else {
            m_optimizerInitializing = false;
            emit optimizerInitializingChanged();
            if (!report.bestUnits.empty()) {
                // First minus last of the reported list: 12 and 9.5 give 2.5, a single unit gives
                // 0.
                m_featuresQualityVariation =
                    report.bestUnits.front().featuresQuality - report.bestUnits.back().featuresQuality;
                emit featuresQualityVariationChanged();
            }
            deleteUnits();
            for (const FeaturesOptimizationUnit& unit : report.bestUnits) {
                auto* shown = new QFeaturesOptimizationUnit();
                QVariantList genes;
                for (const uint64_t gene : unit.genes) {
                    // quint64 is named because uint64_t is a different type on some platforms, and
                    // QVariant would then store it under another meta-type.
                    genes.append(QVariant::fromValue<quint64>(gene));
                }
                shown->setFeaturesQuality(unit.featuresQuality);
                shown->setTrackingQuality(unit.trackingQuality);
                shown->setGenes(genes);
                emit shown->somethingChanged();
                m_optimizationProgress.append(shown);
            }
            emit optimizationProgressChanged();
        }
        // Must follow the reads above, which still use the raw worker pointer of the run.
        endRunIfReturned(m_run);
    });
}

void FeaturesGeneratorModel::cancelCurrentTask() {
    // Bars already applied and units already listed stay.
    guardQmlCall("FeaturesGeneratorModel::cancelCurrentTask", [&] { cancelRun(m_run); });
}

} // namespace OndrixService
