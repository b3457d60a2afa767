/*
 * Keeps a per-cell occupancy beside the base class's bars, so that testing a placement is one
 * lookup instead of a comparison of footprints. The cache turns the scheme's footprint and border
 * profile into four orientations once. Adding or removing a bar then stamps the matching
 * orientation onto the cells around it, under a write lock and together with the base class's own
 * change. The two records must stay in step, because the queries read the occupancy first and then
 * ask the base class for the bar at the cell they found.
 */
#include "environment/core/RigidEditorField.h"

#include "records/VuntEnvironmentRigidScheme.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

// Rotation mask to the four counter increments: adding one entry updates a cell's four
// counters in one 32-bit addition. Counters never carry into each other: no footprint count
// reaches 255 and none goes below 0.
constexpr std::array<std::array<uint8_t, 4>, 16> makeIncrements() {
    std::array<std::array<uint8_t, 4>, 16> table{};
    for (int mask = 0; mask < 16; ++mask) {
        for (int k = 0; k < 4; ++k) {
            // Bit k becomes a 1 in byte k: mask 5 gives {1, 0, 1, 0}.
            table[static_cast<std::size_t>(mask)][static_cast<std::size_t>(k)] =
                static_cast<uint8_t>((mask >> k) & 1);
        }
    }
    return table;
}
constexpr auto kIncrements = makeIncrements();

// Masks off the high bits, so callers may pass a whole stamp value with its body and end flags.
// The copies through memcpy avoid aliasing and alignment trouble, and byte order does not matter
// because both operands are loaded the same way. A subtraction must undo an earlier addition of
// the same mask, or a counter would borrow from its neighbour.
void applyMask(std::array<uint8_t, 4>& counters, uint8_t mask, bool add) {
    uint32_t packed;
    uint32_t increment;
    std::memcpy(&packed, counters.data(), 4);
    std::memcpy(&increment, kIncrements[mask & 15].data(), 4);
    packed = add ? packed + increment : packed - increment;
    std::memcpy(counters.data(), &packed, 4);
}

// A quarter turn counter-clockwise: cell (x, y) goes to (-y, x) and the refused rotations turn
// with it.
uint8_t turnValue(uint8_t v) {
    // The low four bits rotate left by one within their nibble and the high flags stay: 0x19
    // becomes 0x13, rotations 0 and 3 turning into 1 and 0.
    return static_cast<uint8_t>((v & 0xf0) | (((v & 15) << 1) & 15) | ((v & 15) >> 3));
}

Array2d<uint8_t> turn(const Array2d<uint8_t>& source) {
    const IntRect r = source.rect();
    if (r.isEmpty()) {
        return Array2d<uint8_t>();
    }
    // The corners swap roles under the turn: a column from (0, 0) to (0, 2) becomes the row from
    // (-2, 0) to (0, 0).
    Array2d<uint8_t> result(IntRect{-r.y2, r.x1, -r.y1, r.x2});
    for (int32_t y = r.y1; y <= r.y2; ++y) {
        for (int32_t x = r.x1; x <= r.x2; ++x) {
            result(-y, x) = turnValue(source(x, y));
        }
    }
    return result;
}

// The unit step along each rotation, in the same counter-clockwise order as the stamps.
const CellVector kDirections[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

} // namespace

// Only rotation 0 is read from the scheme; the other three are derived from it. Stamp values and
// offset lists are turned by the same rule, so they keep describing the same cells.
RigidEditorField::Cache::Cache(const VuntEnvironmentRigidScheme& scheme) {
    const int radius = VuntEnvironmentRigidScheme::kFootprintRadius;
    stamps[0] = Array2d<uint8_t>(IntRect{-radius, -radius, radius, radius});
    // Top row first, left to right: the order of the scheme's table.
    for (int y = radius; y >= -radius; --y) {
        for (int x = -radius; x <= radius; ++x) {
            const uint8_t value = static_cast<uint8_t>(scheme.footprintAt(x, y) & 0xff);
            stamps[0](x, y) = value;
            if (value & kBodyBit) {
                bodyOffsets[0].push_back({x, y});
            }
            if (value & kEndBit) {
                endOffsets[0].push_back({x, y});
            }
        }
    }
    const auto& profile = scheme.borderProfile;
    if (!profile.empty()) {
        // The profile runs from the border cell itself (y = 0) towards +y, one cell per entry.
        // Only the refused rotations are kept. With an empty profile the stamps stay empty and
        // layBorders skips them.
        borderStamps[0] = Array2d<uint8_t>(IntRect{0, 0, 0, static_cast<int32_t>(profile.size()) - 1});
        for (std::size_t j = 0; j < profile.size(); ++j) {
            borderStamps[0](0, static_cast<int64_t>(j)) = static_cast<uint8_t>(profile[j] & 15);
        }
    }
    // Each orientation is built from the one before, so r must rise from 0.
    for (int r = 0; r < 3; ++r) {
        stamps[r + 1] = turn(stamps[r]);
        borderStamps[r + 1] = turn(borderStamps[r]);
        for (const CellVector& offset : bodyOffsets[r]) {
            bodyOffsets[r + 1].push_back({-offset.y, offset.x});
        }
        for (const CellVector& offset : endOffsets[r]) {
            endOffsets[r + 1].push_back({-offset.y, offset.x});
        }
    }
}

// The borders are laid in the body because that needs both the cache and the sized occupancy. The
// cache must not be null: it is read without a check, here and in later calls.
RigidEditorField::RigidEditorField(FieldSize size, std::shared_ptr<const Cache> cache)
    : VuntEnvironmentRigidField(size), m_cache(std::move(cache)), m_occupancy(rect()) {
    layBorders();
}

// Adds the border's refusals to the counters already there. It must therefore run exactly once on
// a blank occupancy; a second run would count each border twice.
void RigidEditorField::layBorders() {
    const IntRect r = rect();
    if (r.isEmpty()) {
        return;
    }
    struct Segment {
        CellVector from;
        CellVector to;
    };
    // Walks the rectangle's edge so that segment i matches border stamp i. The stamp for y1
    // reaches towards +y, the one for x2 towards -x, then -y and +x, which is inwards each time.
    const Segment segments[4] = {{{r.x1, r.y1}, {r.x2, r.y1}},
                                 {{r.x2, r.y1}, {r.x2, r.y2}},
                                 {{r.x2, r.y2}, {r.x1, r.y2}},
                                 {{r.x1, r.y2}, {r.x1, r.y1}}};
    for (int rotation = 0; rotation < 4; ++rotation) {
        const Array2d<uint8_t>& border = m_cache->borderStamps[static_cast<std::size_t>(rotation)];
        if (border.rect().isEmpty()) {
            continue;
        }
        const Segment& segment = segments[rotation];
        const int dx = (segment.to.x > segment.from.x) - (segment.to.x < segment.from.x);
        const int dy = (segment.to.y > segment.from.y) - (segment.to.y < segment.from.y);
        // Both ends are included, so a corner cell gets the stamps of two sides. A field 4 cells
        // wide takes 4 steps along y1, and a segment whose ends coincide still takes one.
        const int steps =
            std::max(std::abs(segment.to.x - segment.from.x), std::abs(segment.to.y - segment.from.y)) + 1;
        CellVector at = segment.from;
        for (int step = 0; step < steps; ++step, at.x += dx, at.y += dy) {
            // Clipping to the field matters when the profile is deeper than the field.
            const IntRect area = border.rect().shifted(at.x, at.y).intersected(r);
            for (int32_t y = area.y1; y <= area.y2; ++y) {
                for (int32_t x = area.x1; x <= area.x2; ++x) {
                    applyMask(m_occupancy(x, y).blockCounters, border(x - at.x, y - at.y), true);
                }
            }
        }
    }
}

// Adds or takes back a bar's footprint, clipped to the field. Removal must be given the same cell
// and rotation as the addition, otherwise other counters are lowered than were raised.
void RigidEditorField::stamp(const RigidBar& bar, bool add) {
    const Array2d<uint8_t>& stampArray = m_cache->stamps[static_cast<std::size_t>(barRotation(bar))];
    const Array2d<uint8_t> view = stampArray.shiftedView(bar.x, bar.y);
    const IntRect area = view.rect().intersected(rect());
    const CellVector barCell{bar.x, bar.y};
    for (int32_t y = area.y1; y <= area.y2; ++y) {
        for (int32_t x = area.x1; x <= area.x2; ++x) {
            const uint8_t value = view(x, y);
            Cell& cell = m_occupancy(x, y);
            applyMask(cell.blockCounters, value, add);
            if (value & kBodyBit) {
                if (add) {
                    cell.coveringBar = barCell;
                    cell.covered = true;
                } else {
                    // The old coveringBar value remains, so it may be read only while covered is
                    // set.
                    cell.covered = false;
                }
            }
            if (value & kEndBit) {
                if (add) {
                    cell.touchingBars.push_back(barCell);
                } else {
                    auto& touching = cell.touchingBars;
                    // Entries are matched by the bar's cell alone, which is enough while a cell
                    // holds at most one bar.
                    touching.erase(std::remove(touching.begin(), touching.end(), barCell), touching.end());
                }
            }
        }
    }
}

// Does not itself ask isBarAcceptable; callers that need a legal arrangement test first. If the
// base class throws, nothing has been stamped yet.
void RigidEditorField::addBar(const RigidBar& bar) {
    OndrixFramework::WriteLocker locker(*this);
    VuntEnvironmentRigidField::addBar(bar);
    stamp(bar, true);
    ++m_modificationCounter;
}

// Only the cell of the argument counts: the bar stored there is the one removed, so its own
// rotation is unstamped even if the argument's differs. A cell outside the field is ignored
// without a change.
void RigidEditorField::removeBar(const RigidBar& bar) {
    if (!rect().contains(bar.x, bar.y)) {
        return;
    }
    OndrixFramework::WriteLocker locker(*this);
    const std::optional<RigidBar> stored = getBarAt(bar.x, bar.y);
    // The throw comes before any change, so occupancy, bars and modification counter stay as they
    // were.
    const RigidBar removed = stored.value(); // std::bad_optional_access at an empty cell
    stamp(removed, false);
    VuntEnvironmentRigidField::removeBar(removed);
    ++m_modificationCounter;
}

void RigidEditorField::clear() {
    OndrixFramework::WriteLocker locker(*this);
    // Blanking the cells also wipes the border refusals, so layBorders has to follow.
    m_occupancy.fill(Cell{});
    layBorders();
    VuntEnvironmentRigidField::clear();
    ++m_modificationCounter;
}

// Looks only at the bar's own cell, since earlier stamps have already spread their refusals there.
// With counters {2, 0, 0, 1}, rotations 1 and 2 are accepted. The bounds test comes first because
// the lookups after it index by cell.
bool RigidEditorField::isBarAcceptable(const RigidBar& bar) const {
    if (!rect().contains(bar.x, bar.y)) {
        return false;
    }
    // A cell holding a bar refuses every rotation, also where no footprint says so.
    if (cells()(bar.x, bar.y) != -1) {
        return false;
    }
    return m_occupancy(bar.x, bar.y).blockCounters[static_cast<std::size_t>(barRotation(bar))] == 0;
}

std::optional<RigidBar> RigidEditorField::getCoveringBar(int64_t x, int64_t y) const {
    const std::optional<std::size_t> index = getCoveringBarIndex(x, y);
    if (!index) {
        return std::nullopt;
    }
    return bars()[*index];
}

// The occupancy stores the covering bar's cell rather than its index, so the index is looked up
// afresh on each call.
std::optional<std::size_t> RigidEditorField::getCoveringBarIndex(int64_t x, int64_t y) const {
    if (!rect().contains(x, y) || !m_occupancy(x, y).covered) {
        return std::nullopt;
    }
    const CellVector at = m_occupancy(x, y).coveringBar;
    const int64_t index = getBarIndex(at.x, at.y);
    if (index < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(index);
}

// Returns the bars in the order they were stamped; a recorded cell where the base class finds no
// bar is skipped.
std::vector<RigidBar> RigidEditorField::getTouchingBars(int64_t x, int64_t y) const {
    std::vector<RigidBar> result;
    if (!rect().contains(x, y)) {
        return result;
    }
    for (const CellVector& at : m_occupancy(x, y).touchingBars) {
        if (const auto bar = getBarAt(at.x, at.y)) {
            result.push_back(*bar);
        }
    }
    return result;
}

// Works from the bar's cell and rotation alone, so the bar need not be on the field. The cells are
// not clipped and may lie outside it.
std::vector<CellVector> RigidEditorField::getBarBodyCells(const RigidBar& bar) const {
    std::vector<CellVector> result;
    for (const CellVector& offset : m_cache->bodyOffsets[static_cast<std::size_t>(barRotation(bar))]) {
        result.push_back({offset.x + bar.x, offset.y + bar.y});
    }
    return result;
}

std::vector<CellVector> RigidEditorField::getBarEndCells(const RigidBar& bar) const {
    std::vector<CellVector> result;
    for (const CellVector& offset : m_cache->endOffsets[static_cast<std::size_t>(barRotation(bar))]) {
        result.push_back({offset.x + bar.x, offset.y + bar.y});
    }
    return result;
}

// Bit k set means rotation k is free, the opposite sense to the stamps. The result covers the
// whole requested area, with 0 for cells outside the field and cells holding a bar.
Array2d<uint8_t> RigidEditorField::getFreeRotationsMap(const IntRect& area) const {
    Array2d<uint8_t> result(area, 0);
    const IntRect inside = area.intersected(rect());
    for (int32_t y = inside.y1; y <= inside.y2; ++y) {
        for (int32_t x = inside.x1; x <= inside.x2; ++x) {
            if (cells()(x, y) != -1) {
                continue;
            }
            const auto& counters = m_occupancy(x, y).blockCounters;
            uint8_t mask = 0;
            for (int k = 0; k < 4; ++k) {
                if (counters[static_cast<std::size_t>(k)] == 0) {
                    // Counters {0, 2, 0, 1} give bits 0 and 2, so a mask of 5.
                    mask = static_cast<uint8_t>(mask | (1 << k));
                }
            }
            result(x, y) = mask;
        }
    }
    return result;
}

// Turns the bar by half and keeps its lock kind. With an even body, rotation 1 at (5, 5) becomes
// rotation 3 at (5, 6), and reversing again leads back to (5, 5). Whether the result fits the
// field is not tested.
RigidBar RigidEditorField::reversedBar(const RigidBar& bar) const {
    const int rotation = barRotation(bar);
    RigidBar reversed = bar;
    reversed.properties = barProperties((rotation + 2) & 3, barLockKind(bar));
    // An even body is centred between two cells: the reversed bar stands one cell further on.
    if (m_cache->bodyOffsets[0].size() % 2 == 0) {
        reversed.x += kDirections[rotation].x;
        reversed.y += kDirections[rotation].y;
    }
    return reversed;
}

// Lists the placements the lock allows: none for kind 3, only the reversal for kind 2, shifts and
// reversals along the bar's own axis for kind 1, and otherwise all shifts and rotations. The
// reversed bar comes first and has not been tested for fit. The bar itself is not in the list. For
// kinds that search, pass the bar exactly as stored, because that argument is what is put back
// afterwards.
std::vector<RigidBar> RigidEditorField::getBarMoves(const RigidBar& bar, int32_t radius) {
    const int lockKind = barLockKind(bar);
    if (lockKind == 3) {
        return {};
    }
    const RigidBar reversed = reversedBar(bar);
    std::vector<RigidBar> moves{reversed};
    if (lockKind == 2) {
        return moves;
    }
    const int rotation = barRotation(bar);
    const auto samePlacement = [](const RigidBar& a, const RigidBar& b) {
        return a.x == b.x && a.y == b.y && barRotation(a) == barRotation(b);
    };
    // Taken off for the search, so that its own footprint does not refuse the neighbouring
    // placements.
    removeBar(bar);
    for (int32_t dx = -radius; dx <= radius; ++dx) {
        for (int32_t dy = -radius; dy <= radius; ++dy) {
            for (int q = 0; q < 4; ++q) {
                const RigidBar candidate{bar.x + dx, bar.y + dy, barProperties(q, lockKind)};
                // Both are left out here: one is no move, the other is already first in the list.
                // With radius 1 and no restriction by lock, 36 candidates leave at most 34.
                if (samePlacement(candidate, bar) || samePlacement(candidate, reversed)) {
                    continue;
                }
                if (!isBarAcceptable(candidate)) {
                    continue;
                }
                if (lockKind == 1) {
                    // Even rotations lie along x and odd ones along y. A bar with rotation 0 may
                    // thus shift only in x and take rotation 0 or 2.
                    const bool sameLine = (rotation % 2 == 0) ? dy == 0 : dx == 0;
                    if (q % 2 != rotation % 2 || !sameLine) {
                        continue;
                    }
                }
                moves.push_back(candidate);
            }
        }
    }
    // Restores bar and footprint; the removal and this addition together raise the modification
    // counter by two.
    addBar(bar);
    return moves;
}

} // namespace OndrixService
