#pragma once

#include "engine/BasicMeshConstructor.h"
#include "engine/Container.h"

#include <QOpenGLBuffer>
#include <QPointer>
#include <QVector3D>

class QOpenGLShaderProgram;

namespace OndrixQt3DEngine {

class AbstractTransform;
class InstanceBuffer;
class LinedMeshConstructor;
class TriangledMeshConstructor;

// A drawable shape: holds one constructor, builds the GPU buffers from it at the first draw after
// each assignment and draws them with whatever program the renderer has bound.
class Mesh : public Container {
    Q_OBJECT
    // Every write, also of the same object, rebuilds the buffers at the next draw (meshUpdated);
    // constructorChanged comes only with another object.
    Q_PROPERTY(OndrixQt3DEngine::BasicMeshConstructor* constructor READ constructor WRITE setConstructor
                   NOTIFY constructorChanged)

public:
    explicit Mesh(QObject* parent = nullptr);
    ~Mesh() override;

    BasicMeshConstructor* constructor() const { return m_constructor; }
    // A different constructor replaces the previous one, which is deleted only when this mesh is
    // its QObject parent or it has none: a constructor that someone else owns stays theirs.
    void setConstructor(BasicMeshConstructor* constructor);

    // Draws with the bound `program` (render thread, context current). Draws nothing without a
    // context, a constructor (also one its owner deleted), positions or attributes. With
    // `instances`, draws one copy per record in one call, the records' attributes advancing per
    // copy; nothing without records, or where the context cannot draw copies (said once).
    void draw(QOpenGLShaderProgram* program, InstanceBuffer* instances = nullptr);
    // The ray test asked by the raycaster; no page casts rays, so it reports no hit.
    bool intersectsRay(const QVector3D& direction, const QVector3D& origin, AbstractTransform* transform);

public slots:
    // A new constructor with this mesh as its QObject parent; not assigned.
    OndrixQt3DEngine::TriangledMeshConstructor* newTriangledConstructor();
    OndrixQt3DEngine::LinedMeshConstructor* newLinedConstructor();

signals:
    void constructorChanged();
    void meshUpdated();

private:
    QPointer<BasicMeshConstructor> m_constructor;
    QOpenGLBuffer m_vertexBuffer{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer m_indexBuffer{QOpenGLBuffer::IndexBuffer};
    bool m_hasIndexBuffer = false;
    bool m_vertexBufferEmpty = true;
    bool m_buffersDirty = false;
    // The layout, counts and primitive of what the buffers hold, taken when they were filled.
    QVector<VertexAttribute> m_attributes;
    int m_vertexCount = 0;
    int m_indexCount = 0;
    uint32_t m_primitiveMode = 4;
};

} // namespace OndrixQt3DEngine
