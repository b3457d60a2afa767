/*
 * Holds the size and format shared by the texture constructors and performs the checked upload.
 * The store functions change a field and emit constructorChanged(); no GL call happens there. GL
 * work waits for fillFromData(), which reads the fields as they stand at that moment, so size,
 * formats and data may be set in any order beforehand.
 */
#include "engine/AbstractTextureConstructor.h"

#include "engine/TextureUpload.h"
#include "shell/Logging.h"

#include <QDebug>
#include <QOpenGLTexture>

namespace OndrixQt3DEngine {

AbstractTextureConstructor::AbstractTextureConstructor(QObject* parent)
    : QObject(parent), m_textureFormat(QOpenGLTexture::RGBA32F), m_texturePixelFormat(QOpenGLTexture::RGBA),
      m_texturePixelType(QOpenGLTexture::Float32) {}

void AbstractTextureConstructor::storeTextureSize(const QSize& textureSize) {
    if (textureSize == m_textureSize)
        return;
    m_textureSize = textureSize;
    emit constructorChanged();
}

void AbstractTextureConstructor::storeFormat(int textureFormat) {
    m_textureFormat = textureFormat;
    emit constructorChanged();
}

void AbstractTextureConstructor::storePixelFormat(int texturePixelFormat) {
    m_texturePixelFormat = texturePixelFormat;
    emit constructorChanged();
}

void AbstractTextureConstructor::storePixelType(int texturePixelType) {
    m_texturePixelType = texturePixelType;
    emit constructorChanged();
}

void AbstractTextureConstructor::fillFromData(QOpenGLTexture* texture, const void* data, qint64 bytes,
                                              const char* what) {
    const int64_t needed =
        uploadBytes(m_textureSize.width(), m_textureSize.height(), m_texturePixelFormat, m_texturePixelType);
    // A negative size needs its own test, since bytes < needed would be false for it and the
    // upload would go on. With the default four floats a texel, 2 x 2 texels need 64 bytes, so 48
    // are refused.
    if (needed < 0 || bytes < needed) {
        qCWarning(OndrixService::lcEngine).nospace()
            << "A " << m_textureSize.width() << " x " << m_textureSize.height() << " texture (" << what
            << ") of pixel format 0x" << Qt::hex << m_texturePixelFormat << " and type 0x"
            << m_texturePixelType << Qt::dec << " needs " << needed << " bytes, the data has " << bytes
            << "; nothing is uploaded";
        return;
    }
    // Size and format come before allocateStorage(), because QOpenGLTexture refuses to change
    // either once storage exists.
    texture->setSize(m_textureSize.width(), m_textureSize.height(), 1);
    texture->setFormat(QOpenGLTexture::TextureFormat(m_textureFormat));
    texture->allocateStorage(QOpenGLTexture::PixelFormat(m_texturePixelFormat),
                             QOpenGLTexture::PixelType(m_texturePixelType));
    texture->setData(0, QOpenGLTexture::PixelFormat(m_texturePixelFormat),
                     QOpenGLTexture::PixelType(m_texturePixelType), data);
}

} // namespace OndrixQt3DEngine
