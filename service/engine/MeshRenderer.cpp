/*
 * Draws a mesh with a material as seen by a camera, placed by the transform it is attached to, and
 * tells a viewport when to repaint. componentComplete does the wiring from what is set by then: it
 * connects mesh, material and textures to the viewport and enters the renderer in either the plain
 * or the blended list. From then on, changes lead to a repaint, and render binds the program,
 * applies the material, draws and releases both again.
 */
#include "engine/MeshRenderer.h"

#include "engine/AbstractCamera.h"
#include "engine/OGLTexture.h"
#include "engine/TransformChange.h"
#include "engine/Viewport.h"

#include <QOpenGLShaderProgram>

namespace OndrixQt3DEngine {

MeshRenderer::MeshRenderer(QObject* parent) : Container(parent) {}

// Leaving the transform's observers is the TransformObserver part's, also without a viewport.
MeshRenderer::~MeshRenderer() {
    if (!m_viewport)
        return;
    if (m_listed) {
        // m_blended holds the choice made at completion, so the renderer leaves the list it
        // entered, even if the blend state of the properties has changed since.
        if (m_blended)
            m_viewport->removeBlendedRenderable(this);
        else
            m_viewport->removeRenderable(this);
    }
    m_viewport->requestRepaint();
}

void MeshRenderer::componentComplete() {
    attachToTransform(parent());
    if (m_viewport) {
        if (m_mesh)
            connect(m_mesh, &Mesh::meshUpdated, m_viewport, &Viewport::markDirty, Qt::QueuedConnection);
        // Direct, so that m_viewport is null as soon as the viewport goes, and neither the
        // destructor nor a later change calls into a dead object.
        connect(m_viewport, &QObject::destroyed, this, &MeshRenderer::viewportDestroyed,
                Qt::DirectConnection);
        if (m_material) {
            connect(m_material, &Material::propertiesChanged, m_viewport, &Viewport::markDirty,
                    Qt::QueuedConnection);
            // Newly assigned properties can bring other textures, so the connections are made
            // again after each write.
            connect(m_material, &Material::propertiesChanged, this, &MeshRenderer::connectTextures);
            connectTextures();
            MaterialProperties* properties = m_material->properties();
            // Read at completion, after the QML bindings have filled the properties; without
            // properties the renderer counts as not blended.
            m_blended = properties && properties->blendState();
            if (m_blended)
                m_viewport->addBlendedRenderable(this);
            else
                m_viewport->addRenderable(this);
            m_listed = true;
        }
        m_viewport->requestRepaint();
    }
    if (m_transform)
        m_transform->addObserver(this);
}

void MeshRenderer::connectTextures() {
    if (!m_viewport || !m_material || !m_material->properties())
        return;
    // connectTextures runs again at each propertiesChanged; without the unique flag, a texture
    // kept across writes would gain one more connection each time.
    const auto unique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    for (OGLTexture* texture : m_material->properties()->textures()) {
        // Direct: the hand-over only schedules work, and a queued call would be dropped when the
        // viewport goes before it is delivered (a page closing), leaking the GL texture.
        connect(texture, &OGLTexture::textureDestroyed, m_viewport, &Viewport::deleteTexture,
                Qt::UniqueConnection);
        connect(texture, &OGLTexture::textureChanged, m_viewport, &Viewport::markDirty, unique);
        if (AbstractTextureConstructor* constructor = texture->constructor())
            connect(constructor, &AbstractTextureConstructor::constructorChanged, m_viewport,
                    &Viewport::markDirty, unique);
    }
}

void MeshRenderer::onTransformChanged(uint32_t flags) {
    // Only the place of a renderer in the blended list orders it.
    if (m_viewport && m_listed && m_blended && (flags & PositionChanged))
        m_viewport->blendedOrderChanged();
    invalidateViewport();
}

void MeshRenderer::render(AbstractCamera* camera) {
    if (!m_mesh || !m_material || !camera || !m_enabled || !hasSomethingToDraw())
        return;
    QOpenGLShaderProgram* program = m_material->program();
    if (!program || !program->isLinked())
        return;
    // Uniform values go to the bound program, so this comes before both the material's uniforms
    // and the matrix.
    program->bind();
    m_material->apply();
    const QMatrix4x4 world = m_transform ? m_transform->worldMatrix() : QMatrix4x4();
    // The product applies from the right: a vertex goes from mesh to world, then to view, then to
    // clip space. Without a transform the identity stands in, and mesh coordinates are world
    // coordinates.
    program->setUniformValue("MVPMATRIX", camera->projectionMatrix() * camera->viewMatrix() * world);
    drawMesh(program);
    if (m_viewport)
        m_viewport->countDraw();
    m_material->release();
    program->release();
}

void MeshRenderer::drawMesh(QOpenGLShaderProgram* program) {
    m_mesh->draw(program);
}

void MeshRenderer::setMaterial(QObject* material) {
    // Null or an object of another class leaves the current material in place without a signal, so
    // assigning null does not clear it.
    auto* cast = qobject_cast<Material*>(material);
    if (!cast || cast == m_material)
        return;
    m_material = cast;
    emit materialChanged();
}

void MeshRenderer::setMesh(QObject* mesh) {
    auto* cast = qobject_cast<Mesh*>(mesh);
    if (!cast || cast == m_mesh)
        return;
    m_mesh = cast;
    emit meshChanged();
}

void MeshRenderer::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    // A disabled renderer keeps its place in the viewport's list; render returns early until it is
    // enabled again.
    m_enabled = enabled;
    if (m_viewport)
        m_viewport->requestRepaint();
    emit enabledChanged();
}

void MeshRenderer::viewportDestroyed() {
    m_viewport = nullptr;
}

} // namespace OndrixQt3DEngine
