/*
 * Turns a pointer position into a world-space ray and collects the renderables whose meshes it
 * meets. The viewport is looked up once, on completion, and supplies both the item size and the
 * draw list; the camera supplies the matrices and the origin. Each cast replaces the former hit
 * list, and the signal goes out only when something was hit.
 */
#include "engine/Raycaster.h"

#include "engine/IRenderable.h"
#include "engine/Mesh.h"
#include "engine/Viewport.h"

namespace OndrixQt3DEngine {

Raycaster::Raycaster(QObject* parent) : Container(parent) {}

void Raycaster::setCamera(AbstractCamera* camera) {
    if (camera == m_camera)
        return;
    m_camera = camera;
    emit cameraChanged();
}

void Raycaster::componentComplete() {
    for (QObject* object = parent(); object && !m_viewport; object = object->parent())
        m_viewport = qobject_cast<Viewport*>(object);
}

// Dereferences viewport and camera, so both must be set; intersectMouse checks this first.
QVector3D Raycaster::rayDirection(float mouseX, float mouseY) {
    const float width = float(m_viewport->width());
    const float height = float(m_viewport->height());
    // Maps pixels to -1..1 with y pointing up: in an 800 x 600 item, (0, 0) becomes (-1, 1) and
    // (400, 300) becomes (0, 0).
    const QVector4D device(2.0f * mouseX / width - 1.0f, 1.0f - 2.0f * mouseY / height, 1.0f, 1.0f);
    QVector4D eye = m_camera->projectionMatrix().inverted() * device;
    eye.setZ(1.0f);
    // With w = 0 the inverse view matrix only turns the vector, without adding the camera's
    // position.
    eye.setW(0.0f);
    return (m_camera->viewMatrix().inverted() * eye).toVector3D().normalized();
}

void Raycaster::intersectMouse(float mouseX, float mouseY) {
    if (!m_viewport || !m_camera)
        return;
    const QVector3D direction = rayDirection(mouseX, mouseY);
    m_intersected.clear();
    m_intersected.reserve(m_viewport->renderables().size());
    AbstractTransform* cameraTransform = m_camera->parentTransform();
    if (!cameraTransform)
        return;
    const QVector3D origin = cameraTransform->worldMatrix().column(3).toVector3D();
    for (IRenderable* renderable : m_viewport->renderables()) {
        Mesh* mesh = renderable->mesh();
        if (mesh && mesh->intersectsRay(direction, origin, renderable->transform()))
            m_intersected.append(dynamic_cast<QObject*>(renderable));
    }
    if (!m_intersected.isEmpty())
        emit intersectedChanged(m_intersected);
}

} // namespace OndrixQt3DEngine
