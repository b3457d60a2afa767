#pragma once

#include "engine/AbstractTextureConstructor.h"

#include <QImage>

namespace OndrixQt3DEngine {

// A texture from an image (a file, a resource, an SVG drawn at a chosen size, or a QImage),
// uploaded as 8-bit RGBA with mipmaps.
class ImageTextureConstructor : public AbstractTextureConstructor {
    Q_OBJECT
    // Reads the image's size; a write only stores the base size, which this class never reads.
    Q_PROPERTY(QSize textureSize READ textureSize WRITE setTextureSize NOTIFY textureSizeChanged)

public:
    explicit ImageTextureConstructor(QObject* parent = nullptr);
    void fillTexture(QOpenGLTexture* texture) override;

    QSize textureSize() const { return m_image.size(); }
    void setTextureSize(const QSize& textureSize);
    const QImage& image() const { return m_image; }

public slots:
    OndrixQt3DEngine::ImageTextureConstructor* setTextureImage(const QImage& textureImage);
    // A path that cannot be read gives a null image.
    OndrixQt3DEngine::ImageTextureConstructor* loadTextureFromPath(const QString& texturePath);
    // The document drawn over the whole width x height, whatever its own size; one that cannot be
    // read leaves a transparent image of that size.
    OndrixQt3DEngine::ImageTextureConstructor* loadTextureFromSvg(const QString& path, int width, int height);

signals:
    void textureSizeChanged();

private:
    QImage m_image;
};

} // namespace OndrixQt3DEngine
