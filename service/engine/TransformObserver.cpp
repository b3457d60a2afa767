/*
 * Ties an observer to a transform: attaching walks up the parent chain, registers with the first
 * transform met and stops there, and the destructor takes the observer off that list again.
 */
#include "engine/TransformObserver.h"

#include "engine/AbstractTransform.h"

#include <QObject>

namespace OndrixQt3DEngine {

TransformObserver::~TransformObserver() {
    if (m_transform)
        m_transform->forgetObserver(this);
}

void TransformObserver::attachToTransform(QObject* start) {
    if (!start)
        return;
    for (QObject* object = start; object; object = object->parent()) {
        m_transform = qobject_cast<AbstractTransform*>(object);
        if (m_transform) {
            m_transform->addObserver(this);
            return;
        }
    }
}

} // namespace OndrixQt3DEngine
