#pragma once

#include <cstdint>

class QObject;

namespace OndrixQt3DEngine {

class AbstractTransform;

// An object that takes its place from the nearest enclosing transform and hears its changes.
class TransformObserver {
public:
    TransformObserver() = default;
    TransformObserver(const TransformObserver&) = delete;
    TransformObserver& operator=(const TransformObserver&) = delete;
    // Leaves the observer list of its transform, every entry of it.
    virtual ~TransformObserver();

    // Called by the observed transform with the TransformChange bits of what changed.
    virtual void onTransformChanged(uint32_t flags) = 0;
    // Finds the nearest transform at `start` or above it and registers with it; null `start`
    // changes nothing.
    virtual void attachToTransform(QObject* start);

    // The transform found, null when none was found or after it was destroyed.
    AbstractTransform* parentTransform() const { return m_transform; }
    // TransformChange bits received and not yet applied.
    uint32_t changedFlags() const { return m_changedFlags; }

protected:
    uint32_t m_changedFlags = 0;
    AbstractTransform* m_transform = nullptr;

private:
    // A transform being destroyed makes its remaining observers forget it.
    friend class AbstractTransform;
};

} // namespace OndrixQt3DEngine
