/*
 * Finds the viewport and transform for an observer by walking up its QObject parents, and passes
 * frame requests to that viewport.
 */
#include "engine/ViewportInvalidater.h"

#include "engine/AbstractTransform.h"
#include "engine/Viewport.h"

namespace OndrixQt3DEngine {

void ViewportInvalidater::attachToTransform(QObject* start) {
    // Assigning both first discards an earlier result, so a null start leaves both null.
    m_viewport = qobject_cast<Viewport*>(start);
    m_transform = qobject_cast<AbstractTransform*>(start);
    for (QObject* object = start; object && !(m_viewport && m_transform); object = object->parent()) {
        if (!m_viewport)
            m_viewport = qobject_cast<Viewport*>(object);
        if (!m_transform)
            m_transform = qobject_cast<AbstractTransform*>(object);
    }
}

void ViewportInvalidater::invalidateViewport() {
    if (m_viewport)
        m_viewport->markDirty();
}

} // namespace OndrixQt3DEngine
