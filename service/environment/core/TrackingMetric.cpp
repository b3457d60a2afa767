/*
 * Rates how well a camera's pose can be told from the bars around each cell of a field, in four
 * viewing directions. Cache prepares a 6 x 6 information matrix per direction, bar offset and bar
 * rotation; a cell's matrix is the prior plus those of the bars within reach. The quality is the
 * sum of the bounded log-determinants of all directions, divided by the number of cells. After
 * evaluate has filled the per-cell state, addBar and removeBar adjust only the cells near the bar,
 * so that state must be kept in step with the field.
 */
#include "environment/core/TrackingMetric.h"

#include "environment/core/BarColumnIndex.h"
#include "environment/core/BarGeometry.h"
#include "environment/core/QuarterTurns.h"
#include "environment/core/Quaternion.h"
#include "environment/core/VisibilityKernel.h"
#include "records/VuntEnvironmentRigidScheme.h"

#include <cmath>
#include <stdexcept>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

void addInto(InformationMatrix& target, const InformationMatrix& source, double sign) {
    for (std::size_t i = 0; i < 36; ++i) {
        target[i] += sign * source[i];
    }
}

double cellCount(const IntRect& rect) {
    if (rect.isEmpty()) {
        return 0.0;
    }
    return static_cast<double>(static_cast<uint64_t>(rect.width()) * static_cast<uint64_t>(rect.height()));
}

// Hands every cell's summed information, with the number of bars within reach, to `visit`,
// direction by direction and then row by row:
// evaluate keeps the sums, quality only adds up their log-determinants, in the same order.
template <typename Visit>
void forEachCellInformation(const VuntEnvironmentRigidField& field, const TrackingMetric::Cache& cache,
                            std::vector<RigidBar>& near, Visit&& visit) {
    const BarColumnIndex index(&field);
    const IntRect rect = field.rect();
    for (int d = 0; d < 4; ++d) {
        const auto& prior = cache.priors[static_cast<std::size_t>(d)];
        const auto& table = cache.contributions[static_cast<std::size_t>(d)];
        for (int32_t y = rect.y1; y <= rect.y2; ++y) {
            for (int32_t x = rect.x1; x <= rect.x2; ++x) {
                InformationMatrix sum = prior;
                IntRect window{x - TrackingMetric::kReach, y - TrackingMetric::kReach,
                               x + TrackingMetric::kReach, y + TrackingMetric::kReach};
                near.clear();
                index.appendBarsInRect(window, near);
                for (const RigidBar& bar : near) {
                    addInto(sum, table(bar.x - x, bar.y - y)[static_cast<std::size_t>(barRotation(bar))],
                            1.0);
                }
                visit(d, x, y, sum, near.size());
            }
        }
    }
}

} // namespace

// Natural logarithm with a floor of -200. Zero, negative numbers, NaN and infinity all give -200,
// so each term is finite and can later be subtracted from a running sum; a single NaN would spoil
// that sum for good.
double TrackingMetric::safeLog(double x) {
    if (x < 0) {
        return -200.0;
    }
    const double d = std::log(x);
    if (!std::isfinite(d) || d < -200.0) {
        return -200.0;
    }
    return d;
}

// Cholesky factorisation: a = L * Lt, so the determinant is the square of the product of L's
// diagonal. Only the lower triangle is read, so a has to be symmetric. With 4 along the diagonal
// and 0 elsewhere, the roots are 2, the product 64 and the result 4096.
double TrackingMetric::determinant(const InformationMatrix& a) {
    double l[6][6] = {};
    double product = 1.0;
    for (int k = 0; k < 6; ++k) {
        for (int j = 0; j < k; ++j) {
            double sum = a[static_cast<std::size_t>(k * 6 + j)];
            for (int i = 0; i < j; ++i) {
                sum -= l[k][i] * l[j][i];
            }
            // l[j][j] is at least 1e-15 here, because a smaller pivot has already ended the
            // function.
            l[k][j] = sum / l[j][j];
        }
        double s = a[static_cast<std::size_t>(k * 6 + k)];
        for (int i = 0; i < k; ++i) {
            s -= l[k][i] * l[k][i];
        }
        // Also stops on NaN: too little is seen to factorise.
        if (!(s >= 1e-30)) {
            // Callers need no special case: safeLog turns this 0 into -200 and mapChannel turns it
            // into 0.
            return 0.0;
        }
        l[k][k] = std::sqrt(s);
        product *= l[k][k];
    }
    return product * product;
}

// Measures how strongly the marker's projection reacts to small changes of pose: j holds the
// derivatives of its two coordinates by three translations and three rotations, and the result is
// Jt * J. Its rank is at most 2, so one marker alone leaves the pose open and several have to be
// summed.
InformationMatrix TrackingMetric::markerInformation(double x, double y, const Rotation3& r,
                                                    const VuntSimulationSettings& settings) {
    const double h = settings.cameraHeight;
    const double xi = settings.sphereD;
    const double v[3] = {x, -h, y};
    const double px = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
    const double py = r[3] * v[0] + r[4] * v[1] + r[5] * v[2];
    const double pz = r[6] * v[0] + r[7] * v[1] + r[8] * v[2];
    const double rho = std::sqrt(px * px + py * py + pz * pz);
    // This is the length of the unit direction p / rho after a shift by xi along z; with xi = 0 it
    // is 1 and the projection is the plain unit direction.
    const double m = std::sqrt(1 + 2 * xi * pz / rho + xi * xi);
    const double rho2 = rho * rho, rho3 = rho2 * rho, rho4 = rho2 * rho2, m3 = m * m * m;

    // d(ux, uy) / d(px, py, pz): the unit direction seen from the displaced centre.
    double jp[2][3];
    jp[0][0] = (1 / rho - px * px / rho3) / m + xi * px * px * pz / (m3 * rho4);
    jp[1][0] = -px * py / (rho3 * m) + xi * px * py * pz / (m3 * rho4);
    jp[0][1] = -px * py / (rho3 * m) + xi * px * py * pz / (m3 * rho4);
    jp[1][1] = (1 / rho - py * py / rho3) / m + xi * py * py * pz / (m3 * rho4);
    jp[0][2] = -px * pz / (rho3 * m) - xi * px * (rho2 - pz * pz) / (m3 * rho4);
    jp[1][2] = -py * pz / (rho3 * m) - xi * py * (rho2 - pz * pz) / (m3 * rho4);

    // Columns: translations, then rotations e_k x p.
    const double columns[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -pz, py}, {pz, 0, -px}, {-py, px, 0}};
    double j[2][6];
    for (int c = 0; c < 6; ++c) {
        for (int row = 0; row < 2; ++row) {
            j[row][c] = jp[row][0] * columns[c][0] + jp[row][1] * columns[c][1] + jp[row][2] * columns[c][2];
        }
    }
    InformationMatrix result{};
    for (int a = 0; a < 6; ++a) {
        for (int b = a; b < 6; ++b) {
            const double value = j[0][a] * j[0][b] + j[1][a] * j[1][b];
            result[static_cast<std::size_t>(a * 6 + b)] = value;
            result[static_cast<std::size_t>(b * 6 + a)] = value;
        }
    }
    return result;
}

// Turns the camera about the middle axis by -90 degrees per direction step: direction 1 gives half
// = -45 degrees, so y is about -0.707 and w about 0.707. The inverse is taken because
// markerInformation needs field offsets expressed in the camera's frame.
Rotation3 TrackingMetric::directionRotation(const VuntSimulationSettings& settings, int direction) {
    const QuaternionT<double> q = cameraOrientation(settings).cast<double>();
    const double half = -(direction * 1.5707963267948966) * 0.5;
    const QuaternionT<double> turn{0, std::sin(half), 0, std::cos(half)};
    const QuaternionT<double> inv = (turn * q).inverse();
    const double x = inv.x, y = inv.y, z = inv.z, w = inv.w;
    // The rotation matrix of a unit quaternion.
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
}

// The costly geometry is done here, once per direction, offset and bar rotation, so that
// evaluating a field mostly adds ready matrices. A table entry is the weighted sum over the points
// of one bar.
TrackingMetric::Cache::Cache(const VuntEnvironmentRigidScheme& scheme, const VuntSimulationSettings& s)
    : settings(s) {
    const BarGeometry geometry = makeBarGeometry(scheme.barLength, scheme.barProportion, scheme.barSlope,
                                                 {scheme.barOffset.x, scheme.barOffset.y});
    const float kernelStep = 0.2f;
    const Array2d<float> kernel = makeVisibilityKernelGrid(settings, kernelStep, {50, 50});
    for (int d = 0; d < 4; ++d) {
        InformationMatrix prior{};
        // Indices 3 and 5 are the rotations about the first and third axes, in the column order of
        // markerInformation. The other diagonal entries stay 0, so a cell without bars has
        // determinant 0 and counts as -200.
        prior[3 * 6 + 3] = static_cast<double>(settings.upWeight);
        prior[5 * 6 + 5] = static_cast<double>(settings.upWeight);
        priors[static_cast<std::size_t>(d)] = prior;

        const Rotation3 rotation = directionRotation(settings, d);
        auto& table = contributions[static_cast<std::size_t>(d)];
        table = Array2d<std::array<InformationMatrix, 4>>(IntRect{-kReach, -kReach, kReach, kReach});
        for (int dy = -kReach; dy <= kReach; ++dy) {
            for (int dx = -kReach; dx <= kReach; ++dx) {
                for (int b = 0; b < 4; ++b) {
                    InformationMatrix sum{};
                    for (const Point2f& p : geometry.points[static_cast<std::size_t>(b)]) {
                        const float x = static_cast<float>(dx) * scheme.cellSize + p.x;
                        const float y = static_cast<float>(dy) * scheme.cellSize + p.y;
                        // Kernel cells are kernelStep wide and centred on their index: 1.25 / 0.2
                        // = 6.25 goes to 6. Only the weight uses this rounded position; the
                        // marker's information uses the exact one.
                        const int ix = static_cast<int>(std::round(x / kernelStep));
                        const int iy = static_cast<int>(std::round(y / kernelStep));
                        // One kernel serves all four directions: 4 - d quarter turns amount to
                        // turning back by d, and d = 0 is a full circle.
                        const CellVector o = quarterTurn(4 - d, ix, iy);
                        const double weight = kernel.contains(o.x, o.y) ? kernel(o.x, o.y) : 0.001;
                        addInto(sum, markerInformation(x, y, rotation, settings), weight);
                    }
                    table(dx, dy)[static_cast<std::size_t>(b)] = sum;
                }
            }
        }
    }
}

TrackingMetric::TrackingMetric(const VuntEnvironmentRigidField* field, const Cache* cache)
    : m_field(field), m_cache(cache) {
    evaluate();
}

void TrackingMetric::evaluate() {
    const IntRect rect = m_field->rect();
    if (m_barCounts.rect() != rect || !m_barCounts.owned()) {
        m_barCounts = Array2d<uint16_t>(rect);
    }
    for (int d = 0; d < 4; ++d) {
        // Every element is written below: arrays of the field's size are reused as they are.
        auto& information = m_information[static_cast<std::size_t>(d)];
        auto& determinants = m_determinants[static_cast<std::size_t>(d)];
        if (information.rect() != rect || !information.owned()) {
            information = Array2d<InformationMatrix>(rect);
        }
        if (determinants.rect() != rect || !determinants.owned()) {
            determinants = Array2d<double>(rect);
        }
    }
    std::vector<RigidBar> near;
    forEachCellInformation(
        *m_field, *m_cache, near,
        [this](int d, int32_t x, int32_t y, const InformationMatrix& sum, std::size_t barsNear) {
            m_information[static_cast<std::size_t>(d)](x, y) = sum;
            m_determinants[static_cast<std::size_t>(d)](x, y) = determinant(sum);
            m_barCounts(x, y) = static_cast<uint16_t>(barsNear);
        });
    // The sum is built anew, which clears the rounding error that repeated applyBar calls gather.
    // It adds the terms in the same order as quality does, so the two results can agree to the
    // last digit.
    m_qualitySum = 0;
    for (int d = 0; d < 4; ++d) {
        const auto& determinants = m_determinants[static_cast<std::size_t>(d)];
        for (int32_t y = rect.y1; y <= rect.y2; ++y) {
            for (int32_t x = rect.x1; x <= rect.x2; ++x) {
                m_qualitySum += safeLog(determinants(x, y));
            }
        }
    }
}

// Gives the value of a freshly evaluated metric without storing anything per cell. The previous
// contents of `near` are lost; passing the same vector to many calls saves allocations.
double TrackingMetric::quality(const VuntEnvironmentRigidField& field, const Cache& cache,
                               std::vector<RigidBar>& near) {
    double sum = 0;
    forEachCellInformation(field, cache, near,
                           [&sum](int, int32_t, int32_t, const InformationMatrix& information, std::size_t) {
                               sum += safeLog(determinant(information));
                           });
    const double cells = cellCount(field.rect());
    return cells > 0 ? sum / cells : 0.0;
}

double TrackingMetric::getQuality() const {
    const double cells = cellCount(m_field->rect());
    return cells > 0 ? m_qualitySum / cells : 0.0; // a field without cells: 0 rather than 0 / 0
}

// Previews addBar without changing the metric. Only cells within reach of the bar differ, so their
// old logs leave a copy of the running sum and the new ones enter: one log rising from -200 to 5
// in a field of 100 cells lifts the result by 2.05.
double TrackingMetric::estimateWithBar(const RigidBar& bar) const {
    const IntRect window =
        IntRect{bar.x - kReach, bar.y - kReach, bar.x + kReach, bar.y + kReach}.intersected(m_field->rect());
    const std::size_t rotation = static_cast<std::size_t>(barRotation(bar));
    double q = m_qualitySum;
    for (int d = 0; d < 4; ++d) {
        const auto& information = m_information[static_cast<std::size_t>(d)];
        const auto& determinants = m_determinants[static_cast<std::size_t>(d)];
        const auto& table = m_cache->contributions[static_cast<std::size_t>(d)];
        for (int32_t y = window.y1; y <= window.y2; ++y) {
            for (int32_t x = window.x1; x <= window.x2; ++x) {
                InformationMatrix a = information(x, y);
                addInto(a, table(bar.x - x, bar.y - y)[rotation], 1.0);
                q -= safeLog(determinants(x, y));
                q += safeLog(determinant(a));
            }
        }
    }
    const double cells = cellCount(m_field->rect());
    return cells > 0 ? q / cells : 0.0;
}

void TrackingMetric::applyBar(const RigidBar& bar, double sign) {
    const IntRect window =
        IntRect{bar.x - kReach, bar.y - kReach, bar.x + kReach, bar.y + kReach}.intersected(m_field->rect());
    const std::size_t rotation = static_cast<std::size_t>(barRotation(bar));
    // The counts are updated first because the matrix loop below asks whether any bar is left near
    // a cell.
    for (int32_t y = window.y1; y <= window.y2; ++y) {
        for (int32_t x = window.x1; x <= window.x2; ++x) {
            uint16_t& count = m_barCounts(x, y);
            // A count of 0 stays 0 on removal instead of wrapping to 65535.
            count = sign > 0 ? static_cast<uint16_t>(count + 1)
                             : static_cast<uint16_t>(count > 0 ? count - 1 : 0);
        }
    }
    for (int d = 0; d < 4; ++d) {
        auto& information = m_information[static_cast<std::size_t>(d)];
        auto& determinants = m_determinants[static_cast<std::size_t>(d)];
        const auto& table = m_cache->contributions[static_cast<std::size_t>(d)];
        for (int32_t y = window.y1; y <= window.y2; ++y) {
            for (int32_t x = window.x1; x <= window.x2; ++x) {
                InformationMatrix& a = information(x, y);
                if (m_barCounts(x, y) == 0) {
                    // With no bar left the exact prior is put back, as subtraction could leave a
                    // rounding residue that determinant might take for real information.
                    a = m_cache->priors[static_cast<std::size_t>(d)];
                } else {
                    addInto(a, table(bar.x - x, bar.y - y)[rotation], sign);
                }
                m_qualitySum -= safeLog(determinants(x, y));
                determinants(x, y) = determinant(a);
                m_qualitySum += safeLog(determinants(x, y));
            }
        }
    }
}

// Updates the metric alone: the field's bar list has to be changed separately, or the next
// evaluate drops this bar again.
void TrackingMetric::addBar(const RigidBar& bar) {
    applyBar(bar, 1.0);
}

// Expects a bar counted before, with the same position and rotation, since these select the matrix
// that is subtracted.
void TrackingMetric::removeBar(const RigidBar& bar) {
    applyBar(bar, -1.0);
}

// The sums are kept as they are and only the extent is checked, so the new field has to hold the
// same bars, or evaluate must follow.
void TrackingMetric::setField(const VuntEnvironmentRigidField* field) {
    if (field->rect() != m_field->rect()) {
        throw std::invalid_argument("a tracking metric moves only to a field of the same size");
    }
    m_field = field;
}

// Maps 1e-10 .. 1e2 to 0 .. 1 on a decimal log scale: 0.01 has t = -2 and gives 8 / 12, about
// 0.67. A determinant of 0 has t = -infinity and is clamped to 0.
float TrackingMetric::mapChannel(double determinant) {
    double t = std::log10(determinant);
    if (t > 2) {
        t = 2;
    } else if (t < -10) {
        t = -10;
    }
    return static_cast<float>((t + 10) / 12); // NaN stays NaN
}

// Reads the stored determinants, so bars added or removed since the last evaluate are included;
// direction d fills channel d.
Float4x2dArray TrackingMetric::getVisibilityMap() const {
    const IntRect rect = m_field->rect();
    Float4x2dArray map(rect);
    for (int d = 0; d < 4; ++d) {
        const auto& determinants = m_determinants[static_cast<std::size_t>(d)];
        for (int32_t y = rect.y1; y <= rect.y2; ++y) {
            for (int32_t x = rect.x1; x <= rect.x2; ++x) {
                map(x, y)[d] = mapChannel(determinants(x, y));
            }
        }
    }
    return map;
}

} // namespace OndrixService
