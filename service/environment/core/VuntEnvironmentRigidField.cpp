/*
 * Stores the bars twice over: a dense list for iteration and a grid that holds each cell's index
 * into that list, or -1 when empty. The two must change together, which addBar, removeBar and
 * clear see to; lookups by cell go through the grid and then the list.
 */
#include "environment/core/VuntEnvironmentRigidField.h"

#include <stdexcept>
#include <string>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

IntRect fieldRect(FieldSize size) {
    if (size.first <= 0 || size.second <= 0 || size.first > INT32_MAX || size.second > INT32_MAX) {
        return IntRect{};
    }
    // The corners are inclusive, so a size of 10 by 6 gives (0, 0, 9, 5).
    return {0, 0, static_cast<int32_t>(size.first - 1), static_cast<int32_t>(size.second - 1)};
}

} // namespace

VuntEnvironmentRigidField::VuntEnvironmentRigidField(FieldSize size) : m_cells(fieldRect(size), -1) {}

// Throws before addBar has changed anything, so a refused bar leaves the field as it was.
void VuntEnvironmentRigidField::requireFreeCell(const RigidBar& bar) const {
    if (!m_cells.contains(bar.x, bar.y)) {
        throw std::invalid_argument("bar outside the field at " + std::to_string(bar.x) + ", " +
                                    std::to_string(bar.y));
    }
    if (m_cells(bar.x, bar.y) != -1) {
        throw std::invalid_argument("cell already holds a bar at " + std::to_string(bar.x) + ", " +
                                    std::to_string(bar.y));
    }
}

void VuntEnvironmentRigidField::addBar(const RigidBar& bar) {
    requireFreeCell(bar);
    m_bars.push_back(bar);
    m_cells(bar.x, bar.y) = static_cast<int64_t>(m_bars.size() - 1);
}

void VuntEnvironmentRigidField::removeBar(const RigidBar& bar) {
    if (!m_cells.contains(bar.x, bar.y)) {
        return;
    }
    const int64_t index = m_cells(bar.x, bar.y);
    if (index == -1) {
        return;
    }
    // Fills the gap with the last bar instead of shifting the rest: removing A from A, B, C leaves
    // C, B, and C's cell now says 0. Indices held by callers may therefore go stale after a
    // removal. The bar is found by its cell alone; its rotation is not compared.
    const RigidBar removed = m_bars[static_cast<std::size_t>(index)];
    const RigidBar last = m_bars.back();
    m_bars[static_cast<std::size_t>(index)] = last;
    m_cells(last.x, last.y) = index;
    // Written after the last bar's cell, so removing the last bar itself leaves its cell empty.
    m_cells(removed.x, removed.y) = -1;
    m_bars.pop_back();
}

void VuntEnvironmentRigidField::clear() {
    m_cells.fill(-1);
    m_bars.clear();
}

void VuntEnvironmentRigidField::setBarLockKind(std::size_t index, int lockKind) {
    RigidBar& bar = m_bars.at(index);
    bar.properties = barProperties(barRotation(bar), lockKind);
}

std::optional<RigidBar> VuntEnvironmentRigidField::getBarAt(int64_t x, int64_t y) const {
    if (!m_cells.contains(x, y)) {
        return std::nullopt;
    }
    const int64_t index = m_cells(x, y);
    if (index == -1) {
        return std::nullopt;
    }
    return m_bars.at(static_cast<std::size_t>(index));
}

std::optional<RigidBar> VuntEnvironmentRigidField::getBar(std::size_t index) const {
    // SIZE_MAX is what the -1 of getBarIndex becomes as a size_t, so that answer can be passed
    // straight in; other indices past the end throw.
    if (index == SIZE_MAX) {
        return std::nullopt;
    }
    return m_bars.at(index);
}

int64_t VuntEnvironmentRigidField::getBarIndex(int64_t x, int64_t y) const {
    return m_cells.contains(x, y) ? m_cells(x, y) : -1;
}

} // namespace OndrixService
