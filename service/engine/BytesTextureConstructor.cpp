/*
 * Supplies raw bytes to the upload inherited from AbstractTextureConstructor. Each setter returns
 * the object itself so that calls can be chained, and the bytes are checked against size and
 * format only when fillTexture() runs.
 */
#include "engine/BytesTextureConstructor.h"

namespace OndrixQt3DEngine {

BytesTextureConstructor::BytesTextureConstructor(QObject* parent) : AbstractTextureConstructor(parent) {}

void BytesTextureConstructor::fillTexture(QOpenGLTexture* texture) {
    fillFromData(texture, m_data.constData(), m_data.size(), "BytesTextureConstructor");
}

BytesTextureConstructor* BytesTextureConstructor::setTextureSize(const QSize& textureSize) {
    storeTextureSize(textureSize);
    return this;
}

BytesTextureConstructor* BytesTextureConstructor::setData(const QVariant& textureSource) {
    // A string converts as well and arrives as its UTF-8 bytes. Accepted data signals a change
    // even when it equals the old.
    if (!textureSource.canConvert<QByteArray>())
        return this;
    m_data = textureSource.toByteArray();
    emit constructorChanged();
    return this;
}

BytesTextureConstructor* BytesTextureConstructor::setTextureFormat(int textureFormat) {
    storeFormat(textureFormat);
    return this;
}

BytesTextureConstructor* BytesTextureConstructor::setTexturePixelFormat(int texturePixelFormat) {
    storePixelFormat(texturePixelFormat);
    return this;
}

BytesTextureConstructor* BytesTextureConstructor::setTexturePixelType(int texturePixelType) {
    storePixelType(texturePixelType);
    return this;
}

} // namespace OndrixQt3DEngine
