#include "environment/core/FeaturesMetric.h"

#include "environment/core/BarGeometry.h"
#include "environment/core/QuarterTurns.h"
#include "environment/core/VisibilityKernel.h"
#include "records/VuntEnvironmentRigidScheme.h"

#include <algorithm>
#include <cmath>

namespace {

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
                float product = 1.0f;
                for (const Point2f& p : geometry.points[static_cast<std::size_t>(r)]) {
                    float sample = sampleVisibilityKernel(kernel, kernelStep,
                                                          static_cast<float>(dx) * scheme.cellSize + p.x,
                                                          static_cast<float>(dy) * scheme.cellSize + p.y);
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
                    const CellVector o = quarterTurn(4 - d, dx, dy);
                    table[static_cast<std::size_t>((dy + kReach) * kSide + dx + kReach)] =
                        visibility(o.x, o.y)[(r - d + 4) & 3];
                }
            }
        }
    }
}

FeaturesMetric::FeaturesMetric(const VuntEnvironmentRigidField* field, const Cache* cache)
    : m_visibility(field->rect()), m_cache(cache), m_field(field), m_registry(field) {
    // The registry was just built over the field: evaluating needs no second sweep.
    accumulate();
}

float FeaturesMetric::squash(float value) {
    return std::atan(5.0f * value) / 1.5707964f;
}

double FeaturesMetric::qualityOf(const Float4x2dArray& map) {
    const IntRect rect = map.rect();
    if (rect.isEmpty()) {
        return 0.0; // a field without cells has nothing to see, rather than 0 / 0
    }
    double sum = 0;
    for (int32_t y = rect.y1; y <= rect.y2; ++y) {
        for (int32_t x = rect.x1; x <= rect.x2; ++x) {
            const Float4& cell = map(x, y);
            for (int d = 0; d < 4; ++d) {
                sum += static_cast<double>(squash(cell[d]));
            }
        }
    }
    return sum /
           static_cast<double>(static_cast<uint64_t>(rect.width()) * static_cast<uint64_t>(rect.height()));
}

void FeaturesMetric::addFeatureVisibility(const std::vector<RigidBar>& feature, Float4x2dArray& target,
                                          bool negate) const {
    IntRect window = m_field->rect();
    for (const RigidBar& bar : feature) {
        window = window.intersected({bar.x - kReach, bar.y - kReach, bar.x + kReach, bar.y + kReach});
    }
    const int side = Cache::kSide;
    for (int32_t y = window.y1; y <= window.y2; ++y) {
        for (int32_t x = window.x1; x <= window.x2; ++x) {
            Float4& cell = target(x, y);
            for (int d = 0; d < 4; ++d) {
                float p = 1.0f;
                for (const RigidBar& bar : feature) {
                    const auto& table = m_cache->seen[static_cast<std::size_t>(d * 4 + barRotation(bar))];
                    p *= table[static_cast<std::size_t>((bar.y - y + kReach) * side + (bar.x - x + kReach))];
                }
                cell[d] += negate ? -p : p;
            }
        }
    }
}

void FeaturesMetric::accumulate() {
    m_visibility.fill(Float4{});
    m_features = m_registry.validFeatures();
    for (const auto& feature : m_features) {
        addFeatureVisibility(feature, m_visibility, false);
    }
    m_quality = qualityOf(m_visibility);
}

void FeaturesMetric::evaluate() {
    m_registry = FeatureRegistry(m_field);
    accumulate();
}

double FeaturesMetric::estimateWithBar(const RigidBar& bar) const {
    FeatureSet added, removed;
    m_registry.findChangesWithBar(bar, added, removed);
    Float4x2dArray map = m_visibility;
    for (const auto& feature : added) {
        addFeatureVisibility(feature, map, false);
    }
    for (const auto& feature : removed) {
        addFeatureVisibility(feature, map, true);
    }
    return qualityOf(map);
}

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
