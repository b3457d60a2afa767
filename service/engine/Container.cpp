/*
 * Implements the QML list behind the default property. QML works on it through four static
 * callbacks, which get back to their container through list->object, and changes to the list emit
 * descendantsChanged().
 */
#include "engine/Container.h"

namespace OndrixQt3DEngine {

Container::Container(QObject* parent) : OpenGlEngineObject(parent) {}

QQmlListProperty<QObject> Container::descendants() {
    return QQmlListProperty<QObject>(this, nullptr, &Container::appendDescendant, &Container::descendantCount,
                                     &Container::descendantAt, &Container::clearDescendants);
}

void Container::appendDescendant(QQmlListProperty<QObject>* list, QObject* object) {
    auto* container = static_cast<Container*>(list->object);
    container->m_descendants.append(object);
    emit container->descendantsChanged();
}

// Entries whose object was deleted still count, so the indices of the others do not shift;
// descendantAt() returns null for them.
int Container::descendantCount(QQmlListProperty<QObject>* list) {
    return static_cast<Container*>(list->object)->m_descendants.size();
}

QObject* Container::descendantAt(QQmlListProperty<QObject>* list, int index) {
    const auto& descendants = static_cast<Container*>(list->object)->m_descendants;
    return index >= 0 && index < descendants.size() ? descendants.at(index).data() : nullptr;
}

void Container::clearDescendants(QQmlListProperty<QObject>* list) {
    auto* container = static_cast<Container*>(list->object);
    if (container->m_descendants.isEmpty())
        return;
    // Drops only the guarded pointers; the objects themselves live on with their QObject parent.
    container->m_descendants.clear();
    emit container->descendantsChanged();
}

} // namespace OndrixQt3DEngine
