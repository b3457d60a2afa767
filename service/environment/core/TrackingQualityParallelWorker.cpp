/*
 * Searches for a good layout by running many random attempts in parallel. makeTask gives a thread
 * the function that calls runAttempt, which copies the base field, fills it through
 * placeRandomBars and runs Optimizer passes until one moves nothing. Each whole pass that beats
 * the shared best is published at once, so takeBest can show progress in the middle of an attempt,
 * while consumeOutput counts finished attempts and stops the run. The best and the per-thread
 * progress have separate mutexes; where both are held, the best's is taken first.
 */
#include "environment/core/TrackingQualityParallelWorker.h"

#include "Parallel/ThreadRandom.h"
#include "environment/core/BarColumnIndex.h"

#include <algorithm>
#include <limits>

using namespace Ondrix::Records;

namespace OndrixService {

namespace TrackingQualityOptimization {

Result emptyResult() {
    Result result;
    // lowest() is the most negative double; min() would be the smallest positive one and would
    // beat the negative qualities that log-determinants can give.
    result.quality = std::numeric_limits<double>::lowest();
    return result;
}

// The metric is built on m_field, not on the parameter, which has been moved from by then. This
// relies on m_field, the cache and the metric being declared in that order in the class.
Optimizer::Optimizer(RigidEditorField field, std::shared_ptr<const TrackingMetric::Cache> trackingCache)
    : m_field(std::move(field)), m_trackingCache(std::move(trackingCache)),
      m_metric(&m_field, m_trackingCache.get()), m_startQuality(m_metric.getQuality()) {}

bool Optimizer::visit(const RigidBar& bar, const std::atomic<bool>& stop,
                      const std::function<void(const ProgressReport&)>& report) {
    const std::vector<RigidBar> moves = m_field.getBarMoves(bar, 2);
    // Measured with the bar still in place, so a gain compares a move with leaving the bar alone:
    // from -3.0, an estimate of -2.8 is a gain of 0.2. Only a gain above 0 replaces the bar, so a
    // tie moves nothing and passes do not go on trading equal places.
    const double q0 = m_metric.getQuality();
    m_field.removeBar(bar);
    m_metric.removeBar(bar);
    RigidBar chosen = bar;
    double chosenGain = 0;
    for (const RigidBar& move : moves) {
        // A stopped visit keeps the best move weighed so far: the bar always goes back.
        if (stop) {
            break;
        }
        // The reversed bar is offered whether or not it fits, and under an unknown scheme it may
        // lie outside the field: only acceptable moves are weighed.
        if (!m_field.isBarAcceptable(move)) {
            continue;
        }
        const double gain = m_metric.estimateWithBar(move) - q0;
        if (gain > chosenGain) {
            chosenGain = gain;
            chosen = move;
        }
    }
    m_field.addBar(chosen);
    m_metric.addBar(chosen);
    report({m_startQuality, q0 + chosenGain});
    return chosen.x != bar.x || chosen.y != bar.y || barRotation(chosen) != barRotation(bar);
}

bool Optimizer::runPass(const std::atomic<bool>& stop,
                        const std::function<void(const ProgressReport&)>& report) {
    // A copy, because each visit removes and adds a bar and so changes the field's own list. An
    // entry stays valid until its turn, since only its own visit moves that bar.
    std::vector<RigidBar> order = m_field.bars();
    bool moved = false;
    auto& random = OndrixFramework::threadRandom();
    // Shuffles while visiting: j is always below i, so later swaps leave visited entries alone.
    // With four bars i runs 3, 2, 1; index 0 is visited after the loop, as % 0 is undefined.
    for (std::size_t i = order.empty() ? 0 : order.size() - 1; i >= 1; --i) {
        if (stop) {
            break;
        }
        const std::size_t j = static_cast<std::size_t>(random.next()) % i;
        std::swap(order[i], order[j]);
        // visit stands first so that || cannot skip it once a bar has moved.
        moved = visit(order[i], stop, report) || moved;
    }
    if (!order.empty() && !stop) {
        moved = visit(order[0], stop, report) || moved;
    }
    // A stopped pass is not offered: what a stopped run delivers is never used.
    if (stop) {
        return m_converged;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_best = Result{m_field.bars(), m_metric.getQuality(), m_metric.getVisibilityMap()};
    if (!moved) {
        m_converged = true;
    }
    return m_converged;
}

std::optional<Result> Optimizer::bestSnapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_best;
}

} // namespace TrackingQualityOptimization

using namespace TrackingQualityOptimization;

TrackingQualityParallelWorker::TrackingQualityParallelWorker(
    std::shared_ptr<const TrackingMetric::Cache> trackingCache,
    std::shared_ptr<const RigidEditorField::Cache> editorCache, FieldSize size,
    std::vector<RigidBar> lockedBars, int32_t requestedBarsCount, int32_t iterationsCount,
    OndrixFramework::ParallelWorkerOptions options)
    : ParallelWorker(std::move(options)), m_requestedBarsCount(requestedBarsCount),
      m_iterationsCount(iterationsCount), m_baseField(size, std::move(editorCache)),
      m_trackingCache(std::move(trackingCache)), m_threadProgress(threadsCount()) {
    for (const RigidBar& bar : lockedBars) {
        m_baseField.addBar(bar);
    }
}

// Asks for as many attempts as the stall count leaves: with 10 iterations and a count of 4 it
// returns six copies of the bar count, and from a count of 10 an empty list.
std::vector<int> TrackingQualityParallelWorker::nextInputs() {
    std::lock_guard<std::mutex> lock(m_bestMutex);
    const int32_t count = m_iterationsCount - m_stallCount;
    return count < 1 ? std::vector<int>{}
                     : std::vector<int>(static_cast<std::size_t>(count), m_requestedBarsCount);
}

void TrackingQualityParallelWorker::consumeOutput(Result output) {
    std::lock_guard<std::mutex> bestLock(m_bestMutex);
    // runAttempt publishes its passes itself, so an attempt's output usually does no better than
    // tie with the best and counts towards the limit; only a strictly better one resets the count.
    if (!m_best || output.quality > m_best->quality) {
        m_best = std::move(output);
        m_bestTaken.exchange(0);
        m_stallCount = 0;
    } else {
        ++m_stallCount;
    }
    std::lock_guard<std::mutex> progressLock(m_progressMutex);
    m_reportedStallCount = static_cast<uint64_t>(m_stallCount);
    if (m_stallCount >= m_iterationsCount) {
        stop();
    }
}

std::function<TrackingQualityParallelWorker::Result(int)>
TrackingQualityParallelWorker::makeTask(unsigned threadIndex) {
    return [this, threadIndex](int barsCount) { return runAttempt(barsCount, threadIndex); };
}

TrackingQualityParallelWorker::Result TrackingQualityParallelWorker::runAttempt(int barsCount,
                                                                                unsigned threadIndex) {
    try {
        RigidEditorField field = m_baseField;
        placeRandomBars(barsCount, field, &stopFlag());
        // Measuring the whole field is long: a stop that came meanwhile ends the attempt here.
        if (stopFlag()) {
            return emptyResult();
        }
        Optimizer optimizer(std::move(field), m_trackingCache);
        const auto report = [this, threadIndex](const ProgressReport& progress) {
            reportProgress(threadIndex, progress);
        };
        bool converged = false;
        while (!converged && !stopFlag()) {
            converged = optimizer.runPass(stopFlag(), report);
            // A stop discards this attempt's result, but what its earlier passes published stays
            // in m_best.
            if (stopFlag()) {
                return emptyResult();
            }
            std::lock_guard<std::mutex> lock(m_bestMutex);
            std::optional<Result> snapshot = optimizer.bestSnapshot();
            if (!m_best || (snapshot && snapshot->quality > m_best->quality)) {
                m_best = std::move(snapshot);
                m_bestTaken.exchange(0);
            }
        }
        std::optional<Result> best = optimizer.bestSnapshot();
        return best ? std::move(*best) : emptyResult();
    } catch (const std::exception& error) {
        log(std::string("Tracking optimisation attempt failed: ") + error.what());
    } catch (...) {
        log("Tracking optimisation attempt failed");
    }
    return emptyResult();
}

std::optional<TrackingQualityParallelWorker::Result> TrackingQualityParallelWorker::takeBest(bool onlyIfNew) {
    // The flag is touched only when onlyIfNew is set, so a plain call does not use up a new best.
    // Publishing a best clears it again, also after a call that came before there was any.
    if (onlyIfNew && m_bestTaken.fetch_or(1) == 1) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_bestMutex);
    return m_best;
}

std::pair<std::vector<TrackingQualityParallelWorker::ProgressReport>, uint64_t>
TrackingQualityParallelWorker::progressSnapshot() const {
    std::lock_guard<std::mutex> lock(m_progressMutex);
    return {m_threadProgress, m_reportedStallCount};
}

void TrackingQualityParallelWorker::reportProgress(unsigned threadIndex, const ProgressReport& report) {
    std::lock_guard<std::mutex> lock(m_progressMutex);
    if (threadIndex < m_threadProgress.size()) {
        m_threadProgress[threadIndex] = report;
    }
}

void TrackingQualityParallelWorker::placeRandomBars(int32_t n, RigidEditorField& field,
                                                    const std::atomic<bool>* stop) {
    auto& random = OndrixFramework::threadRandom();
    struct Candidate {
        CellVector cell;
        uint8_t mask;
        float cumulative;
    };
    std::vector<Candidate> candidates;
    std::vector<RigidBar> near;
    // Bars already on the field count towards n: with 12 locked bars and n = 40, 28 are added.
    while (static_cast<int64_t>(field.bars().size()) < n && !(stop && *stop)) {
        candidates.clear();
        const Array2d<uint8_t> free = field.getFreeRotationsMap();
        const IntRect rect = field.rect();
        for (int32_t y = rect.y1; y <= rect.y2; ++y) {
            for (int32_t x = rect.x1; x <= rect.x2; ++x) {
                if (free(x, y) != 0) {
                    candidates.push_back({{x, y}, free(x, y), 0.0f});
                }
            }
        }
        if (candidates.empty()) {
            return;
        }
        // Weighted towards cells far from other bars: the cube of the squared distance to the
        // nearest bar within 4 cells, 10000 without one.
        const BarColumnIndex index(&field);
        float cumulative = 0;
        for (Candidate& c : candidates) {
            float weight = 10000.0f;
            IntRect window{c.cell.x - 4, c.cell.y - 4, c.cell.x + 4, c.cell.y + 4};
            near.clear();
            index.appendBarsInRect(window, near);
            for (const RigidBar& b : near) {
                // A bar 2 cells across and 1 down gives s = 5 and a weight of 125. From s = 22 the
                // cube exceeds 10000 and the cap holds, so a bar in the window's corner (s = 32)
                // counts like none.
                const int32_t s = (b.x - c.cell.x) * (b.x - c.cell.x) + (b.y - c.cell.y) * (b.y - c.cell.y);
                weight = std::min(weight, static_cast<float>(s * s * s));
            }
            cumulative += weight;
            c.cumulative = cumulative;
        }
        const float t = (static_cast<float>(random.next()) / 32767.0f) * candidates.back().cumulative;
        // Picks the first candidate whose running sum reaches t: weights 125, 10000 and 8 give
        // sums 125, 10125 and 10133, so t = 5000 picks the second. A t beyond the last sum falls
        // back to the last candidate.
        const auto chosen =
            std::lower_bound(candidates.begin(), candidates.end(), t,
                             [](const Candidate& c, float value) { return c.cumulative < value; });
        const Candidate& c = chosen == candidates.end() ? candidates.back() : *chosen;
        const int r0 = random.next() & 3;
        // Tries the rotations in a circle from a random one until the mask allows it: with mask
        // 1010 in binary and r0 = 2, rotation 2 is refused and 3 is placed.
        for (int k = 0; k < 4; ++k) {
            const int r = (r0 + k) & 3;
            if (c.mask & (1 << r)) {
                field.addBar({c.cell.x, c.cell.y, barProperties(r, 0)});
                break;
            }
        }
    }
}

} // namespace OndrixService
