#pragma once

#include "environment/FieldTextureBackground.h"

namespace OndrixService {

class Float4x2dArrayQtWrap;

// Receives the per-cell maps of one producer (selection, qualities, permissions, the dragged
// bars, cable routing) for the field view.
class Float4x2dArrayBackground : public FieldTextureBackground {
    Q_OBJECT
    Q_PROPERTY(
        bool useNormalization READ useNormalization WRITE setUseNormalization NOTIFY useNormalizationChanged)

public:
    explicit Float4x2dArrayBackground(QObject* parent = nullptr);

    bool useNormalization() const { return m_useNormalization; }
    // Applies to the next map; the values already held stay as they are.
    void setUseNormalization(bool useNormalization);

    // Divides positive values by the largest and negative ones by minus the smallest, so a
    // map of both signs fills -1..1; extremes near zero count as 1 and -1, and a map whose
    // extremes meet becomes all 0.
    static void normalize(QVector<qreal>& data);

signals:
    void useNormalizationChanged();

public slots:
    // Copies the wrapper's map; a null wrapper or one without a map (QML can create wrappers)
    // is ignored.
    void onDataSourceChanged(OndrixService::Float4x2dArrayQtWrap* qsource);

private:
    bool m_useNormalization = false;
};

} // namespace OndrixService
