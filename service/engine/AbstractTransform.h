#pragma once

#include "engine/ITransformObservable.h"

#include <QMatrix4x4>
#include <QMutex>
#include <QQuaternion>
#include <QVector3D>
#include <QtPlugin>

#include <cstdint>
#include <vector>

namespace OndrixQt3DEngine {

class TransformObserver;

// A place in the world (world matrix, position, rotation, uniform scale) that observers follow.
// Changes travel down eagerly as notifications and are computed lazily when read.
class AbstractTransform : public ITransformObservable {
public:
    AbstractTransform() = default;
    AbstractTransform(const AbstractTransform&) = delete;
    AbstractTransform& operator=(const AbstractTransform&) = delete;
    // Makes the observers still registered forget this transform. It runs before QObject
    // deletes the children, so children that observe it never call it again.
    ~AbstractTransform() override;

    // Appends `observer` (null is ignored); one registered twice is called twice.
    void addObserver(TransformObserver* observer) override;
    // Removes the first entry of `observer`, if any.
    void removeObserver(TransformObserver* observer) override;
    // Calls the observers outside the list's lock, on a copy of the list: a handler may write
    // this transform again or add and remove observers. An entry that left the list before its
    // turn (its observer may be gone) is skipped.
    void notifyObservers(uint32_t flags) override;

    // Brings the world values up to date from the parent transform.
    virtual void updateWorld() = 0;
    virtual QMatrix4x4 worldMatrix();
    virtual QVector3D position();
    virtual QQuaternion rotation();
    virtual float scale();

    // How many entries the observer list holds (test and diagnostics).
    int observerCount() const;

protected:
    // A world value written from outside, compared exactly (a NaN component always counts as a
    // change); true when it was stored.
    bool storeWorldPosition(const QVector3D& position);
    bool storeWorldRotation(const QQuaternion& rotation);
    bool storeWorldScale(float scale);

    QMatrix4x4 m_worldMatrix;
    QVector3D m_worldPosition;
    QQuaternion m_worldRotation;
    float m_worldScale = 1.0f;
    bool m_matrixDirty = true;

private:
    friend class TransformObserver;
    // Removes every entry of an observer that is being destroyed.
    void forgetObserver(TransformObserver* observer);
    bool isRegistered(uint64_t serial) const;

    struct Registration {
        TransformObserver* observer;
        uint64_t serial; // tells a new registration at a reused address from the old one
    };
    std::vector<Registration> m_observers;
    uint64_t m_nextSerial = 0;
    uint64_t m_removals = 0;
    mutable QMutex m_observersMutex;
};

} // namespace OndrixQt3DEngine

Q_DECLARE_INTERFACE(OndrixQt3DEngine::AbstractTransform, "ondrixapp.Qt.AbstractTransform")
