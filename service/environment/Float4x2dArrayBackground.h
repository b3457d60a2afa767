#pragma once

#include "environment/FieldTextureBackground.h"

#include <QVariant>
#include <QVector4D>

#include <optional>

namespace OndrixService {

class Float4x2dArrayQtWrap;

// Receives the per-cell maps of one producer (selection, qualities, permissions, the dragged
// bars, cable routing) for the field view.
class Float4x2dArrayBackground : public FieldTextureBackground {
    Q_OBJECT
    Q_PROPERTY(
        bool useNormalization READ useNormalization WRITE setUseNormalization NOTIFY useNormalizationChanged)
    // The cell value its shader draws nothing for (a vector4d), or undefined when every value
    // shows something.
    Q_PROPERTY(QVariant blankCell READ blankCell WRITE setBlankCell NOTIFY blankCellChanged)
    // The map is empty or every cell holds the blank value: a layer drawing it would show
    // nothing, so it is not drawn at all.
    Q_PROPERTY(bool blank READ blank NOTIFY blankChanged)

public:
    explicit Float4x2dArrayBackground(QObject* parent = nullptr);

    bool useNormalization() const { return m_useNormalization; }
    // Applies to the next map; the values already held stay as they are.
    void setUseNormalization(bool useNormalization);

    // Divides positive values by the largest and negative ones by minus the smallest, so a
    // map of both signs fills -1..1; extremes near zero count as 1 and -1, and a map whose
    // extremes meet becomes all 0.
    static void normalize(QVector<qreal>& data);

    QVariant blankCell() const;
    // A vector4d, or anything else for none.
    void setBlankCell(const QVariant& blankCell);
    bool blank() const { return m_blank; }

signals:
    void useNormalizationChanged();
    void blankCellChanged();
    void blankChanged();

public slots:
    // Copies the wrapper's map; a null wrapper or one without a map (QML can create wrappers)
    // is ignored.
    void onDataSourceChanged(OndrixService::Float4x2dArrayQtWrap* qsource);

private slots:
    void updateBlank();

private:
    bool m_useNormalization = false;
    std::optional<QVector4D> m_blankCell;
    bool m_blank = true;
};

} // namespace OndrixService
