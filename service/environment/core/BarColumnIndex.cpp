/*
 * Copies a field's bars into one array ordered by column and row and notes for each cell where the
 * scan of its column starts, so that window queries go straight to their hits. The constructor
 * builds both. The rectangle queries first clamp to the field, then take it column by column,
 * leaving a column at the first bar that belongs to another column or lies beyond the last row.
 */
#include "environment/core/BarColumnIndex.h"

using namespace Ondrix::Records;

namespace OndrixService {

BarColumnIndex::BarColumnIndex(const VuntEnvironmentRigidField* field) : m_field(field) {
    const IntRect rect = field->rect();
    if (rect.isEmpty()) {
        return;
    }
    const auto& cells = field->cells();
    const auto& bars = field->bars();
    m_columnBars.reserve(bars.size());
    m_nextBarSlot = Array2d<int32_t>(rect);
    // One sweep per column from the top row down: each cell learns where the column's bars at or
    // above it begin, and the bars come out in column order.
    for (int32_t x = rect.x1; x <= rect.x2; ++x) {
        // The count comes first because the slots are filled from the column's end backwards. With
        // 10 bars stored so far and bars at rows 2 and 5, slot starts at 12: rows above 5 get 12,
        // rows 3 to 5 get 11, and rows up to 2 get 10.
        int32_t columnBars = 0;
        for (int32_t y = rect.y1; y <= rect.y2; ++y) {
            columnBars += cells(x, y) != -1;
        }
        const int32_t first = static_cast<int32_t>(m_columnBars.size());
        int32_t slot = first + columnBars;
        m_columnBars.resize(m_columnBars.size() + static_cast<std::size_t>(columnBars));
        for (int32_t y = rect.y2; y >= rect.y1; --y) {
            const int64_t index = cells(x, y);
            if (index != -1) {
                --slot;
                m_columnBars[static_cast<std::size_t>(slot)] = bars[static_cast<std::size_t>(index)];
            }
            m_nextBarSlot(x, y) = slot;
        }
    }
}

int32_t BarColumnIndex::nextBarRow(int32_t x, int32_t y) const {
    const std::size_t slot = static_cast<std::size_t>(m_nextBarSlot(x, y));
    // Without a bar at or above y the slot is the next column's first bar or the array's end, so
    // both tests are needed.
    if (slot < m_columnBars.size() && m_columnBars[slot].x == x) {
        return m_columnBars[slot].y;
    }
    return kNoBar;
}

std::vector<RigidBar> BarColumnIndex::getBarsInRect(IntRect& rect) const {
    std::vector<RigidBar> result;
    appendBarsInRect(rect, result);
    return result;
}

void BarColumnIndex::appendBarsInRect(IntRect& rect, std::vector<RigidBar>& out) const {
    rect = rect.intersected(m_field->rect());
    if (rect.isEmpty()) {
        return;
    }
    const std::size_t count = m_columnBars.size();
    for (int32_t x = rect.x1; x <= rect.x2; ++x) {
        for (std::size_t slot = static_cast<std::size_t>(m_nextBarSlot(x, rect.y1));
             slot < count && m_columnBars[slot].x == x && m_columnBars[slot].y <= rect.y2; ++slot) {
            out.push_back(m_columnBars[slot]);
        }
    }
}

bool BarColumnIndex::hasBarsInRect(IntRect rect) const {
    rect = rect.intersected(m_field->rect());
    if (rect.isEmpty()) {
        return false;
    }
    for (int32_t x = rect.x1; x <= rect.x2; ++x) {
        // kNoBar is INT32_MAX, so a column without a bar fails this test.
        if (nextBarRow(x, rect.y1) <= rect.y2) {
            return true;
        }
    }
    return false;
}

} // namespace OndrixService
