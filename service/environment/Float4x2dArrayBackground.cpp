/*
 * Turns a per-cell map into the flat list of reals a texture reads, optionally scaled to -1..1,
 * and keeps track of whether drawing it would show anything. A map arrives through
 * onDataSourceChanged, which copies it and emits textureDataChanged; that signal also drives
 * updateBlank, as does a change of the blank cell.
 */
#include "environment/Float4x2dArrayBackground.h"

#include "environment/Float4x2dArrayQtWrap.h"
#include "environment/QmlProperty.h"
#include "shell/QmlBoundary.h"

#include <cfloat>
#include <cmath>

namespace OndrixService {

namespace {
// Extremes closer to zero than this count as zero.
constexpr double kNormalizationEpsilon = 1e-5;
} // namespace

Float4x2dArrayBackground::Float4x2dArrayBackground(QObject* parent) : FieldTextureBackground(parent) {
    // Connected first, so blank is already up to date when handlers connected later to the same
    // signal run.
    connect(this, &FieldTextureBackground::textureDataChanged, this, &Float4x2dArrayBackground::updateBlank);
}

QVariant Float4x2dArrayBackground::blankCell() const {
    return m_blankCell ? QVariant(*m_blankCell) : QVariant();
}

void Float4x2dArrayBackground::setBlankCell(const QVariant& blankCell) {
    guardQmlCall("Float4x2dArrayBackground::setBlankCell", [&] {
        std::optional<QVector4D> cell;
        if (blankCell.userType() == QMetaType::QVector4D)
            cell = blankCell.value<QVector4D>();
        if (cell == m_blankCell)
            return;
        m_blankCell = cell;
        emit blankCellChanged();
        // The held values are judged again at once, without waiting for the next map.
        updateBlank();
    });
}

void Float4x2dArrayBackground::updateBlank() {
    const QVector<qreal>& values = data();
    // Without a blank cell only an empty map is blank.
    bool blank = values.isEmpty();
    if (!blank && m_blankCell) {
        const QVector4D cell = *m_blankCell;
        // Compared as the texture holds them: single-precision floats.
        const float blankValues[4] = {cell.x(), cell.y(), cell.z(), cell.w()};
        blank = true;
        for (int i = 0; blank && i < values.size(); ++i)
            blank = static_cast<float>(values[i]) == blankValues[i % 4];
    }
    if (blank != m_blank) {
        m_blank = blank;
        emit blankChanged();
    }
}

void Float4x2dArrayBackground::setUseNormalization(bool useNormalization) {
    writeQmlProperty("Float4x2dArrayBackground::setUseNormalization", this, m_useNormalization,
                     useNormalization, &Float4x2dArrayBackground::useNormalizationChanged);
}

void Float4x2dArrayBackground::normalize(QVector<qreal>& data) {
    double max = -DBL_MAX;
    double min = DBL_MAX;
    for (const qreal value : data) {
        // Comparisons with NaN are false, so NaN never becomes an extreme.
        if (value > max) {
            max = value;
        }
        if (value < min) {
            min = value;
        }
    }
    // Avoids 0 / 0: a map of -2 and 0 has the maximum 0, and its zero cells would become NaN.
    if (std::fabs(max) < kNormalizationEpsilon) {
        max = 1;
    }
    if (std::fabs(min) < kNormalizationEpsilon) {
        min = -1;
    }
    // The negated test also catches a NaN difference, as when both extremes are the same infinity.
    if (!(std::fabs(max - min) > kNormalizationEpsilon)) {
        data.fill(0);
        return;
    }
    // With values -2, 0 and 4 the extremes are -2 and 4, giving -1, 0 and 1. With 2 and 4 the
    // minimum goes unused, giving 0.5 and 1.
    for (qreal& value : data) {
        value = value < 0 ? -(value / min) : value / max;
    }
}

void Float4x2dArrayBackground::onDataSourceChanged(Float4x2dArrayQtWrap* qsource) {
    guardQmlCall("Float4x2dArrayBackground::onDataSourceChanged", [&] {
        if (qsource == nullptr || qsource->array() == nullptr) {
            return;
        }
        const Float4x2dArray& map = *qsource->array();
        const auto size = map.getSize();
        if (storeSize(QSize(static_cast<int>(size.first), static_cast<int>(size.second)))) {
            emit textureSizeChanged();
        }
        QVector<qreal>& values = data();
        const std::size_t cells = map.size();
        values.resize(static_cast<int>(cells * 4));
        // The map's storage runs row by row from the first row, as the texture wants it.
        const Float4* cell = map.data();
        qreal* out = values.data();
        for (std::size_t i = 0; i < cells; ++i) {
            out[4 * i] = cell[i].x;
            out[4 * i + 1] = cell[i].y;
            out[4 * i + 2] = cell[i].z;
            out[4 * i + 3] = cell[i].w;
        }
        if (m_useNormalization) {
            normalize(values);
        }
        // Emitted for every map, even an equal one, and only after scaling, so listeners never
        // read raw values when normalization is on.
        emit textureDataChanged();
    });
}

} // namespace OndrixService
