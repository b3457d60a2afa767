#pragma once

#include "environment/EditorModel.h"
#include "environment/core/Array2d.h"
#include "environment/core/IntRect.h"
#include "environment/core/OndrixMath.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

namespace OndrixService {

class Float4x2dArrayBackground;
class Float4x2dArrayQtWrap;
class RigidFieldEdit;

// A set of selected cells over the field of a RigidFieldEdit: clicks, a dragged rectangle, all,
// invert, clear, each optionally subtracting. Every clicked or dragged cell goes through a brush
// that says which cells it stands for (the cell itself by default; the editor model's brush
// gives the body of the bar covering it). The selection reaches the view as a map (channel x 0
// where selected) and is counted.
//
// The committed selection holds what clicks and finished drags chose; the working selection is
// what is shown: the committed one with the rectangle being dragged applied.
class SelectionToolModel : public EditorModel {
    Q_OBJECT
    Q_PROPERTY(OndrixService::Float4x2dArrayBackground* background READ background WRITE setBackground NOTIFY
                   backgroundChanged)
    Q_PROPERTY(int selectedCellsCount READ selectedCellsCount WRITE setSelectedCellsCount NOTIFY
                   selectedCellsCountChanged)
    Q_PROPERTY(bool subtractMode READ subtractMode WRITE setSubtractMode NOTIFY subtractModeChanged)
    Q_PROPERTY(
        bool selectionActive READ selectionActive WRITE setSelectionActive NOTIFY selectionActiveChanged)
    Q_PROPERTY(QRect selectedRegion READ selectedRegion NOTIFY selectedRegionChanged)

public:
    using Brush = std::function<std::vector<CellVector>(CellVector)>;

    explicit SelectionToolModel(QObject* parent = nullptr);
    ~SelectionToolModel() override;

    Float4x2dArrayBackground* background() const;
    void setBackground(Float4x2dArrayBackground* background);
    int selectedCellsCount() const { return m_selectedCellsCount; }
    void setSelectedCellsCount(int count);
    bool subtractMode() const { return m_subtractMode; }
    void setSubtractMode(bool subtractMode);
    bool selectionActive() const { return m_selectionActive; }
    // False makes the dragged rectangle part of the committed selection; true changes nothing.
    void setSelectionActive(bool active);
    QRect selectedRegion() const;

    // For the editor model: it reads the working selection, rewrites the committed one (then
    // calls update) and installs its brush. Brush cells outside the field are skipped.
    const Array2d<uint8_t>& workingSelection() const { return m_workingSelection; }
    Array2d<uint8_t>& selectedCells() { return m_selectedCells; }
    const Brush& brush() const { return m_brush; }
    void setBrush(Brush brush);
    // Sets every brush cell of `cell` to `value` in `target`, skipping cells outside it.
    void paint(Array2d<uint8_t>& target, CellVector cell, uint8_t value) const;
    // Rebuilds the working selection, the map and the count, and signals them.
    void update();

    Q_INVOKABLE void clear();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void invert();
    // Outside subtract mode the selection is first cleared; then the brush cells of the cell
    // (inside the field) are toggled.
    Q_INVOKABLE void clicked(QPoint inp);
    // `bl` is the lower-left corner, `tr` the upper-right; clamped to the field.
    Q_INVOKABLE void setSelectedRegion(QPoint bl, QPoint tr);
    Q_INVOKABLE bool isCellSelected(QPoint inp);
    Q_INVOKABLE void onComponentCompleted();
    // Passes every selected cell through the brush again (after the bars under it moved).
    Q_INVOKABLE void invalidate();

signals:
    void backgroundChanged();
    void selectedCellsChanged();
    void selectedCellsCountChanged();
    void subtractModeChanged();
    void selectedRegionChanged();
    void selectionActiveChanged();
    void selectionMapChanged(OndrixService::Float4x2dArrayQtWrap* map);

public slots:
    void onFieldSizeChanged();

private:
    // The field's rectangle, or none without a loaded field.
    IntRect fieldRect() const;
    bool hasField() const;
    // Clears the committed selection, then paints every cell of `from` for which `take` holds.
    template <typename Take> void repaint(const Array2d<uint8_t>& from, Take take);

    IntRect m_region;
    bool m_selectionActive = false;
    Array2d<uint8_t> m_selectedCells;
    Array2d<uint8_t> m_workingSelection;
    bool m_subtractMode = false;
    QPointer<Float4x2dArrayBackground> m_background;
    int m_selectedCellsCount = 0;
    Brush m_brush;
};

} // namespace OndrixService
