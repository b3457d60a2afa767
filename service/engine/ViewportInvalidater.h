#pragma once

#include "engine/TransformObserver.h"

namespace OndrixQt3DEngine {

class Viewport;

// An observer that also knows the viewport it draws in or repaints (cameras, renderers, anchors).
class ViewportInvalidater : public TransformObserver {
public:
    // Finds the nearest Viewport and the nearest transform at `start` or above it, each on its
    // own (an object directly in a viewport gets the viewport as both). Registers nothing: the
    // classes using it register with the transform themselves.
    void attachToTransform(QObject* start) override;
    // Asks the viewport, if any, for a new frame.
    virtual void invalidateViewport();

    Viewport* viewport() const { return m_viewport; }

protected:
    Viewport* m_viewport = nullptr;
};

} // namespace OndrixQt3DEngine
