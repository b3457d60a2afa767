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

Float4x2dArrayBackground::Float4x2dArrayBackground(QObject* parent) : FieldTextureBackground(parent) {}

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
    if (std::fabs(max) < kNormalizationEpsilon) {
        max = 1;
    }
    if (std::fabs(min) < kNormalizationEpsilon) {
        min = -1;
    }
    if (!(std::fabs(max - min) > kNormalizationEpsilon)) {
        data.fill(0);
        return;
    }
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
        emit textureDataChanged();
    });
}

} // namespace OndrixService
