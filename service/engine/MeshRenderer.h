#pragma once

#include "engine/Container.h"
#include "engine/IRenderable.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/ViewportInvalidater.h"

#include <QPointer>
#include <QQmlParserStatus>

class QOpenGLShaderProgram;

namespace OndrixQt3DEngine {

// Puts a Mesh on screen with a Material at the place of the nearest enclosing transform. It
// joins its viewport's plain or blended list once, at completion, and asks for a frame when its
// mesh, material, textures or transform change.
class MeshRenderer : public Container,
                     public ViewportInvalidater,
                     public IRenderable,
                     public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus OndrixQt3DEngine::IRenderable)
    // Null, another kind of object, or the same one is ignored: neither can be removed once set.
    Q_PROPERTY(QObject* material READ materialObject WRITE setMaterial NOTIFY materialChanged)
    Q_PROPERTY(QObject* mesh READ meshObject WRITE setMesh NOTIFY meshChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    explicit MeshRenderer(QObject* parent = nullptr);
    ~MeshRenderer() override;

    void classBegin() override {}
    void componentComplete() override;
    void onTransformChanged(uint32_t flags) override;

    // Draws with the camera's matrices and the transform's world matrix; nothing without a
    // mesh, a material with a linked program, a camera, or while disabled. Emits nothing: it
    // runs on the render thread.
    void render(AbstractCamera* camera) override;
    AbstractTransform* transform() override { return m_transform; }
    Mesh* mesh() override { return m_mesh; }

    QObject* materialObject() const { return m_material; }
    void setMaterial(QObject* material);
    QObject* meshObject() const { return m_mesh; }
    void setMesh(QObject* mesh);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // The renderer is in the viewport's blended list rather than its plain one.
    bool blended() const { return m_blended; }

signals:
    void meshChanged();
    void materialChanged();
    void enabledChanged();

protected slots:
    void viewportDestroyed();

protected:
    // Whether there is anything to draw beyond the mesh and the material (checked before the
    // program is bound, so that an empty draw is neither issued nor counted).
    virtual bool hasSomethingToDraw() const { return true; }
    // The draw itself, with the program bound and the material applied.
    virtual void drawMesh(QOpenGLShaderProgram* program);

private slots:
    // The material's properties were assigned again: textures that joined them since are
    // connected too, else they would never be freed or repaint.
    void connectTextures();

private:
    bool m_enabled = true;
    QPointer<Mesh> m_mesh;
    QPointer<Material> m_material;
    bool m_blended = false;
    bool m_listed = false;
};

} // namespace OndrixQt3DEngine
