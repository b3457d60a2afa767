#pragma once

#include "records/RigidBar.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector2D>

#include <cstdint>
#include <string>
#include <vector>

namespace OndrixService {

// The global parameters of a rigid environment for its parameters page: name, size in cells,
// ceiling, marker height and bar geometry. Reads a rigid record into the properties and writes
// them back as one, keeping the record's scheme name and bars as they were.
class RigidEnvironmentParametersEditorModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QString environmentName READ environmentName WRITE setEnvironmentName NOTIFY environmentNameChanged)
    Q_PROPERTY(QPoint fieldSizeCells READ fieldSizeCells WRITE setFieldSizeCells NOTIFY fieldSizeCellsChanged)
    Q_PROPERTY(QVector2D fieldSizeMeters READ fieldSizeMeters NOTIFY fieldSizeMetersChanged)
    Q_PROPERTY(bool ceiling READ ceiling WRITE setCeiling NOTIFY ceilingChanged)
    Q_PROPERTY(float height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(float barLength READ barLength WRITE setBarLength NOTIFY barLengthChanged)
    Q_PROPERTY(QVector2D barOffset READ barOffset WRITE setBarOffset NOTIFY barOffsetChanged)
    Q_PROPERTY(float barSlope READ barSlope WRITE setBarSlope NOTIFY barSlopeChanged)
    Q_PROPERTY(float barProportion READ barProportion WRITE setBarProportion NOTIFY barProportionChanged)
    Q_PROPERTY(float cellSize READ cellSize WRITE setCellSize NOTIFY cellSizeChanged)

public:
    explicit RigidEnvironmentParametersEditorModel(QObject* parent = nullptr);

    QString environmentName() const { return QString::fromStdString(m_environmentName); }
    void setEnvironmentName(const QString& name);
    QPoint fieldSizeCells() const;
    // A negative side is refused (the record's size is unsigned) and signals nothing.
    void setFieldSizeCells(const QPoint& size);
    QVector2D fieldSizeMeters() const;
    bool ceiling() const { return m_ceiling; }
    void setCeiling(bool ceiling);
    float height() const { return m_height; }
    void setHeight(float height);
    float barLength() const { return m_barLength; }
    void setBarLength(float barLength);
    QVector2D barOffset() const { return m_barOffset; }
    void setBarOffset(const QVector2D& barOffset);
    float barSlope() const { return m_barSlope; }
    void setBarSlope(float barSlope);
    float barProportion() const { return m_barProportion; }
    void setBarProportion(float barProportion);
    float cellSize() const { return m_cellSize; }
    void setCellSize(float cellSize);

    // Reads a rigid record; one that cannot be read (or whose field the editor could not
    // load) is logged and changes nothing. The name is not touched.
    Q_INVOKABLE void setSerializedEnvironment(QVariant inp);
    Q_INVOKABLE QVariant getSerializedEnvironment();
    Q_INVOKABLE QStringList getSchemesNames();
    // The geometry of a built-in scheme (all 0 for another name); size, ceiling, height, bars
    // and the kept scheme name stay.
    Q_INVOKABLE void loadFromScheme(QString schemeName);

signals:
    void environmentNameChanged();
    void fieldSizeCellsChanged();
    void fieldSizeMetersChanged();
    void ceilingChanged();
    void heightChanged();
    void barLengthChanged();
    void barOffsetChanged();
    void barSlopeChanged();
    void barProportionChanged();
    void cellSizeChanged();

private:
    std::string m_environmentName;
    int64_t m_widthCells = 0;
    int64_t m_heightCells = 0;
    bool m_ceiling = false;
    float m_height = 0;
    float m_barLength = 0;
    QVector2D m_barOffset;
    float m_barSlope = 0;
    float m_barProportion = 0;
    float m_cellSize = 0;
    std::vector<Ondrix::Records::RigidBar> m_bars;
    std::string m_schemeName;
};

} // namespace OndrixService
