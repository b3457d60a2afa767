/*
 * Measures how well the features of a field are seen from each cell in four looking directions,
 * and keeps that measure current. The cache turns a visibility kernel into lookup tables, from
 * which accumulate sums the features into m_visibility and derives the quality. A metric holds
 * either a registry, rebuilt by evaluate, or a tally, which addBar and removeBar also update so
 * that apply corrects just the cells reached. estimateWithBar makes a similar correction on a
 * copy. Both corrections start from m_squashedSum, which must therefore stay in step with
 * m_visibility.
 */
#include "environment/core/FeaturesMetric.h"

#include "environment/core/BarGeometry.h"
#include "environment/core/QuarterTurns.h"
#include "environment/core/VisibilityKernel.h"
#include "records/VuntEnvironmentRigidScheme.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

// Lowest value a kernel sample may take, so one unseen point of a bar lowers the product without
// making it zero.
constexpr float kFloor = 0.001f;

} // namespace

FeaturesMetric::Cache::Cache(const VuntEnvironmentRigidScheme& scheme, const VuntSimulationSettings& settings)
    : visibility(IntRect{-kReach, -kReach, kReach, kReach}) {
    const BarGeometry geometry = makeBarGeometry(scheme.barLength, scheme.barProportion, scheme.barSlope,
                                                 {scheme.barOffset.x, scheme.barOffset.y});
    const float kernelStep = 0.1f;
    const Array2d<float> kernel = makeVisibilityKernelGrid(settings, kernelStep, {50, 50});
    for (int dy = -kReach; dy <= kReach; ++dy) {
        for (int dx = -kReach; dx <= kReach; ++dx) {
            for (int r = 0; r < 4; ++r) {
                // A bar is seen as well as all its points together: the samples at the points of
                // its rotation, shifted by the cell offset, are multiplied.
                float product = 1.0f;
                for (const Point2f& p : geometry.points[static_cast<std::size_t>(r)]) {
                    float sample = sampleVisibilityKernel(kernel, kernelStep,
                                                          static_cast<float>(dx) * scheme.cellSize + p.x,
                                                          static_cast<float>(dy) * scheme.cellSize + p.y);
                    // Negated because a comparison with NaN is false: `sample <= kFloor` would let
                    // a NaN through into the product and the sums built on it.
                    if (!(sample > kFloor)) {
                        sample = kFloor; // also NaN
                    }
                    product *= sample;
                }
                visibility(dx, dy)[r] = product;
            }
        }
    }
    for (int d = 0; d < 4; ++d) {
        for (int r = 0; r < 4; ++r) {
            auto& table = seen[static_cast<std::size_t>(d * 4 + r)];
            for (int dy = -kReach; dy <= kReach; ++dy) {
                for (int dx = -kReach; dx <= kReach; ++dx) {
                    // Turns the offset back by d quarter turns, so that looking in direction d
                    // becomes looking along +x, the case `visibility` holds. The square of offsets
                    // maps onto itself, so the turned offset stays in range.
                    const CellVector o = quarterTurn(4 - d, dx, dy);
                    // The bar's rotation is turned back as well: d = 3 and r = 1 give (1 - 3 + 4)
                    // & 3 = 2. The table index runs from 0 at offset (-5, -5) to 10 * 11 + 10 =
                    // 120 at (5, 5).
                    table[static_cast<std::size_t>((dy + kReach) * kSide + dx + kReach)] =
                        visibility(o.x, o.y)[(r - d + 4) & 3];
                }
            }
        }
    }
}

// The mode decides which of the two optionals is filled, and later methods test m_tally to tell
// the modes apart.
FeaturesMetric::FeaturesMetric(const VuntEnvironmentRigidField* field, const Cache* cache, Updates updates)
    : m_visibility(field->rect()), m_cache(cache), m_field(field) {
    // Built over the field here: evaluating needs no second sweep.
    if (updates == Updates::BarByBar) {
        m_tally.emplace(*field);
    } else {
        m_registry.emplace(field);
    }
    accumulate();
}

float FeaturesMetric::squash(float value) {
    // Steep near zero and flat further up: 0 gives 0, 0.2 gives atan(1) / (pi / 2) = 0.5, and
    // large sums approach 1. A cell's first visible features thus count more than further ones.
    return std::atan(5.0f * value) / 1.5707964f;
}

double FeaturesMetric::qualityOf(const Float4x2dArray& map) {
    const IntRect rect = map.rect();
    if (rect.isEmpty()) {
        return 0.0; // a field without cells has nothing to see, rather than 0 / 0
    }
    // Divides by the cells, not by cells times channels, so four channels near 1 give a quality
    // near 4. The sides are widened before multiplying to keep a large field from overflowing 32
    // bits.
    return squashedSum(map, Reach{rect, Array2d<uint8_t>(rect, 1)}) /
           static_cast<double>(static_cast<uint64_t>(rect.width()) * static_cast<uint64_t>(rect.height()));
}

// The map must cover reach.bounds but need not cover the whole field; estimateWithBar passes one
// of just that size.
double FeaturesMetric::squashedSum(const Float4x2dArray& map, const Reach& reach) {
    double sum = 0;
    for (int32_t y = reach.bounds.y1; y <= reach.bounds.y2; ++y) {
        for (int32_t x = reach.bounds.x1; x <= reach.bounds.x2; ++x) {
            if (reach.inside(x, y) != 0) {
                const Float4& cell = map(x, y);
                for (int d = 0; d < 4; ++d) {
                    sum += static_cast<double>(squash(cell[d]));
                }
            }
        }
    }
    return sum;
}

double FeaturesMetric::meanOver(double sum) const {
    const IntRect rect = m_visibility.rect();
    if (rect.isEmpty()) {
        return 0.0; // as qualityOf
    }
    return sum /
           static_cast<double>(static_cast<uint64_t>(rect.width()) * static_cast<uint64_t>(rect.height()));
}

// A feature counts for a tracker only where all its bars are within kReach, so the bars' squares
// are intersected. Bars in columns 10 and 13 allow 5..15 and 8..18, which leaves 8..15, clipped to
// the field.
IntRect FeaturesMetric::windowOf(const std::vector<RigidBar>& feature) const {
    IntRect window = m_field->rect();
    for (const RigidBar& bar : feature) {
        window = window.intersected({bar.x - kReach, bar.y - kReach, bar.x + kReach, bar.y + kReach});
    }
    return window;
}

FeaturesMetric::Reach FeaturesMetric::reachOf(const FeatureSet& a, const FeatureSet& b) const {
    std::vector<IntRect> windows;
    windows.reserve(a.size() + b.size());
    for (const FeatureSet* set : {&a, &b}) {
        for (const auto& feature : *set) {
            const IntRect window = windowOf(feature);
            if (!window.isEmpty()) {
                windows.push_back(window);
            }
        }
    }
    if (windows.empty()) {
        return Reach{IntRect{}, Array2d<uint8_t>()};
    }
    IntRect bounds;
    for (const IntRect& window : windows) {
        bounds = bounds.united(window);
    }
    // The bounding rectangle of two distant windows also holds cells in neither. The mask leaves
    // those out of the sums, and a cell in several windows is still marked, and summed, once.
    Reach reach{bounds, Array2d<uint8_t>(bounds, 0)};
    for (const IntRect& window : windows) {
        for (int32_t y = window.y1; y <= window.y2; ++y) {
            for (int32_t x = window.x1; x <= window.x2; ++x) {
                reach.inside(x, y) = 1;
            }
        }
    }
    return reach;
}

// The target must cover the feature's window. For each cell and direction the feature adds the
// product of its bars' visibilities, so one poorly seen bar weakens the whole feature.
void FeaturesMetric::addFeatureVisibility(const std::vector<RigidBar>& feature, Float4x2dArray& target,
                                          bool negate) const {
    const IntRect window = windowOf(feature);
    const int side = Cache::kSide;
    for (int32_t y = window.y1; y <= window.y2; ++y) {
        for (int32_t x = window.x1; x <= window.x2; ++x) {
            Float4& cell = target(x, y);
            for (int d = 0; d < 4; ++d) {
                float p = 1.0f;
                for (const RigidBar& bar : feature) {
                    const auto& table = m_cache->seen[static_cast<std::size_t>(d * 4 + barRotation(bar))];
                    // windowOf keeps both offsets within -5..5, which is what keeps this index
                    // inside the table.
                    p *= table[static_cast<std::size_t>((bar.y - y + kReach) * side + (bar.x - x + kReach))];
                }
                cell[d] += negate ? -p : p;
            }
        }
    }
}

void FeaturesMetric::countReach(const std::vector<RigidBar>& feature, int change) {
    const IntRect window = windowOf(feature);
    for (int32_t y = window.y1; y <= window.y2; ++y) {
        for (int32_t x = window.x1; x <= window.x2; ++x) {
            // A change of -1 becomes the largest uint32_t, and unsigned addition wraps: 3 +
            // 4294967295 gives 2.
            m_reachingFeatures(x, y) += static_cast<uint32_t>(change);
        }
    }
}

// Takes everything again from the registry or tally as it stands, so that one must be up to date
// with the field first.
void FeaturesMetric::accumulate() {
    m_visibility.fill(Float4{});
    m_features = m_tally ? m_tally->validFeatures() : m_registry->validFeatures();
    if (m_tally) {
        m_reachingFeatures = Array2d<uint32_t>(m_visibility.rect(), 0);
    }
    for (const auto& feature : m_features) {
        addFeatureVisibility(feature, m_visibility, false);
        if (m_tally) {
            countReach(feature, 1);
        }
    }
    const IntRect rect = m_visibility.rect();
    m_squashedSum = rect.isEmpty() ? 0.0 : squashedSum(m_visibility, Reach{rect, Array2d<uint8_t>(rect, 1)});
    m_quality = meanOver(m_squashedSum);
    m_changedArea = rect;
}

IntRect FeaturesMetric::takeChangedArea() {
    // Hands the area over and empties it in one step, so a second call without a change in between
    // returns an empty rectangle.
    return std::exchange(m_changedArea, IntRect{});
}

// Rebuilds from the bars now in the field. With a tally this also replaces sums that were
// corrected bar by bar with freshly taken ones.
void FeaturesMetric::evaluate() {
    if (m_tally) {
        m_tally.emplace(*m_field);
    } else {
        m_registry.emplace(m_field);
    }
    accumulate();
}

void FeaturesMetric::findChanges(const RigidBar& bar, FeatureSet& added, FeatureSet& removed) const {
    if (m_tally) {
        m_tally->findChangesWithBar(bar, added, removed);
    } else {
        m_registry->findChangesWithBar(bar, added, removed);
    }
}

double FeaturesMetric::estimateWithBar(const RigidBar& bar) const {
    FeatureSet added, removed;
    findChanges(bar, added, removed);
    // Only the cells the changed features reach change: the sum is corrected there instead of
    // taken again over the whole field.
    const Reach reach = reachOf(added, removed);
    // No feature appears or disappears where a cell could see it, so the quality stays as it is.
    if (reach.bounds.isEmpty()) {
        return m_quality;
    }
    // Works on a copy of the unsquashed values. Squashing is not linear, so a feature's share
    // cannot be added to the quality directly: the cells have to be changed first and squashed
    // again.
    Float4x2dArray map(reach.bounds);
    for (int32_t y = reach.bounds.y1; y <= reach.bounds.y2; ++y) {
        for (int32_t x = reach.bounds.x1; x <= reach.bounds.x2; ++x) {
            map(x, y) = m_visibility(x, y);
        }
    }
    for (const auto& feature : added) {
        addFeatureVisibility(feature, map, false);
    }
    for (const auto& feature : removed) {
        addFeatureVisibility(feature, map, true);
    }
    // Swaps the old share of the reached cells for the new one: a total of 50 with a share of 8
    // that becomes 9 gives 51.
    return meanOver(m_squashedSum + squashedSum(map, reach) - squashedSum(m_visibility, reach));
}

FeatureTally& FeaturesMetric::tally() {
    if (!m_tally) {
        throw std::logic_error("this features metric follows its field only through evaluate");
    }
    return *m_tally;
}

void FeaturesMetric::addBar(const RigidBar& bar) {
    FeatureSet gained, lost;
    // The tally checks the cell before it changes anything and throws on a bad one, in which case
    // apply is not reached and the visibility and quality stay as they were.
    tally().addBar(bar, gained, lost);
    apply(gained, lost);
}

void FeaturesMetric::removeBar(const RigidBar& bar) {
    FeatureSet gained, lost;
    tally().removeBar(bar, gained, lost);
    apply(gained, lost);
}

void FeaturesMetric::setField(const VuntEnvironmentRigidField* field) {
    // Called for its check alone: it throws when the metric was not made for BarByBar.
    tally();
    if (field->rect() != m_visibility.rect()) {
        throw std::invalid_argument("a features metric moves only to a field of the same size");
    }
    // Nothing is recomputed here. The new field's bars are first read by evaluate; until then the
    // tally decides what is measured.
    m_field = field;
}

void FeaturesMetric::apply(const FeatureSet& gained, const FeatureSet& lost) {
    const Reach reach = reachOf(gained, lost);
    // Must be taken before the loops below change m_visibility, since it is the share to be
    // replaced in m_squashedSum.
    const double before = reach.bounds.isEmpty() ? 0.0 : squashedSum(m_visibility, reach);
    for (const auto& feature : lost) {
        addFeatureVisibility(feature, m_visibility, true);
        countReach(feature, -1);
        m_features.erase(feature);
    }
    for (const auto& feature : gained) {
        addFeatureVisibility(feature, m_visibility, false);
        countReach(feature, 1);
        m_features.insert(feature);
    }
    if (!reach.bounds.isEmpty()) {
        for (int32_t y = reach.bounds.y1; y <= reach.bounds.y2; ++y) {
            for (int32_t x = reach.bounds.x1; x <= reach.bounds.x2; ++x) {
                // Cleared before the new share is summed below, so the exact zeros enter
                // m_squashedSum too.
                if (m_reachingFeatures(x, y) == 0) {
                    m_visibility(x, y) = Float4{};
                }
            }
        }
        m_squashedSum += squashedSum(m_visibility, reach) - before;
        // United rather than assigned, so several bars changed between two calls of
        // takeChangedArea are all covered.
        m_changedArea = m_changedArea.united(reach.bounds);
    }
    m_quality = meanOver(m_squashedSum);
}

// Returns squashed channels in 0..1, unlike visibility(), which gives the raw sums.
Float4x2dArray FeaturesMetric::getVisibilityMap() const {
    Float4x2dArray map(m_visibility.rect());
    const IntRect rect = m_visibility.rect();
    for (int32_t y = rect.y1; y <= rect.y2; ++y) {
        for (int32_t x = rect.x1; x <= rect.x2; ++x) {
            for (int d = 0; d < 4; ++d) {
                map(x, y)[d] = squash(m_visibility(x, y)[d]);
            }
        }
    }
    return map;
}

std::vector<std::vector<RigidBar>> FeaturesMetric::getFeatures() const {
    return {m_features.begin(), m_features.end()};
}

} // namespace OndrixService
