/*
 * Stores the texture values, size and enabled flag that QML writes, each write running inside the
 * QML boundary. Values and size are compared with the held ones first, so an equal write emits
 * nothing. Subclasses that load their own data write through data() and storeSize(), and emit the
 * signals themselves.
 */
#include "environment/FieldTextureBackground.h"

#include "environment/QmlProperty.h"
#include "shell/QmlBoundary.h"

namespace OndrixService {

bool sameTextureData(const QVector<qreal>& a, const QVector<qreal>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Compared element by element because QVector's own == answers true at once for two copies
    // sharing one buffer, even when they hold a NaN.
    for (int i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) {
            return false;
        }
    }
    return true;
}

FieldTextureBackground::FieldTextureBackground(QObject* parent) : QObject(parent) {}

void FieldTextureBackground::setTextureData(const QVector<qreal>& data) {
    guardQmlCall("FieldTextureBackground::setTextureData", [&] {
        if (!sameTextureData(m_textureData, data)) {
            m_textureData = data;
            emit textureDataChanged();
        }
    });
}

void FieldTextureBackground::setTextureSize(const QSize& size) {
    guardQmlCall("FieldTextureBackground::setTextureSize", [&] {
        if (storeSize(size)) {
            emit textureSizeChanged();
        }
    });
}

void FieldTextureBackground::setEnabled(bool enabled) {
    writeQmlProperty("FieldTextureBackground::setEnabled", this, m_enabled, enabled,
                     &FieldTextureBackground::enabledChanged);
}

bool FieldTextureBackground::storeSize(const QSize& size) {
    if (m_textureSize == size) {
        return false;
    }
    m_textureSize = size;
    return true;
}

} // namespace OndrixService
