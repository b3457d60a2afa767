/*
 * Holds the global values of a rigid environment as QML properties between two conversions.
 * setSerializedEnvironment decodes a record into the members, the setters change them one at a
 * time, and getSerializedEnvironment builds a fresh record from them. The scheme name and the bars
 * have no property and travel from load to save beside the edited values. The size in metres is
 * not stored but computed from the cells and the cell size, so a change of either has to signal it
 * too.
 */
#include "environment/RigidEnvironmentParametersEditorModel.h"

#include "environment/QmlProperty.h"
#include "environment/RigidFieldEdit.h"
#include "records/VuntEnvironmentRigid.h"
#include "records/VuntEnvironmentRigidScheme.h"
#include "shell/Logging.h"
#include "shell/QmlBoundary.h"
#include "shell/RecordBytes.h"

#include <QDebug>

#include <stdexcept>
#include <string>
#include <utility>

using namespace Ondrix::Records;

namespace OndrixService {

RigidEnvironmentParametersEditorModel::RigidEnvironmentParametersEditorModel(QObject* parent)
    : QObject(parent) {}

// The name belongs to this model alone: neither the reading nor the writing of a record touches
// it, so whoever stores the record has to store the name separately.
void RigidEnvironmentParametersEditorModel::setEnvironmentName(const QString& name) {
    guardQmlCall("RigidEnvironmentParametersEditorModel::setEnvironmentName", [&] {
        std::string value = name.toStdString();
        if (value == m_environmentName) {
            return;
        }
        m_environmentName = std::move(value);
        emit environmentNameChanged();
    });
}

// The narrowing to int keeps the value, because the sides come either from a QPoint or from a
// record that passed requireLoadableSize.
QPoint RigidEnvironmentParametersEditorModel::fieldSizeCells() const {
    return QPoint(static_cast<int>(m_widthCells), static_cast<int>(m_heightCells));
}

void RigidEnvironmentParametersEditorModel::setFieldSizeCells(const QPoint& size) {
    guardQmlCall("RigidEnvironmentParametersEditorModel::setFieldSizeCells", [&] {
        if (size.x() < 0 || size.y() < 0) {
            qCDebug(lcEnvironment).nospace()
                << "RigidEnvironmentParametersEditorModel::setFieldSizeCells: " << size.x() << " x "
                << size.y() << " refused, a side cannot be negative";
            return;
        }
        if (size == fieldSizeCells()) {
            return;
        }
        m_widthCells = size.x();
        m_heightCells = size.y();
        emit fieldSizeCellsChanged();
        // The metres follow from the cells, so a binding on fieldSizeMeters would keep the old
        // value without this second signal.
        emit fieldSizeMetersChanged();
    });
}

QVector2D RigidEnvironmentParametersEditorModel::fieldSizeMeters() const {
    // A field of 10 x 4 cells with a cell size of 0.5 gives 5 x 2. Before a cell size is set or
    // loaded the result is 0 x 0.
    return QVector2D(static_cast<float>(m_widthCells) * m_cellSize,
                     static_cast<float>(m_heightCells) * m_cellSize);
}

void RigidEnvironmentParametersEditorModel::setCeiling(bool ceiling) {
    writeQmlProperty("RigidEnvironmentParametersEditorModel::setCeiling", this, m_ceiling, ceiling,
                     &RigidEnvironmentParametersEditorModel::ceilingChanged);
}

void RigidEnvironmentParametersEditorModel::setHeight(float height) {
    writeQmlProperty("RigidEnvironmentParametersEditorModel::setHeight", this, m_height, height,
                     &RigidEnvironmentParametersEditorModel::heightChanged);
}

void RigidEnvironmentParametersEditorModel::setBarLength(float barLength) {
    writeQmlProperty("RigidEnvironmentParametersEditorModel::setBarLength", this, m_barLength, barLength,
                     &RigidEnvironmentParametersEditorModel::barLengthChanged);
}

void RigidEnvironmentParametersEditorModel::setBarOffset(const QVector2D& barOffset) {
    writeQmlProperty("RigidEnvironmentParametersEditorModel::setBarOffset", this, m_barOffset, barOffset,
                     &RigidEnvironmentParametersEditorModel::barOffsetChanged);
}

void RigidEnvironmentParametersEditorModel::setBarSlope(float barSlope) {
    writeQmlProperty("RigidEnvironmentParametersEditorModel::setBarSlope", this, m_barSlope, barSlope,
                     &RigidEnvironmentParametersEditorModel::barSlopeChanged);
}

void RigidEnvironmentParametersEditorModel::setBarProportion(float barProportion) {
    writeQmlProperty("RigidEnvironmentParametersEditorModel::setBarProportion", this, m_barProportion,
                     barProportion, &RigidEnvironmentParametersEditorModel::barProportionChanged);
}

// Written out by hand where the neighbouring setters use writeQmlProperty, which is given a single
// signal; a new cell size has to announce the size in metres as well.
void RigidEnvironmentParametersEditorModel::setCellSize(float cellSize) {
    guardQmlCall("RigidEnvironmentParametersEditorModel::setCellSize", [&] {
        if (m_cellSize == cellSize) {
            return;
        }
        m_cellSize = cellSize;
        emit cellSizeChanged();
        emit fieldSizeMetersChanged();
    });
}

void RigidEnvironmentParametersEditorModel::setSerializedEnvironment(QVariant inp) {
    guardQmlCall("RigidEnvironmentParametersEditorModel::setSerializedEnvironment", [&] {
        VuntEnvironmentRigid record;
        try {
            // Decoding and the size check work on the local record, so a failure in either returns
            // before the first member is written.
            record = VuntEnvironmentRigid::deserialize(toRecordBytes(inp.toByteArray()));
            RigidFieldEdit::requireLoadableSize(record.size);
        } catch (const std::exception& e) {
            qCWarning(lcEnvironment).nospace()
                << "RigidEnvironmentParametersEditorModel::setSerializedEnvironment: " << e.what();
            return;
        }
        m_schemeName = record.schemeName;
        m_bars = record.toRigidBars();
        // requireLoadableSize has bounded both sides, so the unsigned values fit the signed
        // members.
        m_widthCells = static_cast<int64_t>(record.size.x);
        m_heightCells = static_cast<int64_t>(record.size.y);
        m_ceiling = record.ceiling;
        m_height = record.height;
        m_barLength = record.barLength;
        m_barOffset = QVector2D(record.barOffset.x, record.barOffset.y);
        m_barSlope = record.barSlope;
        m_barProportion = record.barProportion;
        m_cellSize = record.cellSize;
        // The signals wait until the members are all assigned, so a handler that reads a second
        // property already gets the new record's value. They are sent without comparing old and
        // new values.
        emit fieldSizeCellsChanged();
        emit fieldSizeMetersChanged();
        emit ceilingChanged();
        emit heightChanged();
        emit barLengthChanged();
        emit barOffsetChanged();
        emit barSlopeChanged();
        emit barProportionChanged();
        emit cellSizeChanged();
    });
}

QVariant RigidEnvironmentParametersEditorModel::getSerializedEnvironment() {
    return guardQmlCall(
        "RigidEnvironmentParametersEditorModel::getSerializedEnvironment", QVariant(QByteArray()), [&] {
            VuntEnvironmentRigid record;
            record.schemeName = m_schemeName;
            // The sides are never negative, as setFieldSizeCells refuses such values; otherwise -1
            // would turn into the largest 64-bit number here.
            record.size = {static_cast<uint64_t>(m_widthCells), static_cast<uint64_t>(m_heightCells)};
            record.barLength = m_barLength;
            record.barProportion = m_barProportion;
            record.barSlope = m_barSlope;
            record.barOffset = {m_barOffset.x(), m_barOffset.y()};
            record.cellSize = m_cellSize;
            record.ceiling = m_ceiling;
            record.height = m_height;
            // The bars go back as they were loaded, without a test against a size edited since.
            // RigidFieldEdit::decode leaves out those beyond the field when it reads the record.
            record.fromRigidBars(m_bars);
            return QVariant(toQByteArray(record.serialize()));
        });
}

QStringList RigidEnvironmentParametersEditorModel::getSchemesNames() {
    return guardQmlCall("RigidEnvironmentParametersEditorModel::getSchemesNames", QStringList(), [] {
        QStringList names;
        for (const auto& scheme : VuntEnvironmentRigidScheme::table()) {
            names.append(QString::fromStdString(scheme.name));
        }
        return names;
    });
}

void RigidEnvironmentParametersEditorModel::loadFromScheme(QString schemeName) {
    guardQmlCall("RigidEnvironmentParametersEditorModel::loadFromScheme", [&] {
        const VuntEnvironmentRigidScheme scheme =
            VuntEnvironmentRigidScheme::find(schemeName.toStdString()).value_or(VuntEnvironmentRigidScheme{});
        // Each value is signalled right after it is set, so a handler of cellSizeChanged still
        // reads the previous bar values. Code that needs the whole geometry must wait for
        // barProportionChanged, the last signal.
        m_cellSize = scheme.cellSize;
        emit cellSizeChanged();
        emit fieldSizeMetersChanged();
        m_barSlope = scheme.barSlope;
        emit barSlopeChanged();
        m_barLength = scheme.barLength;
        emit barLengthChanged();
        m_barOffset = QVector2D(scheme.barOffset.x, scheme.barOffset.y);
        emit barOffsetChanged();
        m_barProportion = scheme.barProportion;
        emit barProportionChanged();
    });
}

} // namespace OndrixService
