#pragma once

#include "engine/InstanceBuffer.h"
#include "engine/MeshRenderer.h"

#include <QPointer>

namespace OndrixQt3DEngine {

// Draws one copy of its mesh per record of `instances`, all in one draw call, with the material
// at the place of the nearest enclosing transform: the shader places each copy from the records'
// attributes. It joins its viewport's lists as one renderer, so a blended one is sorted as a
// whole by its transform. A changed record asks for a frame and rewrites only that record.
class InstancedMeshRenderer : public MeshRenderer {
    Q_OBJECT
    // Null or another kind of object clears it; without records nothing is drawn.
    Q_PROPERTY(QObject* instances READ instancesObject WRITE setInstances NOTIFY instancesChanged)

public:
    explicit InstancedMeshRenderer(QObject* parent = nullptr);

    void componentComplete() override;

    QObject* instancesObject() const { return m_instances; }
    InstanceBuffer* instances() const { return m_instances; }
    void setInstances(QObject* instances);

signals:
    void instancesChanged();

protected:
    bool hasSomethingToDraw() const override;
    void drawMesh(QOpenGLShaderProgram* program) override;

private:
    void follow();

    QPointer<InstanceBuffer> m_instances;
    QMetaObject::Connection m_following;
    bool m_complete = false;
};

} // namespace OndrixQt3DEngine
