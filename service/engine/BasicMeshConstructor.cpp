/*
 * Copies a mesh's CPU-side lists into GL buffers. fillVertexBuffer() gets a layout from the list
 * sizes, reserves the whole buffer and writes one block per attribute, keeping the attribute list
 * that describes the result. fillIndexBuffer() uploads the 16-bit indices separately. The two
 * return values have opposite senses: true means nothing to do for vertices, but filled for
 * indices.
 */
#include "engine/BasicMeshConstructor.h"

#include "engine/VertexLayout.h"
#include "shell/Logging.h"

#include <QDebug>
#include <QOpenGLBuffer>

#include <cstring>

namespace OndrixQt3DEngine {

BasicMeshConstructor::BasicMeshConstructor(QObject* parent) : OpenGlEngineObject(parent) {}

uint32_t BasicMeshConstructor::packColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    const uint8_t bytes[4] = {red, green, blue, alpha};
    uint32_t word = 0;
    // Copying the bytes keeps red first in memory on any byte order; shifts would not. Bytes 1, 2,
    // 3, 4 read as 0x04030201 on a little-endian machine.
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

void BasicMeshConstructor::clear() {
    m_positions.clear();
    m_normals.clear();
    m_colors.clear();
    m_texCoords.clear();
    m_indices.clear();
}

bool BasicMeshConstructor::fillVertexBuffer(QOpenGLBuffer& buffer) {
    if (m_positions.isEmpty())
        return true;
    const VertexLayout layout =
        vertexLayout(m_positions.size(), m_normals.size(), m_colors.size(), m_texCoords.size());
    for (const QByteArray& name : layout.leftOut) {
        qCWarning(OndrixService::lcEngine).nospace().noquote()
            << "In the mesh, the " << name << " block does not have one entry per position ("
            << m_positions.size() << "); it is left out";
    }
    m_attributes = layout.attributes;
    if (buffer.isCreated())
        buffer.destroy();
    buffer.create();
    buffer.bind();
    buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    // Reserves space without data; the loop then writes each block at its own offset. Four
    // positions, for example, take 48 bytes and their four colours 16.
    buffer.allocate(int(layout.byteSize));
    for (const VertexAttribute& attribute : layout.attributes) {
        const void* data = nullptr;
        int bytes = 0;
        if (attribute.name == "POSITION") {
            data = m_positions.constData();
            bytes = m_positions.size() * int(sizeof(QVector3D));
        } else if (attribute.name == "NORMAL") {
            data = m_normals.constData();
            bytes = m_normals.size() * int(sizeof(QVector3D));
        } else if (attribute.name == "COLOR") {
            data = m_colors.constData();
            bytes = m_colors.size() * int(sizeof(uint32_t));
        } else {
            // Any name other than the three above is taken as texture coordinates, so a new kind
            // of attribute needs its own branch.
            data = m_texCoords.constData();
            bytes = m_texCoords.size() * int(sizeof(QVector2D));
        }
        buffer.write(int(attribute.byteOffset), data, bytes);
    }
    buffer.release();
    return false;
}

bool BasicMeshConstructor::fillIndexBuffer(QOpenGLBuffer& buffer) {
    if (m_indices.isEmpty())
        return false;
    // Unlike the vertex buffer, an existing index buffer is kept, and allocate() replaces its
    // contents.
    if (!buffer.isCreated())
        buffer.create();
    buffer.bind();
    buffer.setUsagePattern(QOpenGLBuffer::StaticDraw);
    buffer.allocate(m_indices.constData(), m_indices.size() * int(sizeof(uint16_t)));
    buffer.release();
    return true;
}

} // namespace OndrixQt3DEngine
