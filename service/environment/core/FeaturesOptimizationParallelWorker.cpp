/*
 * Searches with a genetic algorithm for bar layouts whose features are seen best while tracking
 * quality stays at or above a minimum. A genome holds one number per bar, the index of its place
 * in that bar's options. run builds the options, empties the field and fills the first population
 * on threads of its own before ParallelWorker::run takes over. nextInputs then keeps the best
 * units and breeds genomes, tasks from makeTask measure them, and consumeOutput adds those that
 * pass. m_populationHeap holds indices into m_population ordered by features quality, so both
 * change together under m_populationMutex.
 */
#include "environment/core/FeaturesOptimizationParallelWorker.h"

#include "Parallel/ThreadRandom.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

// The steady clock does not jump when the system time is set, so the differences cannot turn
// negative.
int64_t microsecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

template <typename Quality>
void siftUp(std::vector<std::size_t>& heap, std::size_t position, const Quality& quality) {
    while (position > 0) {
        // Parent in a heap counted from 0: positions 1 and 2 give 0, position 5 gives 6 / 2 - 1 =
        // 2. The strict comparison below leaves a newcomer under a parent of equal quality.
        const std::size_t parent = (position + 1) / 2 - 1;
        if (quality(heap[position]) > quality(heap[parent])) {
            std::swap(heap[position], heap[parent]);
            position = parent;
        } else {
            return;
        }
    }
}

// Equal qualities move a child up, the right one before the left.
template <typename Quality> std::size_t popTop(std::vector<std::size_t>& heap, const Quality& quality) {
    // Needs a heap that is not empty. The last entry takes the top's place and sinks; with a
    // single entry the heap is empty after pop_back, no child exists and the loop returns at once.
    const std::size_t top = heap.front();
    heap.front() = heap.back();
    heap.pop_back();
    std::size_t p = 0;
    while (true) {
        const std::size_t left = 2 * p + 1, right = 2 * p + 2;
        std::size_t larger = p;
        if (left < heap.size() && !(quality(heap[p]) > quality(heap[left]))) {
            larger = left;
        }
        if (right < heap.size() && !(quality(heap[larger]) > quality(heap[right]))) {
            larger = right;
        }
        if (larger == p) {
            return top;
        }
        std::swap(heap[p], heap[larger]);
        p = larger;
    }
}

// Measuring a genome takes tens of microseconds on a small field: workers take several at once
// unless told otherwise.
OndrixFramework::ParallelWorkerOptions withChunks(OndrixFramework::ParallelWorkerOptions options) {
    if (!options.maxChunk) {
        options.maxChunk = 8;
    }
    return options;
}

} // namespace

// The field is copied, which lets run empty it without touching the caller's. At least one
// initialisation thread is kept because initializePopulation divides by their number.
FeaturesOptimizationParallelWorker::FeaturesOptimizationParallelWorker(
    std::shared_ptr<const TrackingMetric::Cache> trackingCache,
    std::shared_ptr<const FeaturesMetric::Cache> featuresCache, const RigidEditorField& field,
    double minTrackingQuality, uint64_t populationSize, double survivalRate, double mutability,
    FeaturesOptimizationOptions options)
    : ParallelWorker(withChunks(std::move(options.worker))), m_field(field),
      m_minTrackingQuality(minTrackingQuality), m_populationSize(populationSize),
      // A rate outside 0..1 would keep more survivors than the population holds, or fewer than none.
      m_survivalRate(std::clamp(survivalRate, 0.0, 1.0)), m_mutability(mutability),
      m_trackingCache(std::move(trackingCache)), m_featuresCache(std::move(featuresCache)),
      m_initializationThreads(std::max(1u, options.initializationThreads)) {}

void FeaturesOptimizationParallelWorker::heapPush(std::vector<std::size_t>& heap, std::size_t index,
                                                  const std::vector<double>& quality) {
    // The same heap steps as push, but over a plain list of qualities instead of the population.
    heap.push_back(index);
    siftUp(heap, heap.size() - 1, [&quality](std::size_t i) { return quality[i]; });
}

std::size_t FeaturesOptimizationParallelWorker::heapPop(std::vector<std::size_t>& heap,
                                                        const std::vector<double>& quality) {
    return popTop(heap, [&quality](std::size_t i) { return quality[i]; });
}

// The unit must already stand in m_population at this index, since the comparison reads its
// quality there.
void FeaturesOptimizationParallelWorker::push(std::size_t index) {
    m_populationHeap.push_back(index);
    siftUp(m_populationHeap, m_populationHeap.size() - 1,
           [this](std::size_t i) { return m_population[i].featuresQuality; });
}

// Works on the heap it is given: nextInputs passes the population's own, progressReport a copy.
// The unit itself stays in m_population.
std::size_t FeaturesOptimizationParallelWorker::pop(std::vector<std::size_t>& heap) const {
    return popTop(heap, [this](std::size_t i) { return m_population[i].featuresQuality; });
}

// Takes no lock; callers hold m_populationMutex. The heap stores indices, which stay valid when
// the vector grows and moves its units.
void FeaturesOptimizationParallelWorker::addUnit(FeaturesOptimizationUnit unit) {
    m_population.push_back(std::move(unit));
    push(m_population.size() - 1);
}

std::vector<RigidBar> FeaturesOptimizationParallelWorker::genesToBars(const Genome& genome) const {
    std::vector<RigidBar> bars;
    bars.reserve(genome.size());
    for (std::size_t i = 0; i < genome.size() && i < m_options.size(); ++i) {
        // Gene i picks from the options of bar i. prepareGenes puts the bar's original place
        // first, so a genome of zeros is the starting arrangement.
        bars.push_back(m_options[i][static_cast<std::size_t>(genome[i])]);
    }
    return bars;
}

void FeaturesOptimizationParallelWorker::mutate(Genome& genome, double p) const {
    auto& random = OndrixFramework::threadRandom();
    for (std::size_t i = 0; i < genome.size(); ++i) {
        // Redraws each gene with a chance of about p. A draw of 16000 gives 0.488, which changes
        // the gene at p = 0.8 but not at 0.4; p = 0 changes none.
        if (p > random.next() / 32767.0) {
            // The genome must not be longer than m_options. Each list holds at least the bar
            // itself, so the modulus is not zero, and the draw may return the option the gene
            // already had.
            genome[i] = static_cast<uint64_t>(random.next()) % m_options[i].size();
        }
    }
}

// m_features keeps a pointer to this object's own m_field, so a Scratch has to stay where it was
// built: a copied one would go on measuring the field of the first.
FeaturesOptimizationParallelWorker::Scratch::Scratch(const RigidEditorField& base,
                                                     const FeaturesMetric::Cache* featuresCache)
    : m_field(base), m_features(&m_field, featuresCache) {}

bool FeaturesOptimizationParallelWorker::placeBars(const Genome& genome, Scratch& scratch) const {
    // Same size as the base: the copy reuses the scratch field's storage.
    scratch.m_field = m_field;
    for (std::size_t i = 0; i < genome.size() && i < m_options.size(); ++i) {
        const RigidBar& bar = m_options[i][static_cast<std::size_t>(genome[i])];
        // Each bar is checked against those placed before it. A refusal leaves the scratch field
        // half filled, which does no harm because the next call starts by overwriting it.
        if (!scratch.m_field.isBarAcceptable(bar)) {
            return false;
        }
        scratch.m_field.addBar(bar);
    }
    return true;
}

double FeaturesOptimizationParallelWorker::trackingQuality(Scratch& scratch) const {
    return TrackingMetric::quality(scratch.m_field, *m_trackingCache, scratch.m_near);
}

double FeaturesOptimizationParallelWorker::featuresQuality(Scratch& scratch) const {
    // The scratch metric does not follow its field bar by bar, so without this call it would
    // report the quality of the layout measured before.
    scratch.m_features.evaluate();
    return scratch.m_features.getQuality();
}

std::optional<FeaturesOptimizationUnit> FeaturesOptimizationParallelWorker::measure(const Genome& genome,
                                                                                    Scratch& scratch) const {
    if (!placeBars(genome, scratch)) {
        return std::nullopt;
    }
    // Tracking is measured first so that a layout below the minimum is dropped before its features
    // are evaluated. A quality equal to the minimum passes.
    const double tracking = trackingQuality(scratch);
    if (m_minTrackingQuality > tracking) {
        return std::nullopt;
    }
    const double features = featuresQuality(scratch);
    return FeaturesOptimizationUnit{genome, features, tracking};
}

std::optional<FeaturesOptimizationUnit>
FeaturesOptimizationParallelWorker::measure(const Genome& genome) const {
    // Builds a scratch for this one call; code that measures many genomes passes its own instead.
    Scratch scratch(m_field, m_featuresCache.get());
    return measure(genome, scratch);
}

std::function<std::optional<FeaturesOptimizationUnit>(FeaturesOptimizationParallelWorker::Genome)>
FeaturesOptimizationParallelWorker::makeTask(unsigned) {
    // The function is copied into the pool; its copies share the one scratch of its thread.
    auto scratch = std::make_shared<Scratch>(m_field, m_featuresCache.get());
    return [this, scratch](Genome genome) { return measure(genome, *scratch); };
}

void FeaturesOptimizationParallelWorker::prepareGenes() {
    m_options.clear();
    RigidEditorField scratch = m_field;
    scratch.clear();
    for (const RigidBar& bar : m_field.bars()) {
        // Each bar stands alone on the scratch field while its moves are listed, so other bars do
        // not limit them. Two options of different bars may therefore collide, which placeBars
        // finds out.
        scratch.addBar(bar);
        // The original place must come first: gene 0 means an unmoved bar.
        std::vector<RigidBar> list{bar};
        const std::vector<RigidBar> moves = scratch.getBarMoves(bar, 1);
        list.insert(list.end(), moves.begin(), moves.end());
        m_options.push_back(std::move(list));
        scratch.removeBar(bar);
    }
}

void FeaturesOptimizationParallelWorker::run() {
    auto start = std::chrono::steady_clock::now();
    // The order matters: prepareGenes reads the bars that m_field.clear then removes, and
    // placeBars needs the emptied field as its base, or each genome's bars would be added to the
    // starting ones.
    prepareGenes();
    log("prepareGenes time: " + std::to_string(microsecondsSince(start)));
    m_field.clear();
    start = std::chrono::steady_clock::now();
    initializePopulation();
    log("initializePopulation time: " + std::to_string(microsecondsSince(start)));
    ParallelWorker::run();
}

void FeaturesOptimizationParallelWorker::initializePopulation() {
    // While this is set, bestUnit returns nothing and progressReport gives only the progress of
    // the initialisation.
    m_initializing = true;
    m_initializedCount = 0;
    {
        std::lock_guard<std::mutex> lock(m_populationMutex);
        m_population.reserve(static_cast<std::size_t>(m_populationSize));
        m_populationHeap.reserve(static_cast<std::size_t>(m_populationSize));
        // The starting arrangement: its tracking quality is not measured, the floor stands in.
        const Genome genome(m_options.size(), 0);
        // Bars are added here without asking isBarAcceptable, so the starting arrangement joins
        // the population in any case and the heap is not empty when breeding starts.
        VuntEnvironmentRigidField plain(FieldSize{m_field.width(), m_field.height()});
        for (const RigidBar& bar : genesToBars(genome)) {
            plain.addBar(bar);
        }
        const double features = FeaturesMetric(&plain, m_featuresCache.get()).getQuality();
        addUnit({genome, features, m_minTrackingQuality});
        m_seenGenomes.insert(genome);
    }
    const uint32_t threads = m_initializationThreads;
    // The last thread also takes the remainder: 10 slots on 4 threads give a chunk of 2, so the
    // threads get 2, 2, 2 and 4. With fewer slots than threads the chunk is 0 and the last thread
    // does them all.
    const uint64_t chunk = m_populationSize / threads;
    const uint32_t base = seedBase();
    std::vector<std::thread> workers;
    for (uint32_t k = 0; k < threads; ++k) {
        const uint64_t first = k * chunk;
        const uint64_t last = k + 1 == threads ? m_populationSize : (k + 1) * chunk;
        workers.emplace_back([this, k, first, last, base] {
            // Seeded inside the new thread, since the generator reached through threadRandom is
            // that thread's. The product is taken in 64 bits and cut to 32.
            OndrixFramework::threadRandom().seed(static_cast<uint32_t>(static_cast<uint64_t>(k) * base));
            std::unique_ptr<Scratch> scratch;
            for (uint64_t slot = first; slot < last; ++slot) {
                // An exception leaving a thread's function would end the program. Caught here, it
                // costs one slot, and if building the scratch failed, the next slot tries again.
                try {
                    if (!scratch) {
                        scratch = std::make_unique<Scratch>(m_field, m_featuresCache.get());
                    }
                    addRandomIndividual(*scratch);
                } catch (const std::exception& error) {
                    log(std::string("Random individual failed: ") + error.what());
                } catch (...) {
                    log("Random individual failed");
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Cleared only after all threads are joined, so no unit is reported from a population still
    // being filled.
    m_initializing = false;
}

void FeaturesOptimizationParallelWorker::addRandomIndividual(Scratch& scratch) {
    // Chance of changing a gene. Each layout that tracks too badly lowers it, 0.8 to 0.64 to 0.512
    // and so on, which moves the next tries closer to the starting arrangement. Duplicates and
    // colliding bars are tried again at the same rate, with at most 100 tries in all.
    double m = 0.8;
    for (int pass = 0; pass < 10; ++pass) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            // Before every try: a cancel must not wait for a whole slot of measurements.
            if (stopped()) {
                return;
            }
            Genome genome(m_options.size(), 0);
            mutate(genome, m);
            {
                // Held only for the lookup: measuring under the lock would make the threads wait
                // for each other.
                std::lock_guard<std::mutex> lock(m_populationMutex);
                if (m_seenGenomes.count(genome)) {
                    continue;
                }
            }
            if (!placeBars(genome, scratch)) {
                continue;
            }
            const double tracking = trackingQuality(scratch);
            if (m_minTrackingQuality > tracking) {
                m *= 0.8;
                // Ends this pass, so the next one begins with the lowered rate and ten new
                // attempts.
                break;
            }
            const double features = featuresQuality(scratch);
            std::lock_guard<std::mutex> lock(m_populationMutex);
            // Another initialisation thread may have added the same genome meanwhile.
            if (m_seenGenomes.insert(genome).second) {
                addUnit({genome, features, tracking});
                ++m_initializedCount;
                return;
            }
        }
    }
    // A slot given up after all tries still counts as attempted; otherwise the progress would stop
    // short of the end.
    ++m_initializedCount;
}

void FeaturesOptimizationParallelWorker::consumeOutput(std::optional<FeaturesOptimizationUnit> output) {
    // An empty result is a genome whose bars collided or tracked too badly, and it leaves the
    // population as it is.
    if (!output) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_populationMutex);
    addUnit(std::move(*output));
}

std::vector<FeaturesOptimizationParallelWorker::Genome> FeaturesOptimizationParallelWorker::nextInputs() {
    std::vector<Genome> batch;
    {
        std::lock_guard<std::mutex> lock(m_populationMutex);
        if (m_populationHeap.empty()) {
            stop();
            return batch;
        }
        // The fraction is cut off: a population of 25 at a rate of 0.3 gives 7.5 and so 7
        // survivors.
        const uint64_t survivorsCount =
            static_cast<uint64_t>(static_cast<double>(m_populationSize) * m_survivalRate);
        std::vector<FeaturesOptimizationUnit> survivors;
        while (!m_populationHeap.empty() && survivors.size() < survivorsCount) {
            // Copied out best first, because the population is cleared below and its indices lose
            // their meaning.
            survivors.push_back(m_population[pop(m_populationHeap)]);
        }
        m_population.clear();
        m_populationHeap.clear();
        // Starts over with the survivors' genomes, so a layout dropped in an earlier generation
        // may be bred again.
        m_seenGenomes.clear();
        for (const FeaturesOptimizationUnit& survivor : survivors) {
            addUnit(survivor);
            m_seenGenomes.insert(survivor.genes);
        }
        // No survivors are left when the count rounds down to 0. Choosing parents would then take
        // a remainder by zero; instead the batch stays empty and a later call that finds the heap
        // still empty stops the worker.
        if (!survivors.empty()) {
            auto& random = OndrixFramework::threadRandom();
            const uint64_t childrenCount =
                m_populationSize > survivors.size() ? m_populationSize - survivors.size() : 0;
            for (uint64_t child = 0; child < childrenCount; ++child) {
                // Both draws may hit the same parent. The child is then a copy of it unless
                // mutation changes a gene.
                const std::size_t a = static_cast<std::size_t>(random.next()) % survivors.size();
                const std::size_t b = static_cast<std::size_t>(random.next()) % survivors.size();
                Genome genome(m_options.size(), 0);
                for (std::size_t i = 0; i < genome.size(); ++i) {
                    // Each gene comes from one parent or the other by a coin toss, so neighbouring
                    // bars need not share a parent.
                    genome[i] = random.next() % 2 != 0 ? survivors[a].genes[i] : survivors[b].genes[i];
                }
                mutate(genome, m_mutability);
                // Genomes of survivors and of earlier children are dropped without a replacement,
                // so the batch may be smaller than childrenCount.
                if (m_seenGenomes.insert(genome).second) {
                    batch.push_back(std::move(genome));
                }
            }
        }
    }
    if (batch.empty()) {
        // Nothing new to breed: do not spin the control thread (and hold the mutex the GUI's
        // tick needs) re-sorting the same population.
        waitForStop(kEmptyGenerationWait);
    }
    return batch;
}

double FeaturesOptimizationParallelWorker::initializationProgress(int32_t attempted,
                                                                  uint64_t populationSize) {
    // Both counts are turned into floats before dividing, as whole numbers would give 0 until the
    // end: 50 of 200 gives 0.25.
    return static_cast<double>(static_cast<float>(attempted) / static_cast<float>(populationSize));
}

std::optional<FeaturesOptimizationResult> FeaturesOptimizationParallelWorker::bestUnit() const {
    if (m_initializing) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_populationMutex);
    if (m_populationHeap.empty()) {
        return std::nullopt;
    }
    // The heap's front is the best unit, so nothing has to be popped. The reference is valid only
    // under the lock, and the result is built from it before the lock is released.
    const FeaturesOptimizationUnit& unit = m_population[m_populationHeap.front()];
    return FeaturesOptimizationResult{genesToBars(unit.genes), unit.featuresQuality, unit.trackingQuality};
}

FeaturesOptimizationProgress FeaturesOptimizationParallelWorker::progressReport(std::size_t count) const {
    std::lock_guard<std::mutex> lock(m_populationMutex);
    FeaturesOptimizationProgress progress;
    if (m_initializing) {
        progress.initializationProgress = initializationProgress(m_initializedCount.load(), m_populationSize);
        progress.initializing = true;
        return progress;
    }
    // Popping is what yields the units in descending quality, and doing it on a copy keeps the
    // shared heap whole for nextInputs. Fewer than `count` units come back when the population is
    // smaller.
    std::vector<std::size_t> heap = m_populationHeap;
    while (!heap.empty() && progress.bestUnits.size() < count) {
        progress.bestUnits.push_back(m_population[pop(heap)]);
    }
    return progress;
}

} // namespace OndrixService
