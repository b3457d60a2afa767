#pragma once

#include <cstdint>

namespace OndrixQt3DEngine {

// Bytes one texel takes for a pixel format and type (QOpenGLTexture's values, which are the GL
// enumerants); 0 when the pair is unknown.
int bytesPerTexel(int pixelFormat, int pixelType);

// Bytes an upload of width x height texels reads with rows aligned to 4 bytes; -1 when the
// size is not positive, the pair unknown, or the size too large.
int64_t uploadBytes(int width, int height, int pixelFormat, int pixelType);

} // namespace OndrixQt3DEngine
