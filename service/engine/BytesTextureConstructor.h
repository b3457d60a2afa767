#pragma once

#include "engine/AbstractTextureConstructor.h"

#include <QByteArray>
#include <QVariant>

namespace OndrixQt3DEngine {

// A texture from raw bytes, read as rows of texels, the first row at t = 0.
class BytesTextureConstructor : public AbstractTextureConstructor {
    Q_OBJECT

public:
    explicit BytesTextureConstructor(QObject* parent = nullptr);
    void fillTexture(QOpenGLTexture* texture) override;
    const QByteArray& data() const { return m_data; }

public slots:
    // The same size again changes nothing; the format setters signal also an equal value.
    OndrixQt3DEngine::BytesTextureConstructor* setTextureSize(const QSize& textureSize);
    // A value that cannot become a byte array changes nothing.
    OndrixQt3DEngine::BytesTextureConstructor* setData(const QVariant& textureSource);
    OndrixQt3DEngine::BytesTextureConstructor* setTextureFormat(int textureFormat);
    OndrixQt3DEngine::BytesTextureConstructor* setTexturePixelFormat(int texturePixelFormat);
    OndrixQt3DEngine::BytesTextureConstructor* setTexturePixelType(int texturePixelType);

private:
    QByteArray m_data;
};

} // namespace OndrixQt3DEngine
