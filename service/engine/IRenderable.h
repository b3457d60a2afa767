#pragma once

#include <QtPlugin>

namespace OndrixQt3DEngine {

class AbstractCamera;
class AbstractTransform;
class Mesh;

// What a viewport draws: called in its paint, on the render thread.
class IRenderable {
public:
    virtual ~IRenderable() = default;
    // Draws with `camera`; a null camera draws nothing.
    virtual void render(AbstractCamera* camera) = 0;
    // The transform the renderable found, null if none.
    virtual AbstractTransform* transform() = 0;
    // The mesh to draw, null when there is none.
    virtual Mesh* mesh() = 0;
};

} // namespace OndrixQt3DEngine

Q_DECLARE_INTERFACE(OndrixQt3DEngine::IRenderable, "ondrixapp.Qt.IRenderable")
