#pragma once

#include "engine/AbstractTextureConstructor.h"

#include <QVariantList>
#include <QVector>

namespace OndrixQt3DEngine {

// A texture from real numbers kept as floats (RGBA32F by default: four values a texel), so they
// go to the GPU without conversion.
class RgbaTextureConstructor : public AbstractTextureConstructor {
    Q_OBJECT

public:
    explicit RgbaTextureConstructor(QObject* parent = nullptr);
    void fillTexture(QOpenGLTexture* texture) override;
    const QVector<float>& data() const { return m_data; }

public slots:
    OndrixQt3DEngine::RgbaTextureConstructor* setTextureSize(const QSize& textureSize);
    // Each element as a float; one that does not convert becomes 0.
    OndrixQt3DEngine::RgbaTextureConstructor* setData(const QVariantList& textureSource);
    OndrixQt3DEngine::RgbaTextureConstructor* setData(const QVector<qreal>& textureSource);
    OndrixQt3DEngine::RgbaTextureConstructor* setTextureFormat(int textureFormat);
    OndrixQt3DEngine::RgbaTextureConstructor* setTexturePixelFormat(int texturePixelFormat);
    OndrixQt3DEngine::RgbaTextureConstructor* setTexturePixelType(int texturePixelType);

private:
    QVector<float> m_data;
};

} // namespace OndrixQt3DEngine
