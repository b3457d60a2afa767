/*
 * Keeps one editable rigid field together with its scheme, and turns records into it and back.
 * Edits of the placed bars end in finishEdit, which stores the serialized state in the history,
 * rewrites the instance records used for drawing and signals the change. Undo and redo decode a
 * stored state and adopt it in place of the current environment. A drag runs through detachBars,
 * moveDetachedBars and attachBars in that order; meanwhile the lifted bars live outside the field
 * and are numbered after its own bars. Without a field the editing calls return at once.
 */
#include "environment/RigidFieldEdit.h"

#include "environment/Float4x2dArrayBackground.h"
#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/QmlProperty.h"
#include "records/VuntEnvironmentRigid.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

#include <QDebug>
#include <QQmlEngine>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace Ondrix::Records;

namespace OndrixService {

namespace {

// Far beyond any field, and small enough that a shifted bar's cell and its body cells stay
// within int.
constexpr int kMaxDragOffset = 1 << 20;

// publishOverlay fills the map with the empty colour and paints the lifted bars in one of the
// other two, depending on whether the whole group can be put down.
const Float4 kEmptyColour{0, 0, 0, 0};
const Float4 kFittingColour{0, 1, 0, 0.3f};
const Float4 kBlockedColour{1, 0, 0, 0.3f};

// A coordinate that is not a number or lies beyond int gives a cell no field has.
int toCell(double value) {
    if (!std::isfinite(value)) {
        return -1;
    }
    // Casting a double outside int's range is undefined behaviour, so the value is clamped first:
    // 3e9 becomes 2147483647.
    const double clamped = std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                      static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(clamped);
}

// Bars are tried in list order against those already added, so of two that conflict the earlier
// one stays and the later one is dropped without a message. The cache is built from the scheme
// alone, which lets fields of different sizes share it.
std::shared_ptr<RigidEditorField> buildField(FieldSize size,
                                             const std::shared_ptr<const RigidEditorField::Cache>& cache,
                                             const std::vector<RigidBar>& bars) {
    auto field = std::make_shared<RigidEditorField>(size, cache);
    for (const RigidBar& bar : bars) {
        if (field->isBarAcceptable(bar)) {
            field->addBar(bar);
        }
    }
    return field;
}

} // namespace

RigidFieldEdit::RigidFieldEdit(QObject* parent)
    : QObject(parent), m_barInstances(new OndrixQt3DEngine::InstanceBuffer(this)) {
    // Six floats per instance, three for PLACE and then three for ICON. The array in
    // updateBarRecords must keep this order and count.
    m_barInstances->setLayout({{"PLACE", 3}, {"ICON", 3}});
    // Handed to QML through barInstances: it must not take the buffer for its own.
    QQmlEngine::setObjectOwnership(m_barInstances, QQmlEngine::CppOwnership);
}

RigidFieldEdit::~RigidFieldEdit() = default;

QSize RigidFieldEdit::fieldSize() const {
    if (!m_environment.field) {
        return QSize(0, 0);
    }
    return QSize(static_cast<int>(m_environment.field->width()),
                 static_cast<int>(m_environment.field->height()));
}

// Bars keep their cell coordinates, so the field grows or shrinks at its high x and high y sides,
// and bars that no longer pass isBarAcceptable are dropped. World positions do move, because
// cellCentre places the middle of the field at the origin.
void RigidFieldEdit::setFieldSize(const QSize& size) {
    guardQmlCall("RigidFieldEdit::setFieldSize", [&] {
        if (!m_environment.field) {
            return;
        }
        if (size.width() < 0 || size.height() < 0 || size.width() > VuntEnvironmentRigid::kMaxFieldSide ||
            size.height() > VuntEnvironmentRigid::kMaxFieldSide) {
            qCDebug(lcEnvironment).nospace()
                << "RigidFieldEdit::setFieldSize: " << size.width() << " x " << size.height()
                << " refused, each side must lie in 0.." << VuntEnvironmentRigid::kMaxFieldSide;
            return;
        }
        replaceField({size.width(), size.height()}, m_environment.field->bars());
        // Saved after the replacement, so that the history gets the new size. replaceField has
        // already signalled the size and the bars, which leaves just the record to announce.
        saveState();
        emit serializedEnvironmentChanged();
    });
}

void RigidFieldEdit::setCeiling(bool ceiling) {
    guardQmlCall("RigidFieldEdit::setCeiling", [&] {
        if (m_environment.ceiling == ceiling) {
            return;
        }
        // No state is pushed here. The ceiling is part of what serialize writes, so it reaches the
        // history with the next saved state.
        m_environment.ceiling = ceiling;
        emit ceilingChanged();
        emit serializedEnvironmentChanged();
    });
}

void RigidFieldEdit::setMarkersHeight(float height) {
    guardQmlCall("RigidFieldEdit::setMarkersHeight", [&] {
        if (m_environment.markersHeight == height) {
            return;
        }
        m_environment.markersHeight = height;
        emit markersHeightChanged();
        emit serializedEnvironmentChanged();
    });
}

Float4x2dArrayBackground* RigidFieldEdit::detachedBarsOverlay() const {
    return m_detachedBarsOverlay.data();
}

void RigidFieldEdit::setDetachedBarsOverlay(Float4x2dArrayBackground* overlay) {
    writeQmlProperty("RigidFieldEdit::setDetachedBarsOverlay", this, m_detachedBarsOverlay, overlay,
                     &RigidFieldEdit::detachedBarsOverlayChanged);
}

QVariant RigidFieldEdit::serializedEnvironment() const {
    return guardQmlCall("RigidFieldEdit::serializedEnvironment", QVariant(QByteArray()), [&] {
        if (!m_environment.field) {
            return QVariant(QByteArray());
        }
        // While the state equals the one taken right after loading, the loaded bytes are returned
        // unchanged. They still contain the bars that decode refused, so opening and storing an
        // environment without an edit does not lose them. After an edit the record holds the
        // field's bars only.
        const Serialization::Bytes state = serialize();
        return QVariant(toQByteArray(state == m_loadedState ? m_loadedRecord : state));
    });
}

void RigidFieldEdit::setSerializedEnvironment(const QVariant& value) {
    guardQmlCall("RigidFieldEdit::setSerializedEnvironment", [&] {
        const QByteArray bytes = value.toByteArray();
        qCDebug(lcEnvironment).nospace() << "serializedEnvironment: " << bytes.size() << " bytes";
        const Serialization::Bytes record = toRecordBytes(bytes);
        if (load(record, "RigidFieldEdit::setSerializedEnvironment")) {
            // The record and the state serialized from it form a pair that serializedEnvironment
            // compares, so they must be replaced together, and only after a successful load.
            m_loadedRecord = record;
            m_loadedState = serialize();
            // The counts are copied out of m_environment because undo and redo replace that as
            // well, and their states are written from the field's bars, without the refused ones.
            // The message thus keeps describing the record that was loaded.
            if (!(m_environment.refused == m_refusedBars)) {
                m_refusedBars = m_environment.refused;
                emit refusedBarsChanged();
            }
        }
        saveState();
    });
}

QString RigidFieldEdit::refusedBarsText() const {
    const int total = m_refusedBars.total();
    if (total == 0) {
        return QString();
    }
    QStringList reasons;
    if (m_refusedBars.outside > 0) {
        reasons << tr("outside the field");
    }
    if (m_refusedBars.taken > 0) {
        reasons << tr("on a taken cell");
    }
    if (m_refusedBars.crowded > 0) {
        reasons << tr("too close to another bar or to the field's edge");
    }
    // The last reason is taken off so that it can follow "or" while the others are joined by
    // commas: three reasons read "A, B or C", a single one stands alone. takeLast needs a
    // non-empty list, so a total above 0 must come with at least one count above 0.
    QString where = reasons.takeLast();
    if (!reasons.isEmpty()) {
        where = reasons.join(QStringLiteral(", ")) + tr(" or ") + where;
    }
    return total == 1 ? tr("1 bar of this environment lies %1 and is not shown").arg(where)
                      : tr("%1 bars of this environment lie %2 and are not shown").arg(total).arg(where);
}

// The sides are compared in 64 bits, before the callers narrow them, so a huge value cannot wrap
// into the allowed range. A side of exactly kMaxFieldSide passes. Failure is an exception, which
// the callers catch together with decoding errors.
void RigidFieldEdit::requireLoadableSize(const VuntEnvironmentRigidSize& size) {
    if (size.x > static_cast<uint64_t>(VuntEnvironmentRigid::kMaxFieldSide) ||
        size.y > static_cast<uint64_t>(VuntEnvironmentRigid::kMaxFieldSide)) {
        throw std::runtime_error("field of " + std::to_string(size.x) + " x " + std::to_string(size.y) +
                                 " cells exceeds " + std::to_string(VuntEnvironmentRigid::kMaxFieldSide) +
                                 " cells a side");
    }
}

// Builds a complete environment beside the current one and assigns no member, so an exception at
// any step leaves the editor as it was. Bars that do not fit are no error; they are counted by
// reason and left out.
RigidFieldEdit::Environment RigidFieldEdit::decode(const Serialization::Bytes& bytes) {
    const VuntEnvironmentRigid record = VuntEnvironmentRigid::deserialize(bytes);
    requireLoadableSize(record.size);
    Environment environment;
    environment.scheme.name = record.schemeName;
    environment.scheme.barLength = record.barLength;
    environment.scheme.barProportion = record.barProportion;
    environment.scheme.barSlope = record.barSlope;
    environment.scheme.barOffset = {record.barOffset.x, record.barOffset.y};
    environment.scheme.cellSize = record.cellSize;
    environment.ceiling = record.ceiling;
    environment.markersHeight = record.height;
    // The stencils come from the built-in scheme of that name; another name has none.
    if (const auto builtIn = VuntEnvironmentRigidScheme::find(record.schemeName)) {
        environment.scheme.footprint = builtIn->footprint;
        environment.scheme.borderProfile = builtIn->borderProfile;
    }
    // The geometry uses the record's own numbers even when a built-in scheme has the same name;
    // only the stencils are taken from the built-in one.
    environment.barGeometry = makeBarGeometry(record.barLength, record.barProportion, record.barSlope,
                                              {record.barOffset.x, record.barOffset.y});
    // Must come after the stencils have been filled in, since the cache is constructed from the
    // scheme as it stands now, and before the field, which takes the cache.
    environment.cache = std::make_shared<const RigidEditorField::Cache>(environment.scheme);
    environment.field = std::make_shared<RigidEditorField>(
        FieldSize{static_cast<int64_t>(record.size.x), static_cast<int64_t>(record.size.y)},
        environment.cache);
    // Each bar as the record has it, in record order, where the field can hold it. The
    // coordinates are compared whole: a bar far outside must not wrap onto a cell.
    RigidEditorField& field = *environment.field;
    for (const VuntEnvironmentRigidBar& stored : record.bars) {
        if (stored.x >= record.size.x || stored.y >= record.size.y) {
            ++environment.refused.outside;
            continue;
        }
        // Both coordinates are below the field's sides here, so the narrowing cannot change them.
        const RigidBar bar{static_cast<int32_t>(stored.x), static_cast<int32_t>(stored.y), stored.properties};
        // Asked before isBarAcceptable, so that a second bar on a cell is counted as taken and not
        // as crowded. With two bars at (3, 4) the first is placed, if it fits, and the second
        // raises this count.
        if (field.getBarIndex(bar.x, bar.y) != -1) {
            ++environment.refused.taken;
        } else if (!field.isBarAcceptable(bar)) {
            ++environment.refused.crowded;
        } else {
            field.addBar(bar);
        }
    }
    return environment;
}

// The environment is swapped in first and signalled afterwards, so handlers see the new one whole.
// Lifted bars and the drag offset are not part of Environment and stay as they are, which is why
// attachBars tests each bar again.
void RigidFieldEdit::adopt(Environment&& environment) {
    m_environment = std::move(environment);
    emit fieldSizeChanged();
    announceBars();
    emit serializedEnvironmentChanged();
    emit undoRedoStateChanged();
    emit ceilingChanged();
    emit markersHeightChanged();
    emit schemeChanged();
    const QVector2D offset = barOffset();
    // Unlike the signals above, this one is sent only when the value differs from the last one
    // announced.
    if (offset != m_lockIconOffset) {
        m_lockIconOffset = offset;
        emit lockIconOffsetChanged();
    }
}

// Decodes first and adopts only on success, so false means that the current environment is still
// in place. The history is not touched; setSerializedEnvironment saves a state itself, undo and
// redo do not. The name in who only serves the log.
bool RigidFieldEdit::load(const Serialization::Bytes& bytes, const char* who) {
    Environment environment;
    try {
        environment = decode(bytes);
    } catch (const std::exception& e) {
        qCWarning(lcEnvironment).nospace() << who << ": the environment was not loaded: " << e.what();
        return false;
    }
    adopt(std::move(environment));
    return true;
}

// Needs a field, so callers test for one or have just loaded it. The stencils are not written, as
// decode finds them again by scheme name, and lifted bars are missing because only the field's
// bars are read.
Serialization::Bytes RigidFieldEdit::serialize() const {
    VuntEnvironmentRigid record;
    record.schemeName = m_environment.scheme.name;
    record.size = {static_cast<uint64_t>(m_environment.field->width()),
                   static_cast<uint64_t>(m_environment.field->height())};
    record.barLength = m_environment.scheme.barLength;
    record.barProportion = m_environment.scheme.barProportion;
    record.barSlope = m_environment.scheme.barSlope;
    record.barOffset = {m_environment.scheme.barOffset.x, m_environment.scheme.barOffset.y};
    record.cellSize = m_environment.scheme.cellSize;
    record.ceiling = m_environment.ceiling;
    record.height = m_environment.markersHeight;
    record.fromRigidBars(m_environment.field->bars());
    return record.serialize();
}

// The bars argument may be the current field's own list, as in setFieldSize. That works because
// buildField has finished reading it before the old field is released by the assignment; the list
// must not be used after that. Saving the state and signalling the record are left to the caller.
void RigidFieldEdit::replaceField(FieldSize size, const std::vector<RigidBar>& bars) {
    m_environment.field = buildField(size, m_environment.cache, bars);
    emit fieldSizeChanged();
    announceBars();
}

// The state is saved before the signals go out, so a handler that asks for canUndo already gets
// the answer for the finished edit.
void RigidFieldEdit::finishEdit() {
    saveState();
    announceBars();
    emit serializedEnvironmentChanged();
}

void RigidFieldEdit::announceBars() {
    updateBarRecords();
    emit barsChanged();
}

// Rewrites the whole buffer in the numbering of barAt, field bars first and lifted bars after
// them. It has to run after each change of either list, or an index would point to another bar's
// record.
void RigidFieldEdit::updateBarRecords() {
    const std::size_t count = getBarsCount();
    m_barInstances->setCount(static_cast<int>(count));
    const QVector2D offset = barOffset();
    for (std::size_t index = 0; index < count; ++index) {
        const RigidBar bar = barAt(index);
        const int turns = OndrixService::barRotation(bar);
        const QVector2D centre = cellCentre(bar.x, bar.y);
        const int lockState = lockStateCode(bar);
        // The icon sits at the scheme's bar offset from the cell's centre, turned with the bar.
        static constexpr float kCos[] = {1, 0, -1, 0};
        static constexpr float kSin[] = {0, 1, 0, -1};
        // The tables give exact values for the four quarter turns. With turns at 1, c is 0 and s
        // is 1, so an offset of (0.2, 0.1) becomes (-0.1, 0.2).
        const float c = kCos[turns & 3];
        const float s = kSin[turns & 3];
        // The first three values fill PLACE with the cell's centre and the quarter turns, the last
        // three fill ICON with the icon's position and the lock code.
        const float record[] = {centre.x(),
                                centre.y(),
                                static_cast<float>(turns),
                                centre.x() + c * offset.x() - s * offset.y(),
                                centre.y() + s * offset.x() + c * offset.y(),
                                static_cast<float>(lockState)};
        m_barInstances->setInstance(static_cast<int>(index), record);
    }
}

// One index runs over both lists: with 5 bars on the field and 2 lifted, index 6 is the second
// lifted bar, returned at its dragged position. An index past both lists makes at() throw.
RigidBar RigidFieldEdit::barAt(std::size_t index) const {
    const std::size_t onField = m_environment.field ? m_environment.field->bars().size() : 0;
    if (index < onField) {
        return m_environment.field->bars()[index];
    }
    return shiftedDetached(m_detachedBars.at(index - onField));
}

// The origin is the middle of the field. For 4 cells of size 1, cell 0 has its centre at (0 + 1 -
// 4) / 2 = -1.5 and cell 3 at (6 + 1 - 4) / 2 = 1.5.
QVector2D RigidFieldEdit::cellCentre(int32_t x, int32_t y) const {
    const QSize size = fieldSize();
    const float s = m_environment.scheme.cellSize;
    return QVector2D((2.0f * static_cast<float>(x) + 1.0f - static_cast<float>(size.width())) * s / 2.0f,
                     (2.0f * static_cast<float>(y) + 1.0f - static_cast<float>(size.height())) * s / 2.0f);
}

// The list must not be the field's own, which is emptied before the list is read. Only the cell is
// tested, because addBar throws for one that is outside or taken; the distance to other bars is
// not tested here.
void RigidFieldEdit::replaceBars(const std::vector<RigidBar>& bars) {
    if (!m_environment.field) {
        return;
    }
    m_environment.field->clear();
    for (const RigidBar& bar : bars) {
        if (!m_environment.field->rect().contains(bar.x, bar.y) ||
            m_environment.field->getBarIndex(bar.x, bar.y) != -1) {
            qCDebug(lcEnvironment).nospace() << "RigidFieldEdit::replaceBars: dropped the bar at (" << bar.x
                                             << ", " << bar.y << "), outside the field or on a taken cell";
            continue;
        }
        m_environment.field->addBar(bar);
    }
    finishEdit();
}

// All or nothing: the indices are checked completely before the first removal, so one that is out
// of range or repeated leaves the field unchanged.
void RigidFieldEdit::removeBars(const std::vector<std::size_t>& indices) {
    if (!m_environment.field) {
        return;
    }
    const std::size_t count = m_environment.field->bars().size();
    std::vector<bool> seen(count, false);
    for (const std::size_t index : indices) {
        if (index >= count || seen[index]) {
            qCDebug(lcEnvironment).nospace() << "RigidFieldEdit::removeBars: bar index " << index
                                             << " is out of range or repeated; nothing removed";
            return;
        }
        seen[index] = true;
    }
    // The bars are copied out first, since removing one may renumber the rest and the given
    // indices refer to the numbering before the call.
    std::vector<RigidBar> removed;
    removed.reserve(indices.size());
    for (const std::size_t index : indices) {
        removed.push_back(m_environment.field->bars()[index]);
    }
    for (const RigidBar& bar : removed) {
        m_environment.field->removeBar(bar);
    }
    finishEdit();
}

// Sends the same signals as finishEdit but pushes no state, so the change does not become an undo
// step here.
void RigidFieldEdit::notifyBarsChanged() {
    announceBars();
    emit serializedEnvironmentChanged();
}

int RigidFieldEdit::lockStateCode(const RigidBar& bar) {
    switch (barLockKind(bar)) {
    case 0:
        return 4;
    case 1:
        // Only for lock kind 1 does the code depend on the direction: rotations 0 and 2 give 2,
        // rotations 1 and 3 give 3. A quarter turn of the field therefore changes the code
        // although rotate keeps the kind.
        return OndrixService::barRotation(bar) % 2 == 0 ? 2 : 3;
    case 2:
        return 1;
    default:
        return 0;
    }
}

QVector2D RigidFieldEdit::gridToWorld(QPoint cell) {
    return guardQmlCall("RigidFieldEdit::gridToWorld", QVector2D(),
                        [&] { return cellCentre(cell.x(), cell.y()); });
}

QPoint RigidFieldEdit::worldToGrid(QVector2D p) {
    return guardQmlCall("RigidFieldEdit::worldToGrid", QPoint(), [&] {
        const QSize size = fieldSize();
        const double s = m_environment.scheme.cellSize;
        // The inverse of cellCentre: with 4 cells of size 1, -1.5 gives floor(0.5) = 0. Floor
        // matters just outside the field, where -2.5 gives floor(-0.5) = -1, while a plain cast
        // would yield cell 0. A cell size of 0 makes the quotient infinite or not a number, which
        // toCell turns into -1.
        return QPoint(toCell(std::floor((p.x() + size.width() * s / 2.0) / s)),
                      toCell(std::floor((p.y() + size.height() * s / 2.0) / s)));
    });
}

QVector2D RigidFieldEdit::getBarCenterWorldSpace(int32_t x, int32_t y, int32_t r) {
    return guardQmlCall("RigidFieldEdit::getBarCenterWorldSpace", QVector2D(), [&] {
        // The mask maps any integer to one of the four quarter turns: 5 becomes 1 and -1 becomes
        // 3.
        const auto& points = m_environment.barGeometry.points[static_cast<std::size_t>(r & 3)];
        // Halfway between the bar's two ends, from the centre of its cell.
        const QVector2D middle((points[0].x + points[2].x) / 2.0f, (points[0].y + points[2].y) / 2.0f);
        return gridToWorld(QPoint(x, y)) + middle;
    });
}

QVector2D RigidFieldEdit::getBarCenterRelative() {
    return guardQmlCall("RigidFieldEdit::getBarCenterRelative", QVector2D(), [&] { return barOffset(); });
}

bool RigidFieldEdit::isBarAcceptable(int32_t x, int32_t y, int32_t r) {
    return guardQmlCall("RigidFieldEdit::isBarAcceptable", false, [&] {
        return m_environment.field &&
               m_environment.field->isBarAcceptable(RigidBar{x, y, barProperties(r & 3, 0)});
    });
}

// The tests go from the plainest reason to the most general one, so the user is told of an outside
// or occupied cell before spacing is blamed. An empty string means that the bar can be placed.
QString RigidFieldEdit::barRefusal(int32_t x, int32_t y, int32_t r) {
    return guardQmlCall("RigidFieldEdit::barRefusal", QString(), [&] {
        if (!m_environment.field) {
            return tr("No bar placed: there is no field");
        }
        const RigidEditorField& field = *m_environment.field;
        if (!field.rect().contains(x, y)) {
            return tr("No bar placed: the cell lies outside the field");
        }
        // Two lookups are needed: a bar may have this as its own cell, or may merely reach over it
        // from a neighbouring one.
        if (field.getBarIndex(x, y) != -1 || field.getCoveringBarIndex(x, y)) {
            return tr("No bar placed: another bar lies on this cell");
        }
        if (!field.isBarAcceptable(RigidBar{x, y, barProperties(r & 3, 0)})) {
            return tr("No bar placed: turned this way it would lie too close to another bar or to the "
                      "field's edge");
        }
        return QString();
    });
}

// A new bar starts with lock kind 0, which lockStateCode reports as 4.
void RigidFieldEdit::addBar(int32_t x, int32_t y, int32_t r) {
    guardQmlCall("RigidFieldEdit::addBar", [&] {
        if (!m_environment.field) {
            return;
        }
        // Footprints are the caller's test; a cell outside the field or already taken throws
        // before anything changes.
        m_environment.field->addBar(RigidBar{x, y, barProperties(r & 3, 0)});
        finishEdit();
    });
}

void RigidFieldEdit::removeBar(int32_t x, int32_t y) {
    guardQmlCall("RigidFieldEdit::removeBar", [&] {
        if (!m_environment.field) {
            return;
        }
        // Any cell the bar covers will do, not just its own. A cell without a bar ends the call
        // before finishEdit, so no undo step is stored.
        const auto bar = m_environment.field->getCoveringBar(x, y);
        if (!bar) {
            return;
        }
        m_environment.field->removeBar(*bar);
        finishEdit();
    });
}

void RigidFieldEdit::clear() {
    guardQmlCall("RigidFieldEdit::clear", [&] {
        if (!m_environment.field) {
            return;
        }
        m_environment.field->clear();
        finishEdit();
    });
}

// The field's sides swap and each bar's cell turns with it. On a field 4 wide and 3 high the bar
// at (0, 0) goes to (0, 3) when turned clockwise and to (2, 0) the other way. The lock kind is
// kept.
void RigidFieldEdit::rotate(bool clockwise) {
    guardQmlCall("RigidFieldEdit::rotate", [&] {
        if (!m_environment.field) {
            return;
        }
        const int32_t w = static_cast<int32_t>(m_environment.field->width());
        const int32_t h = static_cast<int32_t>(m_environment.field->height());
        std::vector<RigidBar> turned;
        turned.reserve(m_environment.field->bars().size());
        for (const RigidBar& bar : m_environment.field->bars()) {
            // Adding 3 modulo 4 is one step back without passing through a negative number:
            // rotation 0 becomes 3.
            const int rotation = clockwise ? (OndrixService::barRotation(bar) + 3) % 4
                                           : (OndrixService::barRotation(bar) + 1) % 4;
            const RigidBar moved =
                clockwise ? RigidBar{bar.y, w - 1 - bar.x, 0} : RigidBar{h - 1 - bar.y, bar.x, 0};
            turned.push_back(RigidBar{moved.x, moved.y, barProperties(rotation, barLockKind(bar))});
        }
        // Height comes first because the new width is the old height. The rebuild tests each
        // turned bar again and drops those that do not fit the new field.
        replaceField({h, w}, turned);
        finishEdit();
    });
}

void RigidFieldEdit::setBars(QVariant) {
    qCDebug(lcEnvironment)
        << "RigidFieldEdit::setBars has no effect; bars are changed through the editing calls";
}

// The overlay is connected here, once QML has set the initial properties, so it has to be assigned
// by then. The unique connection keeps a repeated call from delivering each map twice, and the map
// published at the end gives the overlay the field's extent.
void RigidFieldEdit::onComponentCompleted() {
    guardQmlCall("RigidFieldEdit::onComponentCompleted", [&] {
        if (m_detachedBarsOverlay) {
            connect(this, &RigidFieldEdit::detachedBarsCellsMapChanged, m_detachedBarsOverlay.data(),
                    &Float4x2dArrayBackground::onDataSourceChanged, Qt::UniqueConnection);
        }
        publishOverlay(true);
    });
}

size_t RigidFieldEdit::getBarsCount() const {
    return (m_environment.field ? m_environment.field->bars().size() : 0) + m_detachedBars.size();
}

// An index out of range yields (0, 0, 0), the same as an unturned bar at cell (0, 0), so callers
// must compare the index with getBarsCount first.
QVector3D RigidFieldEdit::getBar(size_t index) {
    return guardQmlCall("RigidFieldEdit::getBar", QVector3D(), [&] {
        if (index >= getBarsCount()) {
            qCDebug(lcEnvironment) << "RigidFieldEdit::getBar : bar not found";
            return QVector3D(0, 0, 0);
        }
        const RigidBar bar = barAt(index);
        return QVector3D(bar.x, bar.y, OndrixService::barRotation(bar));
    });
}

int RigidFieldEdit::getBarLockState(int x, int y) {
    return guardQmlCall("RigidFieldEdit::getBarLockState", kNoBarLockState, [&] {
        if (m_environment.field) {
            if (const auto bar = m_environment.field->getCoveringBar(x, y)) {
                return lockStateCode(*bar);
            }
        }
        // Lifted bars are found only by their own cell at the dragged position, while a bar on the
        // field answers for each cell it covers and is asked first.
        for (const RigidBar& detached : m_detachedBars) {
            const RigidBar shifted = shiftedDetached(detached);
            if (shifted.x == x && shifted.y == y) {
                return lockStateCode(shifted);
            }
        }
        qCDebug(lcEnvironment) << "RigidFieldEdit::getBarLockState, bar does not exist";
        return kNoBarLockState;
    });
}

// The state is loaded without being saved again, since stepping through the history is not a new
// edit. Nothing may push to the history until load has decoded the state it handed out.
void RigidFieldEdit::undo() {
    guardQmlCall("RigidFieldEdit::undo", [&] {
        if (const Serialization::Bytes* state = m_history.undo()) {
            emit undoRedoStateChanged();
            load(*state, "RigidFieldEdit::undo");
        }
    });
}

void RigidFieldEdit::redo() {
    guardQmlCall("RigidFieldEdit::redo", [&] {
        if (const Serialization::Bytes* state = m_history.redo()) {
            emit undoRedoStateChanged();
            load(*state, "RigidFieldEdit::redo");
        }
    });
}

bool RigidFieldEdit::canUndo() const {
    return m_history.canUndo();
}

bool RigidFieldEdit::canRedo() const {
    return m_history.canRedo();
}

void RigidFieldEdit::saveState() {
    guardQmlCall("RigidFieldEdit::saveState", [&] {
        // Without an environment there is nothing to go back to.
        if (!m_environment.field) {
            return;
        }
        m_history.push(serialize());
        emit undoRedoStateChanged();
    });
}

// Moves the given bars from the field into m_detachedBars, after checking all indices as
// removeBars does. No state is saved, so a whole drag becomes one undo step when attachBars
// finishes it.
void RigidFieldEdit::detachBars(std::vector<size_t> barsIds) {
    guardQmlCall(
        "RigidFieldEdit::detachBars", [&] {
            if (!m_environment.field) {
                return;
            }
            if (!m_detachedBars.empty()) {
                qCDebug(lcEnvironment)
                    << "RigidFieldEdit::detachBars: bars are still lifted off; attach them first";
                return;
            }
            const std::size_t count = m_environment.field->bars().size();
            std::vector<bool> seen(count, false);
            for (const std::size_t index : barsIds) {
                if (index >= count || seen[index]) {
                    qCDebug(lcEnvironment).nospace() << "RigidFieldEdit::detachBars: bar index " << index
                                                     << " is out of range or repeated; nothing lifted off";
                    return;
                }
                seen[index] = true;
            }
            m_dragOffset = {0, 0};
            // Copied in a pass of their own, because the indices hold only as long as no bar has
            // been removed.
            for (const std::size_t index : barsIds) {
                m_detachedBars.push_back(m_environment.field->bars()[index]);
            }
            for (const RigidBar& bar : m_detachedBars) {
                m_environment.field->removeBar(bar);
            }
            // No bar change is announced while bars are lifted off, but the view numbers the
            // lifted bars after the field's: its records follow the new numbering at once.
            updateBarRecords();
            publishOverlay(true);
        });
}

void RigidFieldEdit::attachBars() {
    guardQmlCall("RigidFieldEdit::attachBars", [&] {
        if (!m_environment.field) {
            return;
        }
        // If one bar of the group does not fit, the whole group returns to where it was lifted.
        // With three bars moved by (2, 0) and one of them blocked, none stays at the new place.
        if (!getDetachedBarsState()) {
            m_dragOffset = {0, 0};
        }
        // One by one: an undo or a resize during the drag may have left a bar without room
        // even where it was, and a bar already put down may block the next one.
        for (const RigidBar& bar : m_detachedBars) {
            const RigidBar shifted = shiftedDetached(bar);
            if (m_environment.field->isBarAcceptable(shifted)) {
                m_environment.field->addBar(shifted);
            } else {
                qCDebug(lcEnvironment).nospace() << "RigidFieldEdit::attachBars: dropped the bar at ("
                                                 << shifted.x << ", " << shifted.y << "), it no longer fits";
            }
        }
        // Cleared before finishEdit, because getBarsCount adds the lifted bars to the field's and
        // would count those just put down twice.
        m_detachedBars.clear();
        m_dragOffset = {0, 0};
        finishEdit();
        // With nothing lifted any more the map is empty, which removes the drag colours from the
        // overlay.
        publishOverlay(true);
    });
}

// The offset counts from where the bars were lifted and is not added up: a call with (1, 0)
// followed by one with (2, 0) leaves them 2 cells away, not 3.
void RigidFieldEdit::moveDetachedBars(int dx, int dy) {
    guardQmlCall("RigidFieldEdit::moveDetachedBars", [&] {
        if (!m_environment.field) {
            return;
        }
        m_dragOffset = {std::clamp(dx, -kMaxDragOffset, kMaxDragOffset),
                        std::clamp(dy, -kMaxDragOffset, kMaxDragOffset)};
        announceBars();
        publishOverlay(getDetachedBarsState());
    });
}

bool RigidFieldEdit::getDetachedBarsState() {
    return guardQmlCall("RigidFieldEdit::getDetachedBarsState", false, [&] {
        if (!m_environment.field) {
            return m_detachedBars.empty();
        }
        // Each lifted bar is tested against the field alone, not against the others of the group,
        // whose distances to each other do not change under a common shift. With no bar lifted the
        // result is true.
        return std::all_of(m_detachedBars.begin(), m_detachedBars.end(), [&](const RigidBar& bar) {
            return m_environment.field->isBarAcceptable(shiftedDetached(bar));
        });
    });
}

// The stored bar keeps its original cell and the shift is applied on each reading, so resetting
// the offset is enough to bring it back.
RigidBar RigidFieldEdit::shiftedDetached(const RigidBar& bar) const {
    return RigidBar{bar.x + m_dragOffset.x, bar.y + m_dragOffset.y, bar.properties};
}

void RigidFieldEdit::publishOverlay(bool fits) {
    Float4x2dArray map(m_environment.field ? m_environment.field->rect() : IntRect{}, kEmptyColour);
    if (m_environment.field) {
        const Float4 colour = fits ? kFittingColour : kBlockedColour;
        for (const RigidBar& bar : m_detachedBars) {
            for (const CellVector& cell : m_environment.field->getBarBodyCells(shiftedDetached(bar))) {
                // A dragged bar may reach past the field. Its cells outside have no entry in the
                // map and are skipped, so only the part inside is coloured.
                if (map.contains(cell.x, cell.y)) {
                    map(cell.x, cell.y) = colour;
                }
            }
        }
    }
    Float4x2dArrayQtWrap wrap(&map);
    // The map and its wrapper are locals that end with this call, so a receiver must read or copy
    // the data while the signal is being delivered; a queued connection would get a dangling
    // pointer.
    emit detachedBarsCellsMapChanged(&wrap);
}

} // namespace OndrixService
