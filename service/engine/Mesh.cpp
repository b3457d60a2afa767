/*
 * Turns a constructor's data into a vertex buffer and an optional index buffer and issues the GL
 * call that draws them, once or as many copies. Assigning a constructor only marks the buffers
 * dirty; draw fills them, when a context is current, and keeps its own copy of the layout, counts
 * and primitive. Each draw then connects the attributes that the program takes, draws, and
 * switches those attributes off again.
 */
#include "engine/Mesh.h"

#include "engine/HeldObject.h"
#include "engine/InstanceBuffer.h"
#include "engine/LinedMeshConstructor.h"
#include "engine/TriangledMeshConstructor.h"
#include "shell/Logging.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace OndrixQt3DEngine {

Mesh::Mesh(QObject* parent) : Container(parent) {}

// The buffers are shared GL resources: destroyed without a current context, Qt frees them the
// next time a context of the share group is made current.
Mesh::~Mesh() {
    if (m_vertexBuffer.isCreated())
        m_vertexBuffer.destroy();
    if (m_indexBuffer.isCreated())
        m_indexBuffer.destroy();
}

void Mesh::setConstructor(BasicMeshConstructor* constructor) {
    // Compared before replaceHeld puts the new object in place; afterwards the two would no longer
    // differ.
    const bool another = constructor != m_constructor;
    replaceHeld(m_constructor, constructor, this);
    m_buffersDirty = true;
    if (another)
        emit constructorChanged();
    // Sent for the same object too: MeshRenderer connects this signal to the viewport's markDirty,
    // whereas the dirty mark above is only looked at once something draws.
    emit meshUpdated();
}

TriangledMeshConstructor* Mesh::newTriangledConstructor() {
    return new TriangledMeshConstructor(this);
}

LinedMeshConstructor* Mesh::newLinedConstructor() {
    return new LinedMeshConstructor(this);
}

void Mesh::draw(QOpenGLShaderProgram* program, InstanceBuffer* instances) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !m_constructor || !program)
        return;
    if (instances) {
        if (instances->count() == 0)
            return;
        if (!InstanceBuffer::instancingAvailable(context)) {
            // One flag for all meshes: the check runs at every instanced draw, and without it the
            // warning would be repeated each time.
            static bool told = false;
            if (!std::exchange(told, true))
                qCWarning(OndrixService::lcEngine)
                    << "Mesh: this OpenGL context cannot draw copies of a mesh;"
                    << "instanced renderers draw nothing";
            return;
        }
    }
    if (m_buffersDirty) {
        // The two results have opposite senses: true means no vertices here, but indices present
        // on the next line.
        m_vertexBufferEmpty = m_constructor->fillVertexBuffer(m_vertexBuffer);
        m_hasIndexBuffer = m_constructor->fillIndexBuffer(m_indexBuffer);
        // What the buffers hold: the constructor's lists may grow before it is assigned again.
        if (!m_vertexBufferEmpty) {
            m_attributes = m_constructor->attributes();
            m_vertexCount = m_constructor->vertexCount();
        }
        if (m_hasIndexBuffer) {
            m_indexCount = m_constructor->indexCount();
            const QVector<uint16_t>& indices = m_constructor->indices();
            // An index equal to the vertex count is already out of range: 4 vertices allow 0 to 3,
            // so a largest index of 4 stops the mesh. Marking the vertices as empty keeps it
            // undrawn until the next assignment, so the warning comes once per fill. Reading the
            // maximum relies on the list not being empty when m_hasIndexBuffer is set.
            if (!m_vertexBufferEmpty && *std::max_element(indices.begin(), indices.end()) >= m_vertexCount) {
                qCWarning(OndrixService::lcEngine)
                    << "A mesh index refers past the" << m_vertexCount << "vertices; nothing is drawn";
                m_vertexBufferEmpty = true;
            }
        }
        m_primitiveMode = m_constructor->primitiveMode();
        m_buffersDirty = false;
    }
    const QVector<VertexAttribute>& attributes = m_attributes;
    if (m_vertexBufferEmpty || attributes.isEmpty())
        return;

    QOpenGLFunctions* gl = context->functions();
    QVarLengthArray<GLuint, 4> enabled;
    m_vertexBuffer.bind();
    for (const VertexAttribute& attribute : attributes) {
        // The location is -1 when the linked program has no active input of that name, also when
        // the shader declares it without using it.
        const int location = program->attributeLocation(attribute.name.constData());
        if (location < 0)
            continue;
        gl->glEnableVertexAttribArray(GLuint(location));
        // Stride 0 means that the values of one attribute lie back to back from byteOffset on:
        // with three floats, vertices are 12 bytes apart. COLOR is normalised, so an unsigned byte
        // of 255 reaches the shader as 1.0; for floats the flag has no effect.
        gl->glVertexAttribPointer(GLuint(location), GLint(attribute.tupleSize), GLenum(attribute.glType),
                                  attribute.name == "COLOR" ? GL_TRUE : GL_FALSE, 0,
                                  reinterpret_cast<const void*>(quintptr(attribute.byteOffset)));
        enabled.append(GLuint(location));
    }
    // Each attribute pointer has recorded the buffer bound when it was set, so the draw calls
    // below do not need this binding.
    m_vertexBuffer.release();

    const GLenum mode = GLenum(m_primitiveMode);
    if (instances) {
        QOpenGLExtraFunctions* extra = context->extraFunctions();
        QVarLengthArray<uint32_t, 8> perCopy;
        // `perCopy` is passed from bind to unbind, so the two calls must stay paired around the
        // draw.
        instances->bind(program, *extra, perCopy);
        if (m_hasIndexBuffer) {
            m_indexBuffer.bind();
            extra->glDrawElementsInstanced(mode, m_indexCount, GL_UNSIGNED_SHORT, nullptr,
                                           instances->count());
            m_indexBuffer.release();
        } else {
            extra->glDrawArraysInstanced(mode, 0, m_vertexCount, instances->count());
        }
        InstanceBuffer::unbind(*extra, perCopy);
    } else if (m_hasIndexBuffer) {
        m_indexBuffer.bind();
        // With an index buffer bound, the null pointer means offset 0 in that buffer, not an
        // address; the binding has to last until the call returns.
        gl->glDrawElements(mode, m_indexCount, GL_UNSIGNED_SHORT, nullptr);
        m_indexBuffer.release();
    } else {
        gl->glDrawArrays(mode, 0, m_vertexCount);
    }
    // An input the next mesh lacks must get no array: left enabled, it would read this mesh's
    // buffer (wrong colours, reads past its end, a stale pointer once the buffer is deleted).
    for (GLuint location : enabled)
        gl->glDisableVertexAttribArray(location);
}

bool Mesh::intersectsRay(const QVector3D&, const QVector3D&, AbstractTransform*) {
    return false;
}

} // namespace OndrixQt3DEngine
