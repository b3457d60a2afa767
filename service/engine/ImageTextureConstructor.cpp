/*
 * Keeps one CPU-side image and copies it into an OpenGL texture on request. The three loaders
 * replace that image from a QImage, a path or an SVG drawing and emit constructorChanged; none of
 * them touches OpenGL. The upload happens in fillTexture, which needs a current context. Each
 * loader returns the object itself, so calls can be chained.
 */
#include "engine/ImageTextureConstructor.h"

#include "shell/Logging.h"
#include "shell/QmlBoundary.h"

#include <QDebug>
#include <QImageReader>
#include <QOpenGLTexture>

namespace OndrixQt3DEngine {

namespace {
// Larger SVG renderings are refused: width x height x 4 bytes are allocated at once.
constexpr qint64 kMaxSvgPixels = 8192 * 8192;
} // namespace

ImageTextureConstructor::ImageTextureConstructor(QObject* parent) : AbstractTextureConstructor(parent) {}

// With a null image the texture is left exactly as it came in, so no storage is allocated for it
// here.
void ImageTextureConstructor::fillTexture(QOpenGLTexture* texture) {
    if (m_image.isNull())
        return;
    texture->setData(m_image, QOpenGLTexture::GenerateMipMaps);
    texture->generateMipMaps();
}

void ImageTextureConstructor::setTextureSize(const QSize& textureSize) {
    if (textureSize == m_textureSize)
        return;
    m_textureSize = textureSize;
    emit textureSizeChanged();
}

// An image equal to the held one emits nothing, unlike the two path loaders, which announce every
// call.
ImageTextureConstructor* ImageTextureConstructor::setTextureImage(const QImage& textureImage) {
    if (textureImage == m_image)
        return this;
    m_image = textureImage;
    emit constructorChanged();
    return this;
}

ImageTextureConstructor* ImageTextureConstructor::loadTextureFromPath(const QString& texturePath) {
    m_image = OndrixService::guardQmlCall("ImageTextureConstructor::loadTextureFromPath", QImage(),
                                          [&] { return QImage(texturePath); });
    emit textureSizeChanged();
    emit constructorChanged();
    return this;
}

ImageTextureConstructor* ImageTextureConstructor::loadTextureFromSvg(const QString& path, int width,
                                                                     int height) {
    // Widening before the multiplication matters: 65536 x 65536 wraps to 0 in 32 bits and would
    // pass the limit. 16384 x 4096 is exactly the limit and is still drawn.
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxSvgPixels) {
        qCWarning(OndrixService::lcEngine)
            << "An SVG texture drawing of" << width << "x" << height << "is refused";
        m_image = QImage();
    } else {
        // The image reader's SVG format draws the document scaled to exactly this size.
        QImageReader reader(path, "svg");
        reader.setScaledSize(QSize(width, height));
        QImage drawn = OndrixService::guardQmlCall("ImageTextureConstructor::loadTextureFromSvg", QImage(),
                                                   [&] { return reader.read(); });
        // A failed read and a drawing of another size end alike, so past the size check the image
        // measures width x height.
        if (drawn.isNull() || drawn.size() != QSize(width, height)) {
            drawn = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
        }
        m_image = drawn;
    }
    emit textureSizeChanged();
    emit constructorChanged();
    return this;
}

} // namespace OndrixQt3DEngine
