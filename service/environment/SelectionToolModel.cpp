/*
 * Keeps two grids of 0 and 1 over the field and derives what is shown from them. Clicks and
 * whole-field commands change the committed grid, while a drag only stores its rectangle; both
 * then call update, which copies the committed grid into the working one, applies the active
 * rectangle and sends out the map and the count. Ending the drag copies the working grid back into
 * the committed one. Both grids get their size from the field-size handler, so it has to run
 * before cells can be selected.
 */
#include "environment/SelectionToolModel.h"

#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/QmlProperty.h"
#include "environment/RigidFieldEdit.h"
#include "shell/QmlBoundary.h"

#include <algorithm>

namespace OndrixService {

namespace {

// Both ends are included: x1 = 2 and x2 = 4 visit three columns. A rectangle whose end lies before
// its start visits nothing, which callers rely on for empty intersections and drags outside the
// field.
template <typename Visit> void forEachCell(const IntRect& rect, Visit visit) {
    for (int32_t y = rect.y1; y <= rect.y2; ++y) {
        for (int32_t x = rect.x1; x <= rect.x2; ++x) {
            visit(x, y);
        }
    }
}

} // namespace

SelectionToolModel::SelectionToolModel(QObject* parent)
    : EditorModel(parent), m_brush([](CellVector cell) { return std::vector<CellVector>{cell}; }) {}

SelectionToolModel::~SelectionToolModel() = default;

Float4x2dArrayBackground* SelectionToolModel::background() const {
    return m_background.data();
}

void SelectionToolModel::setBackground(Float4x2dArrayBackground* background) {
    writeQmlProperty("SelectionToolModel::setBackground", this, m_background, background,
                     &SelectionToolModel::backgroundChanged);
}

// Sets only the number and no cells; the next update replaces it with the real count.
void SelectionToolModel::setSelectedCellsCount(int count) {
    writeQmlProperty("SelectionToolModel::setSelectedCellsCount", this, m_selectedCellsCount, count,
                     &SelectionToolModel::selectedCellsCountChanged);
}

void SelectionToolModel::setSubtractMode(bool subtractMode) {
    guardQmlCall("SelectionToolModel::setSubtractMode", [&] {
        if (m_subtractMode == subtractMode) {
            return;
        }
        m_subtractMode = subtractMode;
        // During a drag the new mode turns the same rectangle from adding to removing or back, so
        // the shown selection is rebuilt before the signal.
        if (hasField()) {
            update();
        }
        emit subtractModeChanged();
    });
}

void SelectionToolModel::setSelectionActive(bool active) {
    guardQmlCall("SelectionToolModel::setSelectionActive", [&] {
        // Only a dragged region makes the selection active; a write ends it.
        if (active || !m_selectionActive || !hasField()) {
            return;
        }
        // The copy must come before the update: with the flag down, update rebuilds the working
        // grid from the committed one alone, and the dragged cells would be lost.
        m_selectedCells = m_workingSelection;
        m_selectionActive = false;
        update();
        emit selectionActiveChanged();
    });
}

QRect SelectionToolModel::selectedRegion() const {
    if (!m_selectionActive) {
        return QRect();
    }
    // The corner constructor of QRect includes both corners, as the region does, so columns 2 to 4
    // give a width of 3.
    return QRect(QPoint(m_region.x1, m_region.y1), QPoint(m_region.x2, m_region.y2));
}

void SelectionToolModel::setBrush(Brush brush) {
    m_brush = std::move(brush);
}

IntRect SelectionToolModel::fieldRect() const {
    return hasField() ? field()->rect() : IntRect{};
}

bool SelectionToolModel::hasField() const {
    return field() != nullptr;
}

void SelectionToolModel::paint(Array2d<uint8_t>& target, CellVector cell, uint8_t value) const {
    if (!m_brush) {
        return;
    }
    // A bar's body may stick out of the field, so the editor's brush can give such cells.
    for (const CellVector& painted : m_brush(cell)) {
        if (target.contains(painted.x, painted.y)) {
            target(painted.x, painted.y) = value;
        }
    }
}

template <typename Take> void SelectionToolModel::repaint(const Array2d<uint8_t>& from, Take take) {
    // The callers pass the committed grid itself, which the next line clears, so the test has to
    // read a copy.
    const Array2d<uint8_t> before = from;
    m_selectedCells.fill(0);
    forEachCell(before.rect(), [&](int32_t x, int32_t y) {
        if (take(before(x, y))) {
            paint(m_selectedCells, {x, y}, 1);
        }
    });
}

void SelectionToolModel::update() {
    const IntRect shared = m_workingSelection.rect().intersected(m_selectedCells.rect());
    // Starting again from the committed grid lets a drag shrink: cells the rectangle has left
    // return to their committed value.
    forEachCell(shared, [&](int32_t x, int32_t y) { m_workingSelection(x, y) = m_selectedCells(x, y); });
    if (m_selectionActive) {
        const uint8_t value = m_subtractMode ? 0 : 1;
        forEachCell(m_region, [&](int32_t x, int32_t y) { paint(m_workingSelection, {x, y}, value); });
    }
    // Listeners find the working grid finished here, but the count still has its previous value.
    emit selectedCellsChanged();

    Float4x2dArray map(fieldRect());
    int count = 0;
    forEachCell(map.rect().intersected(m_workingSelection.rect()), [&](int32_t x, int32_t y) {
        const uint8_t selected = m_workingSelection(x, y) != 0 ? 1 : 0;
        map(x, y).x = 1.0f - selected;
        count += selected;
    });
    m_selectedCellsCount = count;
    // The wrapper points to a local map, so receivers must finish with it during the emit; a
    // queued connection would outlive it.
    Float4x2dArrayQtWrap wrap(&map);
    emit selectionMapChanged(&wrap);
    emit selectedCellsCountChanged();
}

void SelectionToolModel::clear() {
    guardQmlCall("SelectionToolModel::clear", [&] {
        if (hasField()) {
            m_selectedCells.fill(0);
            update();
        }
    });
}

void SelectionToolModel::selectAll() {
    guardQmlCall("SelectionToolModel::selectAll", [&] {
        if (hasField()) {
            m_selectedCells.fill(0);
            forEachCell(fieldRect(), [&](int32_t x, int32_t y) { paint(m_selectedCells, {x, y}, 1); });
            update();
        }
    });
}

void SelectionToolModel::invert() {
    guardQmlCall("SelectionToolModel::invert", [&] {
        if (hasField()) {
            // One unselected cell is enough to select all its brush cells: if a brush covers cells
            // 1 to 3 and only cell 1 was selected, all three end up selected.
            repaint(m_selectedCells, [](uint8_t value) { return value == 0; });
            update();
        }
    });
}

void SelectionToolModel::invalidate() {
    guardQmlCall("SelectionToolModel::invalidate", [&] {
        if (hasField()) {
            repaint(m_selectedCells, [](uint8_t value) { return value != 0; });
            update();
        }
    });
}

void SelectionToolModel::clicked(QPoint inp) {
    guardQmlCall("SelectionToolModel::clicked", [&] {
        if (!hasField()) {
            return;
        }
        if (!m_subtractMode) {
            m_selectedCells.fill(0);
            update();
        }
        if (fieldRect().contains(inp.x(), inp.y()) && m_brush) {
            for (const CellVector& cell : m_brush({inp.x(), inp.y()})) {
                if (m_selectedCells.contains(cell.x, cell.y)) {
                    // After the clearing above, toggling simply selects. In subtract mode it flips
                    // each cell, so an unselected one becomes selected.
                    m_selectedCells(cell.x, cell.y) = m_selectedCells(cell.x, cell.y) != 0 ? 0 : 1;
                }
            }
        }
        update();
    });
}

void SelectionToolModel::setSelectedRegion(QPoint bl, QPoint tr) {
    guardQmlCall("SelectionToolModel::setSelectedRegion", [&] {
        if (!hasField()) {
            return;
        }
        const IntRect field = fieldRect();
        // On a field of columns 0 to 9, a drag from -3 to 4 is stored as 0 to 4.
        m_region = IntRect{std::max(bl.x(), field.x1), std::max(bl.y(), field.y1), std::min(tr.x(), field.x2),
                           std::min(tr.y(), field.y2)};
        m_selectionActive = true;
        update();
        emit selectedRegionChanged();
        emit selectionActiveChanged();
    });
}

bool SelectionToolModel::isCellSelected(QPoint inp) {
    return guardQmlCall("SelectionToolModel::isCellSelected", false, [&] {
        return m_workingSelection.contains(inp.x(), inp.y()) && m_workingSelection(inp.x(), inp.y()) != 0;
    });
}

void SelectionToolModel::onComponentCompleted() {
    guardQmlCall("SelectionToolModel::onComponentCompleted", [&] {
        if (fieldEdit()) {
            connect(fieldEdit(), &RigidFieldEdit::fieldSizeChanged, this,
                    &SelectionToolModel::onFieldSizeChanged, Qt::UniqueConnection);
        }
        // The background must already be set, as it is connected only here, and before the call
        // below so that it receives the first map.
        if (m_background) {
            connect(this, &SelectionToolModel::selectionMapChanged, m_background.data(),
                    &Float4x2dArrayBackground::onDataSourceChanged, Qt::UniqueConnection);
        }
        onFieldSizeChanged();
    });
}

void SelectionToolModel::onFieldSizeChanged() {
    guardQmlCall("SelectionToolModel::onFieldSizeChanged", [&] {
        if (!hasField()) {
            return;
        }
        const IntRect rect = fieldRect();
        Array2d<uint8_t> committed(rect, 0);
        // Cells in both the old and new field keep their shown state, an active drag included; new
        // cells start unselected. The working grid is then only resized, since update refills it.
        forEachCell(rect.intersected(m_workingSelection.rect()),
                    [&](int32_t x, int32_t y) { committed(x, y) = m_workingSelection(x, y); });
        m_selectedCells = std::move(committed);
        m_workingSelection = Array2d<uint8_t>(rect, 0);
        update();
    });
}

} // namespace OndrixService
