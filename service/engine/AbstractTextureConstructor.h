#pragma once

#include <QObject>
#include <QSize>

class QOpenGLTexture;

namespace OndrixQt3DEngine {

// Fills an OGLTexture's GL texture at its first bind after a change. The format fields hold
// QOpenGLTexture's values (RGBA32F, RGBA, Float32 by default: four floats a texel).
class AbstractTextureConstructor : public QObject {
    Q_OBJECT

public:
    explicit AbstractTextureConstructor(QObject* parent = nullptr);

    // Gives the texture its size, format and storage and uploads the data (render thread,
    // context current).
    virtual void fillTexture(QOpenGLTexture* texture) = 0;

    QSize baseTextureSize() const { return m_textureSize; }
    int textureFormat() const { return m_textureFormat; }
    int texturePixelFormat() const { return m_texturePixelFormat; }
    int texturePixelType() const { return m_texturePixelType; }

signals:
    void constructorChanged();

protected:
    // The setters of the bytes and float constructors: the size signals only a change, the
    // formats every write.
    void storeTextureSize(const QSize& textureSize);
    void storeFormat(int textureFormat);
    void storePixelFormat(int texturePixelFormat);
    void storePixelType(int texturePixelType);
    // Uploads `data` of `bytes` bytes with the fields, after checking that it holds every texel
    // the upload reads; otherwise nothing is allocated (the texture samples black) and it logs.
    void fillFromData(QOpenGLTexture* texture, const void* data, qint64 bytes, const char* what);

    QSize m_textureSize{-1, -1};
    int m_textureFormat;
    int m_texturePixelFormat;
    int m_texturePixelType;
};

} // namespace OndrixQt3DEngine
