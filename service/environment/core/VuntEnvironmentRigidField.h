#pragma once

#include "environment/core/Array2d.h"
#include "records/RigidBar.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace OndrixService {

using FieldSize = std::pair<int64_t, int64_t>;

// Rotation (bits 0-1) and lock kind (bits 2-3) of a bar's property byte.
inline int barRotation(const Ondrix::Records::RigidBar& bar) {
    return bar.properties & 3;
}
inline int barLockKind(const Ondrix::Records::RigidBar& bar) {
    return (bar.properties >> 2) & 3;
}
inline uint8_t barProperties(int rotation, int lockKind) {
    return static_cast<uint8_t>((rotation & 3) | ((lockKind & 3) << 2));
}

// Which cell holds which bar: at most one bar stands on a cell, and the cell index finds it in
// constant time.
class VuntEnvironmentRigidField {
public:
    explicit VuntEnvironmentRigidField(FieldSize size);
    VuntEnvironmentRigidField(const VuntEnvironmentRigidField&) = default;
    VuntEnvironmentRigidField(VuntEnvironmentRigidField&&) = default;
    VuntEnvironmentRigidField& operator=(const VuntEnvironmentRigidField&) = default;
    VuntEnvironmentRigidField& operator=(VuntEnvironmentRigidField&&) = default;
    virtual ~VuntEnvironmentRigidField() = default;

    // Appends the bar. A cell outside the field or one that holds a bar fails with
    // std::invalid_argument and changes nothing; footprints are the editor field's concern.
    virtual void addBar(const Ondrix::Records::RigidBar& bar);
    // Removes the bar standing on the bar's cell (its rotation is ignored); the last bar takes
    // its index, so bar order is not stable. Nothing happens at an empty cell or outside.
    virtual void removeBar(const Ondrix::Records::RigidBar& bar);
    virtual void clear();

    // Changes how optimisers may move the bar at `index` (bits 2-3 of its properties) in place:
    // its cell, rotation and place in the list stay, and so does every footprint. An index at
    // or past the bar count throws std::out_of_range.
    void setBarLockKind(std::size_t index, int lockKind);

    std::optional<Ondrix::Records::RigidBar> getBarAt(int64_t x, int64_t y) const;
    // SIZE_MAX stands for no bar; an index at or past the bar count throws std::out_of_range.
    std::optional<Ondrix::Records::RigidBar> getBar(std::size_t index) const;
    int64_t getBarIndex(int64_t x, int64_t y) const;

    const Array2d<int64_t>& cells() const { return m_cells; }
    const std::vector<Ondrix::Records::RigidBar>& bars() const { return m_bars; }
    IntRect rect() const { return m_cells.rect(); }
    int64_t width() const { return m_cells.getSize().first; }
    int64_t height() const { return m_cells.getSize().second; }

protected:
    // Checks that a bar may be appended to the cell index; throws std::invalid_argument if not.
    void requireFreeCell(const Ondrix::Records::RigidBar& bar) const;

private:
    Array2d<int64_t> m_cells;
    std::vector<Ondrix::Records::RigidBar> m_bars;
};

} // namespace OndrixService
