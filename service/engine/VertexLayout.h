#pragma once

#include "engine/VertexAttribute.h"

#include <QVector>

#include <cstdint>

namespace OndrixQt3DEngine {

// How a constructor's lists are laid out in one vertex buffer: consecutive blocks, not
// interleaved, positions first, then normals, colours and texture coordinates when present.
struct VertexLayout {
    QVector<VertexAttribute> attributes;
    uint32_t byteSize = 0;
    // Blocks whose length is neither 0 nor the number of positions: drawing them would read past
    // their end, so they are left out.
    QVector<QByteArray> leftOut;
};

// Pure: the layout for these list lengths. No positions gives an empty layout.
VertexLayout vertexLayout(int positions, int normals, int colors, int texCoords);

} // namespace OndrixQt3DEngine
