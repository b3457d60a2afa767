#pragma once

#include <QObject>
#include <QPointer>

namespace OndrixQt3DEngine {

// Replaces the object `holder` holds (a mesh's or a texture's constructor). The previous one is
// deleted only when `holder` is its QObject parent or it has none: one that someone else owns
// stays theirs. The pointer is guarded, so an object its owner deletes reads as null.
template <class T> void replaceHeld(QPointer<T>& held, T* replacement, QObject* holder) {
    T* previous = held;
    if (previous && previous != replacement && (previous->parent() == holder || !previous->parent()))
        delete previous;
    held = replacement;
}

} // namespace OndrixQt3DEngine
