#pragma once

#include "Parallel/ParallelWorker.h"
#include "environment/core/FeaturesMetric.h"
#include "environment/core/RigidEditorField.h"
#include "environment/core/TrackingMetric.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace OndrixService {

struct FeaturesOptimizationUnit {
    std::vector<uint64_t> genes;
    double featuresQuality = 0;
    double trackingQuality = 0;
};

struct FeaturesOptimizationResult {
    std::vector<Ondrix::Records::RigidBar> bars;
    double featuresQuality = 0;
    double trackingQuality = 0;
};

struct FeaturesOptimizationProgress {
    double initializationProgress = 0;
    bool initializing = false;
    std::vector<FeaturesOptimizationUnit> bestUnits;
};

struct FeaturesOptimizationOptions {
    OndrixFramework::ParallelWorkerOptions worker;
    // Threads that build the first population.
    uint32_t initializationThreads = 4;
};

// Rearranges the user's bars genetically (each moved by at most one cell, turned or flipped, as
// its lock allows) for the best features quality while the tracking quality stays at or above a
// floor. Genome gene i indexes the options of bar i; option 0 is the bar as it stood. run builds
// the options and a first population, then each batch of the base run is one generation.
class FeaturesOptimizationParallelWorker
    : public OndrixFramework::ParallelWorker<std::vector<uint64_t>, std::optional<FeaturesOptimizationUnit>> {
public:
    using Genome = std::vector<uint64_t>;

    // How long nextInputs waits, with the population unlocked, before answering an empty batch.
    static constexpr std::chrono::milliseconds kEmptyGenerationWait{50};

    FeaturesOptimizationParallelWorker(std::shared_ptr<const TrackingMetric::Cache> trackingCache,
                                       std::shared_ptr<const FeaturesMetric::Cache> featuresCache,
                                       const RigidEditorField& field, double minTrackingQuality,
                                       uint64_t populationSize, double survivalRate, double mutability,
                                       FeaturesOptimizationOptions options = {});

    std::vector<Genome> nextInputs() override;
    void consumeOutput(std::optional<FeaturesOptimizationUnit> output) override;
    std::function<std::optional<FeaturesOptimizationUnit>(Genome)> makeTask(unsigned threadIndex) override;
    void run() override;

    std::vector<Ondrix::Records::RigidBar> genesToBars(const Genome& genome) const;
    std::optional<FeaturesOptimizationResult> bestUnit() const;
    FeaturesOptimizationProgress progressReport(std::size_t count) const;

    // What one thread needs to measure arrangements, kept from one to the next so that measuring
    // allocates nothing once warm: a field reset from the empty base field for every arrangement,
    // and the metrics' working memory. Bound to one worker; neither copied nor moved.
    class Scratch {
    public:
        Scratch(const RigidEditorField& base, const FeaturesMetric::Cache* featuresCache);
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;

    private:
        friend class FeaturesOptimizationParallelWorker;
        RigidEditorField m_field;
        FeaturesMetric m_features;
        std::vector<Ondrix::Records::RigidBar> m_near;
    };

    // One genome's arrangement measured on a copy of the empty field; nothing when a bar does
    // not fit or the tracking quality is below the floor.
    std::optional<FeaturesOptimizationUnit> measure(const Genome& genome) const;
    // The same in a thread's scratch (after run has emptied the field).
    std::optional<FeaturesOptimizationUnit> measure(const Genome& genome, Scratch& scratch) const;
    const std::vector<std::vector<Ondrix::Records::RigidBar>>& options() const { return m_options; }
    double survivalRate() const { return m_survivalRate; }

    // Sets every gene with probability p to a random option of its bar (this thread's generator).
    void mutate(Genome& genome, double p) const;

    // The share of the first population attempted: a single-precision quotient.
    static double initializationProgress(int32_t attempted, uint64_t populationSize);
    // The population heap's rules on a plain index heap keyed by quality (for tests).
    static void heapPush(std::vector<std::size_t>& heap, std::size_t index,
                         const std::vector<double>& quality);
    static std::size_t heapPop(std::vector<std::size_t>& heap, const std::vector<double>& quality);

private:
    // Lays the genome's bars on the scratch field reset from the base field; false when one is
    // refused.
    bool placeBars(const Genome& genome, Scratch& scratch) const;
    double trackingQuality(Scratch& scratch) const;
    double featuresQuality(Scratch& scratch) const;
    void prepareGenes();
    void initializePopulation();
    void addRandomIndividual(Scratch& scratch);
    // Under m_populationMutex.
    void addUnit(FeaturesOptimizationUnit unit);
    void push(std::size_t index);
    std::size_t pop(std::vector<std::size_t>& heap) const;

    mutable std::mutex m_populationMutex;
    RigidEditorField m_field;
    const double m_minTrackingQuality;
    std::atomic<int32_t> m_initializedCount{0};
    std::atomic<bool> m_initializing{false};
    std::vector<std::vector<Ondrix::Records::RigidBar>> m_options;
    std::vector<FeaturesOptimizationUnit> m_population;
    std::vector<std::size_t> m_populationHeap;
    std::set<Genome> m_seenGenomes;
    const uint64_t m_populationSize;
    const double m_survivalRate;
    const double m_mutability;
    const std::shared_ptr<const TrackingMetric::Cache> m_trackingCache;
    const std::shared_ptr<const FeaturesMetric::Cache> m_featuresCache;
    const uint32_t m_initializationThreads;
};

} // namespace OndrixService
