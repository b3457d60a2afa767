/*
 * Computes where each vertex attribute block starts in a single buffer, from the list lengths
 * alone and without touching GL. The blocks go through one lambda that shares a running offset, so
 * the order of the calls is the order in the buffer.
 */
#include "engine/VertexLayout.h"

#include <QOpenGLContext>

#include <limits>

namespace OndrixQt3DEngine {

namespace {
constexpr uint32_t kPositionTupleSize = 3;
constexpr uint32_t kNormalTupleSize = 3;
constexpr uint32_t kColorTupleSize = 4;
constexpr uint32_t kTexCoordTupleSize = 2;
} // namespace

VertexLayout vertexLayout(int positions, int normals, int colors, int texCoords) {
    VertexLayout layout;
    if (positions <= 0)
        return layout;
    uint64_t offset = 0;
    // With 4 positions, 4 normals, no colours and 4 texture coordinates, the offsets are 0, 48 and
    // 96, and the size is 128. A skipped block leaves the offset alone, so no gap appears.
    const auto block = [&](const char* name, int length, uint32_t tupleSize, uint32_t glType,
                           uint32_t bytes) {
        if (length == 0)
            return;
        if (length != positions) {
            layout.leftOut.append(name);
            return;
        }
        // The offset may be cut to 32 bits here for huge lists, but the size check below then
        // discards the attributes.
        layout.attributes.append({name, tupleSize, glType, uint32_t(offset)});
        offset += uint64_t(bytes) * uint64_t(positions);
    };
    block("POSITION", positions, kPositionTupleSize, GL_FLOAT, kPositionTupleSize * sizeof(float));
    block("NORMAL", normals, kNormalTupleSize, GL_FLOAT, kNormalTupleSize * sizeof(float));
    block("COLOR", colors, kColorTupleSize, GL_UNSIGNED_BYTE, kColorTupleSize);
    block("TEXCOORD", texCoords, kTexCoordTupleSize, GL_FLOAT, kTexCoordTupleSize * sizeof(float));
    // A buffer is allocated with an int size.
    if (offset > uint64_t(std::numeric_limits<int>::max())) {
        layout.attributes.clear();
        layout.leftOut = {"POSITION", "NORMAL", "COLOR", "TEXCOORD"};
        return layout;
    }
    layout.byteSize = uint32_t(offset);
    return layout;
}

} // namespace OndrixQt3DEngine
