/*
 * Keeps the list of observers that follow a transform, and the cached world values that subclasses
 * fill. One mutex guards the list, the serial counter and the removal counter. notifyObservers()
 * copies the list under that mutex and calls the handlers without it, using the two counters to
 * find out whether a copied entry is still registered.
 */
#include "engine/AbstractTransform.h"

#include "engine/TransformObserver.h"

#include <QMutexLocker>
#include <QVarLengthArray>

#include <algorithm>

namespace OndrixQt3DEngine {

AbstractTransform::~AbstractTransform() {
    QMutexLocker lock(&m_observersMutex);
    for (const Registration& registration : m_observers) {
        // An observer may still be listed here while already pointing to another transform; that
        // newer link must survive.
        if (registration.observer->m_transform == this)
            registration.observer->m_transform = nullptr;
    }
    m_observers.clear();
}

void AbstractTransform::addObserver(TransformObserver* observer) {
    if (!observer)
        return;
    QMutexLocker lock(&m_observersMutex);
    m_observers.push_back({observer, m_nextSerial++});
}

void AbstractTransform::removeObserver(TransformObserver* observer) {
    if (!observer)
        return;
    QMutexLocker lock(&m_observersMutex);
    const auto found = std::find_if(m_observers.begin(), m_observers.end(),
                                    [&](const Registration& r) { return r.observer == observer; });
    if (found == m_observers.end())
        return;
    m_observers.erase(found);
    ++m_removals;
}

void AbstractTransform::forgetObserver(TransformObserver* observer) {
    QMutexLocker lock(&m_observersMutex);
    const auto end = std::remove_if(m_observers.begin(), m_observers.end(),
                                    [&](const Registration& r) { return r.observer == observer; });
    if (end == m_observers.end())
        return;
    m_observers.erase(end, m_observers.end());
    // One step is enough for several erased entries, as notifyObservers() only tests whether the
    // counter moved.
    ++m_removals;
}

// The caller must hold m_observersMutex; the mutex is not recursive, so locking here again would
// deadlock.
bool AbstractTransform::isRegistered(uint64_t serial) const {
    return std::any_of(m_observers.begin(), m_observers.end(),
                       [&](const Registration& r) { return r.serial == serial; });
}

void AbstractTransform::notifyObservers(uint32_t flags) {
    QVarLengthArray<Registration, 16> snapshot;
    uint64_t removalsBefore = 0;
    {
        QMutexLocker lock(&m_observersMutex);
        snapshot.append(m_observers.data(), int(m_observers.size()));
        removalsBefore = m_removals;
    }
    for (const Registration& registration : snapshot) {
        {
            // Nothing left the list since the copy: every entry is still live.
            QMutexLocker lock(&m_observersMutex);
            // The list is searched only after a removal. Say A, B and C hold serials 0, 1 and 2,
            // and A's handler removes B and adds it again: B now has serial 3, so the copied entry
            // with serial 1 is skipped and B is first called in the next round.
            if (m_removals != removalsBefore && !isRegistered(registration.serial))
                continue;
        }
        registration.observer->onTransformChanged(flags);
    }
}

// Returns the cached matrix without looking at m_matrixDirty or calling updateWorld(); lazy
// computation is up to an override.
QMatrix4x4 AbstractTransform::worldMatrix() {
    return m_worldMatrix;
}

QVector3D AbstractTransform::position() {
    return m_worldPosition;
}

QQuaternion AbstractTransform::rotation() {
    return m_worldRotation;
}

float AbstractTransform::scale() {
    return m_worldScale;
}

// Leaves m_worldMatrix and m_matrixDirty alone; the result tells the caller whether anything
// changed.
bool AbstractTransform::storeWorldPosition(const QVector3D& position) {
    if (position == m_worldPosition)
        return false;
    m_worldPosition = position;
    return true;
}

bool AbstractTransform::storeWorldRotation(const QQuaternion& rotation) {
    if (rotation == m_worldRotation)
        return false;
    m_worldRotation = rotation;
    return true;
}

bool AbstractTransform::storeWorldScale(float scale) {
    if (scale == m_worldScale)
        return false;
    m_worldScale = scale;
    return true;
}

int AbstractTransform::observerCount() const {
    QMutexLocker lock(&m_observersMutex);
    return int(m_observers.size());
}

} // namespace OndrixQt3DEngine
