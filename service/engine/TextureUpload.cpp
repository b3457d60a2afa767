/*
 * Works out how many bytes a texture upload reads, so that a buffer can be checked against it.
 * bytesPerTexel combines the channel count of the format with the size of the type, and
 * uploadBytes extends that to whole rows. An unknown format or type shows up as 0 in the first and
 * becomes -1 in the second.
 */
#include "engine/TextureUpload.h"

#include <QOpenGLTexture>

namespace OndrixQt3DEngine {

namespace {

// DepthStencil counts as two channels; 0 marks an unknown format and carries through the
// multiplications below.
int channels(int pixelFormat) {
    switch (pixelFormat) {
    case QOpenGLTexture::Red:
    case QOpenGLTexture::Red_Integer:
    case QOpenGLTexture::Alpha:
    case QOpenGLTexture::Luminance:
    case QOpenGLTexture::Depth:
    case QOpenGLTexture::Stencil:
        return 1;
    case QOpenGLTexture::RG:
    case QOpenGLTexture::RG_Integer:
    case QOpenGLTexture::LuminanceAlpha:
    case QOpenGLTexture::DepthStencil:
        return 2;
    case QOpenGLTexture::RGB:
    case QOpenGLTexture::BGR:
    case QOpenGLTexture::RGB_Integer:
    case QOpenGLTexture::BGR_Integer:
        return 3;
    case QOpenGLTexture::RGBA:
    case QOpenGLTexture::BGRA:
    case QOpenGLTexture::RGBA_Integer:
    case QOpenGLTexture::BGRA_Integer:
        return 4;
    default:
        return 0;
    }
}

} // namespace

int bytesPerTexel(int pixelFormat, int pixelType) {
    const int count = channels(pixelFormat);
    switch (pixelType) {
    case QOpenGLTexture::Int8:
    case QOpenGLTexture::UInt8:
        return count;
    case QOpenGLTexture::Int16:
    case QOpenGLTexture::UInt16:
    case QOpenGLTexture::Float16:
    case QOpenGLTexture::Float16OES:
        return 2 * count;
    case QOpenGLTexture::Int32:
    case QOpenGLTexture::UInt32:
    case QOpenGLTexture::Float32:
        return 4 * count;
    // Packed types hold a whole texel.
    case QOpenGLTexture::UInt8_RG3B2:
    case QOpenGLTexture::UInt8_RG3B2_Rev:
        // Here the channel count only tells whether the format is known: RGB with UInt16_R5G6B5
        // takes 2 bytes, not 3 * 2.
        return count ? 1 : 0;
    case QOpenGLTexture::UInt16_RGB5A1:
    case QOpenGLTexture::UInt16_RGB5A1_Rev:
    case QOpenGLTexture::UInt16_R5G6B5:
    case QOpenGLTexture::UInt16_R5G6B5_Rev:
    case QOpenGLTexture::UInt16_RGBA4:
    case QOpenGLTexture::UInt16_RGBA4_Rev:
        return count ? 2 : 0;
    case QOpenGLTexture::UInt32_RGB10A2:
    case QOpenGLTexture::UInt32_RGB10A2_Rev:
    case QOpenGLTexture::UInt32_RGBA8:
    case QOpenGLTexture::UInt32_RGBA8_Rev:
    case QOpenGLTexture::UInt32_D24S8:
    case QOpenGLTexture::UInt32_RG11B10F:
    case QOpenGLTexture::UInt32_RGB9_E5:
        return count ? 4 : 0;
    case QOpenGLTexture::Float32_D32_UInt32_S8_X24:
        return count ? 8 : 0;
    default:
        return 0;
    }
}

int64_t uploadBytes(int width, int height, int pixelFormat, int pixelType) {
    const int texel = bytesPerTexel(pixelFormat, pixelType);
    if (width <= 0 || height <= 0 || texel == 0)
        return -1;
    const int64_t row = int64_t(width) * texel;
    const int64_t alignedRow = (row + 3) / 4 * 4;
    // Padding counts between rows but not after the last one. For 3 x 2 texels of RGB with UInt8,
    // a row is 9 bytes, aligned to 12, so the total is 12 * 1 + 9 = 21.
    const int64_t total = alignedRow * (height - 1) + row;
    // QOpenGLTexture and GL take sizes as int.
    return total > 0x7fffffff ? -1 : total;
}

} // namespace OndrixQt3DEngine
