#pragma once

#include <QByteArray>

#include <cstdint>

namespace OndrixQt3DEngine {

// One block of a mesh's vertex buffer: the shader input it feeds and where it lies.
struct VertexAttribute {
    QByteArray name; // looked up in the shader program: "POSITION", "NORMAL", "COLOR", "TEXCOORD"
    uint32_t tupleSize = 0;
    uint32_t glType = 0; // GL component type
    uint32_t byteOffset = 0;

    bool operator==(const VertexAttribute& other) const {
        return name == other.name && tupleSize == other.tupleSize && glType == other.glType &&
               byteOffset == other.byteOffset;
    }
};

} // namespace OndrixQt3DEngine
