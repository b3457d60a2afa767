#pragma once

#include "environment/core/Array2d.h"
#include "environment/core/VuntEnvironmentRigidField.h"

#include <vector>

namespace OndrixService {

// A snapshot index of a field's bars by column, answering window queries in time proportional
// to the window's width plus the bars found. The field must outlive the index; later changes to
// the field are not seen.
class BarColumnIndex {
public:
    static constexpr int32_t kNoBar = INT32_MAX;

    explicit BarColumnIndex(const VuntEnvironmentRigidField* field);

    // Every bar inside `rect` after clamping it to the field (the clamped values are written
    // back), column by column, rows ascending within a column.
    std::vector<Ondrix::Records::RigidBar> getBarsInRect(IntRect& rect) const;
    // Appends to `out` instead; for callers that query many windows.
    void appendBarsInRect(IntRect& rect, std::vector<Ondrix::Records::RigidBar>& out) const;
    bool hasBarsInRect(IntRect rect) const;

    // For a cell of the field: the lowest row at or above y with a bar in column x, or kNoBar.
    int32_t nextBarRow(int32_t x, int32_t y) const;
    const VuntEnvironmentRigidField* field() const { return m_field; }

private:
    const VuntEnvironmentRigidField* m_field;
    // The bars in column order, so that a column's bars in a window lie side by side.
    std::vector<Ondrix::Records::RigidBar> m_columnBars;
    // For cell (x, y): the position in m_columnBars of the first bar of column x at row y or
    // above; past the column's bars when there is none.
    Array2d<int32_t> m_nextBarSlot;
};

} // namespace OndrixService
