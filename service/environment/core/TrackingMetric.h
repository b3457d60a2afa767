#pragma once

#include "environment/core/Array2d.h"
#include "environment/core/Float4x2dArray.h"
#include "environment/core/VuntEnvironmentRigidAbstractMetric.h"
#include "environment/core/VuntEnvironmentRigidField.h"
#include "environment/core/VuntSimulationSettings.h"

#include <array>
#include <vector>

namespace Ondrix::Records {
struct VuntEnvironmentRigidScheme;
} // namespace Ondrix::Records

namespace OndrixService {

// 6 x 6, row-major: translations along the camera's x, y, z, then small rotations about them.
using InformationMatrix = std::array<double, 36>;
// A 3 x 3 rotation, row-major.
using Rotation3 = std::array<double, 9>;

// How well a tracker on each cell, looking in each direction, determines its pose from the
// markers it sees: the log-determinant of the summed marker information plus a prior on its
// tilt, averaged over the cells.
class TrackingMetric : public VuntEnvironmentRigidAbstractMetric {
public:
    static constexpr int kReach = 7; // cells within which a bar informs a tracker

    // What one bar gives a tracker, per looking direction, offset and bar rotation; built once
    // per scheme and settings and shared read-only by any number of metrics and threads.
    struct Cache {
        Cache(const Ondrix::Records::VuntEnvironmentRigidScheme& scheme,
              const VuntSimulationSettings& settings);

        std::array<InformationMatrix, 4> priors{};
        // Over (-7, -7, 7, 7): element (dx, dy) holds one matrix per bar rotation.
        std::array<Array2d<std::array<InformationMatrix, 4>>, 4> contributions;
        VuntSimulationSettings settings;
    };

    // Both must outlive the metric; the field changes only through addBar and removeBar below
    // (or is re-evaluated).
    TrackingMetric(const VuntEnvironmentRigidField* field, const Cache* cache);
    TrackingMetric(const TrackingMetric&) = default;
    TrackingMetric(TrackingMetric&&) = default;
    TrackingMetric& operator=(const TrackingMetric&) = default;
    TrackingMetric& operator=(TrackingMetric&&) = default;
    ~TrackingMetric() = default;

    void evaluate() override;
    double getQuality() const override;
    // What getQuality of a metric over the field answers, computed without keeping any per-cell
    // state: the optimisers measure many arrangements this way. `near` is scratch room that a
    // caller may keep from one call to the next.
    static double quality(const VuntEnvironmentRigidField& field, const Cache& cache,
                          std::vector<Ondrix::Records::RigidBar>& near);
    double estimateWithBar(const Ondrix::Records::RigidBar& bar) const override;
    // Per channel (log10 of the determinant + 10) / 12, clamped: 0 at 1e-10 or less, 1 at 100.
    Float4x2dArray getVisibilityMap() const override;

    // Keep the metric in step with a bar the caller has just added to the field or is about to
    // remove from it; the field itself is not touched.
    void addBar(const Ondrix::Records::RigidBar& bar);
    void removeBar(const Ondrix::Records::RigidBar& bar);
    // The metric now measures `field`, which has the same rectangle and is brought to the bars
    // the metric holds through addBar and removeBar (or evaluate).
    void setField(const VuntEnvironmentRigidField* field);

    double qualitySum() const { return m_qualitySum; }
    const Array2d<double>& determinants(int direction) const { return m_determinants[direction]; }
    const Array2d<InformationMatrix>& information(int direction) const { return m_information[direction]; }

    // A visibility map channel: (log10 of the determinant + 10) / 12, clamped into 0..1.
    static float mapChannel(double determinant);
    // Natural logarithm with the floor -200 (also for 0, negatives, NaN).
    static double safeLog(double x);
    // By Cholesky factorisation; 0 when a pivot falls below 1e-30 (too little is seen).
    static double determinant(const InformationMatrix& matrix);
    // J^T J of the image of a marker at (x, y) metres from the tracker's foot point under small
    // pose changes, for a camera whose world-to-camera rotation is `rotation`.
    static InformationMatrix markerInformation(double x, double y, const Rotation3& rotation,
                                               const VuntSimulationSettings& settings);
    // The world-to-camera rotation of the camera looking in direction d.
    static Rotation3 directionRotation(const VuntSimulationSettings& settings, int direction);

private:
    void applyBar(const Ondrix::Records::RigidBar& bar, double sign);

    const VuntEnvironmentRigidField* m_field;
    std::array<Array2d<InformationMatrix>, 4> m_information;
    std::array<Array2d<double>, 4> m_determinants;
    // Per cell, the bars within reach: a cell that none reaches any more holds the prior alone
    // again, exactly, rather than what is left after adding and taking away the same numbers.
    Array2d<uint16_t> m_barCounts;
    const Cache* m_cache;
    double m_qualitySum = 0;
};

} // namespace OndrixService
