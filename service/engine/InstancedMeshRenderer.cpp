#include "engine/InstancedMeshRenderer.h"

#include "engine/Viewport.h"

namespace OndrixQt3DEngine {

InstancedMeshRenderer::InstancedMeshRenderer(QObject* parent) : MeshRenderer(parent) {}

void InstancedMeshRenderer::componentComplete() {
    MeshRenderer::componentComplete();
    m_complete = true;
    follow();
}

void InstancedMeshRenderer::setInstances(QObject* instances) {
    auto* cast = qobject_cast<InstanceBuffer*>(instances);
    if (cast == m_instances)
        return;
    m_instances = cast;
    if (m_complete) {
        follow();
        if (m_viewport)
            m_viewport->requestRepaint();
    }
    emit instancesChanged();
}

// Direct: a record change only asks for a frame, and a field rotated rewrites a thousand
// records at once, which would otherwise queue a thousand calls.
void InstancedMeshRenderer::follow() {
    disconnect(m_following);
    if (m_viewport && m_instances)
        m_following =
            connect(m_instances, &InstanceBuffer::instancesChanged, m_viewport, &Viewport::markDirty);
}

bool InstancedMeshRenderer::hasSomethingToDraw() const {
    return m_instances && m_instances->count() > 0;
}

void InstancedMeshRenderer::drawMesh(QOpenGLShaderProgram* program) {
    if (mesh())
        mesh()->draw(program, m_instances);
}

} // namespace OndrixQt3DEngine
