#pragma once

#include "Parallel/ReadWriteLockable.h"
#include "environment/core/Array2d.h"
#include "environment/core/OndrixMath.h"
#include "environment/core/VuntEnvironmentRigidField.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Ondrix::Records {
struct VuntEnvironmentRigidScheme;
} // namespace Ondrix::Records

namespace OndrixService {

// The field the editor and the optimisers work on: besides which cell holds which bar it knows,
// per cell, which rotations a new bar may still take there (the footprints of the scheme's bars
// and of the field's edges), which bar covers a cell and which bars end on it.
class RigidEditorField : public VuntEnvironmentRigidField, public OndrixFramework::ReadWriteLockable {
public:
    struct Cell {
        // How many footprints forbid each rotation here; a rotation is free only at 0.
        std::array<uint8_t, 4> blockCounters{};
        // The cell of the bar whose body covers this one; kept when the bar goes.
        CellVector coveringBar{0, 0};
        bool covered = false;
        // Cells of the bars that have an end here.
        std::vector<CellVector> touchingBars;
    };

    // The footprint tables of one scheme, per rotation. Immutable once built, so any number of
    // fields and threads may share one.
    struct Cache {
        explicit Cache(const Ondrix::Records::VuntEnvironmentRigidScheme& scheme);

        // Stamp bytes: bits 0-3 the refused rotations, bit 4 body, bit 5 end.
        std::array<Array2d<uint8_t>, 4> stamps;
        std::array<Array2d<uint8_t>, 4> borderStamps;
        std::array<std::vector<CellVector>, 4> bodyOffsets;
        std::array<std::vector<CellVector>, 4> endOffsets;
    };

    static constexpr uint8_t kRefusedMask = 0x0f;
    static constexpr uint8_t kBodyBit = 0x10;
    static constexpr uint8_t kEndBit = 0x20;

    // The field shares the cache, so neither it nor any copy of it can outlive the tables.
    RigidEditorField(FieldSize size, std::shared_ptr<const Cache> cache);
    RigidEditorField(const RigidEditorField&) = default;
    RigidEditorField(RigidEditorField&&) = default;
    RigidEditorField& operator=(const RigidEditorField&) = default;
    RigidEditorField& operator=(RigidEditorField&&) = default;
    ~RigidEditorField() override = default;

    // Adds the bar and stamps its footprint. Acceptability is the caller's test; a cell outside
    // the field or holding a bar fails with std::invalid_argument and changes nothing.
    void addBar(const Ondrix::Records::RigidBar& bar) override;
    // Removes the bar standing on the cell (the stored rotation counts). An empty cell inside
    // the field fails with std::bad_optional_access; outside the field nothing happens.
    void removeBar(const Ondrix::Records::RigidBar& bar) override;
    void clear() override;

    // Inside the field, on a free cell, and no footprint refuses the bar's rotation there.
    bool isBarAcceptable(const Ondrix::Records::RigidBar& bar) const;
    std::optional<Ondrix::Records::RigidBar> getCoveringBar(int64_t x, int64_t y) const;
    std::optional<std::size_t> getCoveringBarIndex(int64_t x, int64_t y) const;
    std::vector<Ondrix::Records::RigidBar> getTouchingBars(int64_t x, int64_t y) const;
    std::vector<CellVector> getBarBodyCells(const Ondrix::Records::RigidBar& bar) const;
    std::vector<CellVector> getBarEndCells(const Ondrix::Records::RigidBar& bar) const;
    // Bit k set where rotation k is free; cells holding a bar or outside the field have none.
    Array2d<uint8_t> getFreeRotationsMap(const IntRect& rect) const;
    Array2d<uint8_t> getFreeRotationsMap() const { return getFreeRotationsMap(rect()); }
    // The placements an optimiser may turn the bar into, by its lock kind: the reversed bar
    // first, then (kinds 0 and 1) every acceptable placement within `radius`. The bar must stand
    // on the field; it ends last in the bar list and the counter advances by 2 for kinds 0, 1.
    std::vector<Ondrix::Records::RigidBar> getBarMoves(const Ondrix::Records::RigidBar& bar, int32_t radius);
    // The bar turned end for end, covering the same cells.
    Ondrix::Records::RigidBar reversedBar(const Ondrix::Records::RigidBar& bar) const;

    const Array2d<Cell>& occupancy() const { return m_occupancy; }
    uint64_t modificationCounter() const { return m_modificationCounter; }
    const std::shared_ptr<const Cache>& cache() const { return m_cache; }

private:
    void stamp(const Ondrix::Records::RigidBar& bar, bool add);
    void layBorders();

    std::shared_ptr<const Cache> m_cache;
    Array2d<Cell> m_occupancy;
    uint64_t m_modificationCounter = 0;
};

} // namespace OndrixService
