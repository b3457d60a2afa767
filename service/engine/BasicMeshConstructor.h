#pragma once

#include "engine/OpenGlEngineObject.h"
#include "engine/VertexAttribute.h"

#include <QVector2D>
#include <QVector3D>
#include <QVector>

#include <cstdint>

class QOpenGLBuffer;

namespace OndrixQt3DEngine {

// Vertex data of a mesh in CPU-side lists, and its layout in GL buffers. Normals, colours and
// texture coordinates each hold no entry or one per position; colours are four bytes red,
// green, blue, alpha in memory order.
class BasicMeshConstructor : public OpenGlEngineObject {
    Q_OBJECT

public:
    static constexpr uint32_t positionTupleSize = 3;
    static constexpr uint32_t normalTupleSize = 3;
    static constexpr uint32_t texCoordTupleSize = 2;
    static constexpr uint32_t colorTupleSize = 4;

    explicit BasicMeshConstructor(QObject* parent = nullptr);

    virtual uint32_t primitiveMode() const { return m_primitiveMode; }
    int vertexCount() const { return m_positions.size(); }
    int indexCount() const { return m_indices.size(); }
    const QVector<VertexAttribute>& attributes() const { return m_attributes; }

    const QVector<QVector3D>& positions() const { return m_positions; }
    const QVector<QVector3D>& normals() const { return m_normals; }
    const QVector<uint32_t>& colors() const { return m_colors; }
    const QVector<QVector2D>& texCoords() const { return m_texCoords; }
    const QVector<uint16_t>& indices() const { return m_indices; }

    // Builds the vertex buffer anew (needs a current context). True when there are no
    // positions: the buffer and the attribute list then stay as they are.
    bool fillVertexBuffer(QOpenGLBuffer& buffer);
    // True when an index buffer was filled, false when there are no indices.
    bool fillIndexBuffer(QOpenGLBuffer& buffer);

    // A colour's bytes red, green, blue, alpha as one word, in that order in memory.
    static uint32_t packColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

public slots:
    // Empties the lists; the primitive and the attribute list stay.
    void clear();

protected:
    uint32_t m_primitiveMode = 4; // GL_TRIANGLES
    QVector<VertexAttribute> m_attributes;
    QVector<QVector3D> m_positions;
    QVector<QVector3D> m_normals;
    QVector<uint32_t> m_colors;
    QVector<QVector2D> m_texCoords;
    QVector<uint16_t> m_indices;
};

} // namespace OndrixQt3DEngine
