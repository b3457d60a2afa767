#pragma once

#include "engine/InstanceBuffer.h"
#include "environment/core/BarGeometry.h"
#include "environment/core/Float4x2dArray.h"
#include "environment/core/OndrixMath.h"
#include "environment/core/RigidEditorField.h"
#include "environment/core/UndoHistory.h"
#include "records/Serialization.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntEnvironmentRigidScheme.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QVector2D>
#include <QVector3D>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace OndrixService {

class Float4x2dArrayBackground;
class Float4x2dArrayQtWrap;

// One rigid environment under edit: its scheme, field and the field's tables, with an undo
// history of whole serialized environments. QML loads an environment by writing
// `serializedEnvironment` and edits it through the invokables; the other editor models reach
// the field through `getField` and follow it through `fieldSizeChanged` (every replacement of
// the field) and `barsChanged`.
//
// Until the first environment loads there is no field: reads give empty values and edits do
// nothing. Bars are numbered 0 .. n - 1 on the field, then n .. n + d - 1 for the bars lifted
// off for a drag.
class RigidFieldEdit : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSize fieldSize READ fieldSize WRITE setFieldSize NOTIFY fieldSizeChanged)
    Q_PROPERTY(bool ceiling READ ceiling WRITE setCeiling NOTIFY ceilingChanged)
    Q_PROPERTY(float markersHeight READ markersHeight WRITE setMarkersHeight NOTIFY markersHeightChanged)
    Q_PROPERTY(size_t barsCount READ getBarsCount NOTIFY barsChanged)
    Q_PROPERTY(QVector2D barOffset READ barOffset NOTIFY schemeChanged)
    Q_PROPERTY(float barRotation READ barRotation NOTIFY schemeChanged)
    Q_PROPERTY(float cellSize READ cellSize NOTIFY schemeChanged)
    Q_PROPERTY(float barSize READ barSize NOTIFY schemeChanged)
    Q_PROPERTY(float barProportion READ barProportion NOTIFY schemeChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoRedoStateChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoRedoStateChanged)
    Q_PROPERTY(OndrixService::Float4x2dArrayBackground* detachedBarsOverlay READ detachedBarsOverlay WRITE
                   setDetachedBarsOverlay NOTIFY detachedBarsOverlayChanged)
    Q_PROPERTY(QVariant serializedEnvironment READ serializedEnvironment WRITE setSerializedEnvironment NOTIFY
                   serializedEnvironmentChanged)
    // Where a bar's lock icon sits relative to the centre of the bar's cell (the scheme's bar
    // offset); notified only when it moves.
    Q_PROPERTY(QVector2D lockIconOffset READ lockIconOffset NOTIFY lockIconOffsetChanged)
    // What the field view draws of the bars, one record per bar in getBar's numbering: PLACE
    // (the centre of the bar's cell in field coordinates, its quarter turns) and ICON (where its
    // lock icon sits, the icon's code). A bar that changes rewrites its own record only.
    Q_PROPERTY(OndrixQt3DEngine::InstanceBuffer* barInstances READ barInstances CONSTANT)
    // The bars of the last record written to serializedEnvironment that the field cannot hold
    // (outside it, on a cell another bar holds, or where the footprints of the other bars or the
    // field's edge forbid their turn), and what the page says of them; 0 and "" for none.
    Q_PROPERTY(int refusedBarsCount READ refusedBarsCount NOTIFY refusedBarsChanged)
    Q_PROPERTY(QString refusedBarsText READ refusedBarsText NOTIFY refusedBarsChanged)

public:
    // What `getBarLockState` answers for a cell without a bar; the page draws no icon for it.
    static constexpr int kNoBarLockState = 5;

    // Throws std::runtime_error for a record's size that no editor loads.
    static void requireLoadableSize(const Ondrix::Records::VuntEnvironmentRigidSize& size);

    explicit RigidFieldEdit(QObject* parent = nullptr);
    ~RigidFieldEdit() override;

    QSize fieldSize() const;
    void setFieldSize(const QSize& size);
    bool ceiling() const { return m_environment.ceiling; }
    void setCeiling(bool ceiling);
    float markersHeight() const { return m_environment.markersHeight; }
    void setMarkersHeight(float height);
    QVector2D barOffset() const {
        return {m_environment.scheme.barOffset.x, m_environment.scheme.barOffset.y};
    }
    float barRotation() const { return m_environment.scheme.barSlope; }
    float cellSize() const { return m_environment.scheme.cellSize; }
    float barSize() const { return m_environment.scheme.barLength; }
    float barProportion() const { return m_environment.scheme.barProportion; }
    Float4x2dArrayBackground* detachedBarsOverlay() const;
    void setDetachedBarsOverlay(Float4x2dArrayBackground* overlay);
    // The current state as a record. While it equals the state last loaded through
    // setSerializedEnvironment, the loaded bytes themselves: an environment opened and saved
    // without a change (or with changes undone) is written back byte for byte, with any bars
    // the field refused.
    QVariant serializedEnvironment() const;
    void setSerializedEnvironment(const QVariant& value);
    QVector2D lockIconOffset() const { return m_lockIconOffset; }
    OndrixQt3DEngine::InstanceBuffer* barInstances() const { return m_barInstances; }
    int refusedBarsCount() const { return m_refusedBars.total(); }
    QString refusedBarsText() const;

    // For the other editor models (not for QML).
    std::shared_ptr<RigidEditorField> getField() const { return m_environment.field; }
    std::shared_ptr<const RigidEditorField::Cache> getCache() const { return m_environment.cache; }
    const Ondrix::Records::VuntEnvironmentRigidScheme* getScheme() const { return &m_environment.scheme; }
    // Clears the field and adds the bars without testing their footprints (the optimisers'
    // results); a bar outside the field or on a cell already taken is dropped with a log line.
    void replaceBars(const std::vector<Ondrix::Records::RigidBar>& bars);
    // Removes the field bars at these indices; an index out of range or given twice refuses
    // the whole call.
    void removeBars(const std::vector<std::size_t>& indices);
    // For a model that changed bars in place.
    void notifyBarsChanged();

    // The code QML shows for a bar's lock kind: 4 free, 2 or 3 sliding along an even or odd
    // axis, 1 reversible only, 0 fixed.
    static int lockStateCode(const Ondrix::Records::RigidBar& bar);

    // Centre of the cell in field coordinates, the field's centre being the origin.
    Q_INVOKABLE QVector2D gridToWorld(QPoint cell);
    Q_INVOKABLE QPoint worldToGrid(QVector2D p);
    // Centre of a bar of rotation r standing on (x, y), in field coordinates.
    Q_INVOKABLE QVector2D getBarCenterWorldSpace(int32_t x, int32_t y, int32_t r);
    Q_INVOKABLE QVector2D getBarCenterRelative();
    Q_INVOKABLE bool isBarAcceptable(int32_t x, int32_t y, int32_t r);
    // Why the field refuses a bar of rotation r on (x, y), in words for the page's footer; ""
    // when it takes it (isBarAcceptable).
    Q_INVOKABLE QString barRefusal(int32_t x, int32_t y, int32_t r);
    Q_INVOKABLE void addBar(int32_t x, int32_t y, int32_t r);
    // Removes the bar whose body covers the cell.
    Q_INVOKABLE void removeBar(int32_t x, int32_t y);
    Q_INVOKABLE void clear();
    // A quarter turn of the whole environment; the dragged bars stay as they are.
    Q_INVOKABLE void rotate(bool clockwise);
    // No page uses it and it has no meaning: it only logs.
    Q_INVOKABLE void setBars(QVariant qBars);
    Q_INVOKABLE void onComponentCompleted();
    Q_INVOKABLE size_t getBarsCount() const;
    Q_INVOKABLE QVector3D getBar(size_t index);
    // The lock code of the bar covering the cell, else of the dragged bar standing exactly
    // there; 5 (logged) when there is none.
    Q_INVOKABLE int getBarLockState(int x, int y);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE bool canUndo() const;
    Q_INVOKABLE bool canRedo() const;
    // Appends the current state to the history, dropping what could be redone.
    Q_INVOKABLE void saveState();
    // Lifts these field bars off for a drag. Refused whole for an index out of range or given
    // twice, and while another group is still lifted off (it would be lost).
    Q_INVOKABLE void detachBars(std::vector<size_t> barsIds);
    // Puts the lifted bars down at the drag offset when all fit there, else where they were;
    // a bar that fits in neither place (the field changed meanwhile) is dropped with a log line.
    Q_INVOKABLE void attachBars();
    Q_INVOKABLE void moveDetachedBars(int dx, int dy);
    Q_INVOKABLE bool getDetachedBarsState();

signals:
    void detachedBarsOverlayChanged();
    void fieldSizeChanged();
    void barsChanged();
    void serializedEnvironmentChanged();
    void undoRedoStateChanged();
    void detachedBarsCellsMapChanged(OndrixService::Float4x2dArrayQtWrap* map);
    void ceilingChanged();
    void markersHeightChanged();
    void schemeChanged();
    void lockIconOffsetChanged();
    void refusedBarsChanged();

private:
    // Bars of a record the field cannot hold, by reason.
    struct RefusedBars {
        int outside = 0;
        int taken = 0;
        int crowded = 0;
        int total() const { return outside + taken + crowded; }
        bool operator==(const RefusedBars& other) const {
            return outside == other.outside && taken == other.taken && crowded == other.crowded;
        }
    };

    // Everything a record sets. A record is decoded into one beside the current one, so a
    // failure leaves the current state whole.
    struct Environment {
        Ondrix::Records::VuntEnvironmentRigidScheme scheme;
        bool ceiling = false;
        float markersHeight = 0;
        BarGeometry barGeometry;
        std::shared_ptr<const RigidEditorField::Cache> cache;
        std::shared_ptr<RigidEditorField> field;
        RefusedBars refused;
    };

    // Decodes a record into a complete environment beside the current one; throws when the
    // record cannot be read or its field is too large.
    static Environment decode(const Ondrix::Records::Serialization::Bytes& bytes);
    // Takes a decoded environment over as a whole and signals it.
    void adopt(Environment&& environment);
    // False (with a log line, the current state kept) when the record cannot be loaded.
    bool load(const Ondrix::Records::Serialization::Bytes& bytes, const char* who);
    Ondrix::Records::Serialization::Bytes serialize() const;
    // A new field of `size` with the current cache, receiving the bars that fit, one by one.
    void replaceField(FieldSize size, const std::vector<Ondrix::Records::RigidBar>& bars);
    void finishEdit();
    // Brings the bar records to the bars, then tells that the bars changed.
    void announceBars();
    // Rewrites the records of the bars that changed; the others stay as they are.
    void updateBarRecords();
    // Bar `index` in the numbering of getBar (field bars, then the dragged ones shifted).
    Ondrix::Records::RigidBar barAt(std::size_t index) const;
    QVector2D cellCentre(int32_t x, int32_t y) const;
    void publishOverlay(bool fits);
    Ondrix::Records::RigidBar shiftedDetached(const Ondrix::Records::RigidBar& bar) const;

    Environment m_environment;
    std::vector<Ondrix::Records::RigidBar> m_detachedBars;
    CellVector m_dragOffset{0, 0};
    UndoHistory<Ondrix::Records::Serialization::Bytes> m_history;
    QPointer<Float4x2dArrayBackground> m_detachedBarsOverlay;
    OndrixQt3DEngine::InstanceBuffer* m_barInstances;
    QVector2D m_lockIconOffset;
    RefusedBars m_refusedBars;
    // The record last written to serializedEnvironment and the state it loaded as.
    Ondrix::Records::Serialization::Bytes m_loadedRecord;
    Ondrix::Records::Serialization::Bytes m_loadedState;
};

} // namespace OndrixService
