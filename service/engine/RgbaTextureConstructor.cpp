/*
 * Keeps texture data as a list of floats and hands it to fillFromData when the texture is filled.
 * The two setData overloads replace the whole list and emit constructorChanged once it is
 * complete, so listeners never see half of it through that signal. The setters return this, which
 * lets calls be chained.
 */
#include "engine/RgbaTextureConstructor.h"

#include "shell/QmlBoundary.h"

namespace OndrixQt3DEngine {

RgbaTextureConstructor::RgbaTextureConstructor(QObject* parent) : AbstractTextureConstructor(parent) {}

void RgbaTextureConstructor::fillTexture(QOpenGLTexture* texture) {
    // The length is passed in bytes, multiplied in 64 bits: 2 x 2 texels of four floats are 16
    // values, or 64 bytes.
    fillFromData(texture, m_data.constData(), qint64(m_data.size()) * qint64(sizeof(float)),
                 "RgbaTextureConstructor");
}

RgbaTextureConstructor* RgbaTextureConstructor::setTextureSize(const QSize& textureSize) {
    storeTextureSize(textureSize);
    return this;
}

RgbaTextureConstructor* RgbaTextureConstructor::setData(const QVariantList& textureSource) {
    OndrixService::guardQmlCall("RgbaTextureConstructor::setData", [&] {
        m_data.clear();
        m_data.reserve(textureSource.size());
        for (const QVariant& element : textureSource) {
            if (element.userType() == QMetaType::Float) {
                m_data.append(element.toFloat());
                continue;
            }
            bool converted = false;
            const float value = element.toFloat(&converted);
            // A zero holds the place of a bad element, so [1, "x", 3] becomes 1, 0, 3; leaving it
            // out would shift all later channels.
            m_data.append(converted ? value : 0.0f);
        }
        emit constructorChanged();
    });
    return this;
}

RgbaTextureConstructor* RgbaTextureConstructor::setData(const QVector<qreal>& textureSource) {
    OndrixService::guardQmlCall("RgbaTextureConstructor::setData", [&] {
        m_data.clear();
        m_data.reserve(textureSource.size());
        for (qreal value : textureSource)
            m_data.append(float(value));
        emit constructorChanged();
    });
    return this;
}

RgbaTextureConstructor* RgbaTextureConstructor::setTextureFormat(int textureFormat) {
    storeFormat(textureFormat);
    return this;
}

RgbaTextureConstructor* RgbaTextureConstructor::setTexturePixelFormat(int texturePixelFormat) {
    storePixelFormat(texturePixelFormat);
    return this;
}

RgbaTextureConstructor* RgbaTextureConstructor::setTexturePixelType(int texturePixelType) {
    storePixelType(texturePixelType);
    return this;
}

} // namespace OndrixQt3DEngine
