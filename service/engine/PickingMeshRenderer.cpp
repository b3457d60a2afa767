/*
 * Draws as its base class does and adds a picking identity, fixed at construction together with
 * the shader sources. Completion enters the renderer in its viewport's picking list, and
 * destruction takes it out again.
 */
#include "engine/PickingMeshRenderer.h"

#include "engine/Viewport.h"

#include <atomic>

namespace OndrixQt3DEngine {

namespace {

// Incremented before use, and atomic so that concurrent constructions cannot get the same id.
std::atomic<uint32_t> nextPickingId{0};

const char* const kPickingFragment = "#ifdef GL_ES\n"
                                     "precision lowp int;\n"
                                     "precision highp float;\n"
                                     "#endif\n"
                                     "varying vec4 vCOLOR;\n"
                                     "void main() {\n"
                                     "    gl_FragColor = vCOLOR;\n"
                                     "}\n";

// COLOR is the same for every vertex, so the interpolated varying stays constant over the mesh.
const char* const kPickingVertex = "attribute vec3 POSITION;\n"
                                   "uniform vec4 COLOR;\n"
                                   "uniform mat4 MVPMATRIX;\n"
                                   "varying vec4 vCOLOR;\n"
                                   "void main() {\n"
                                   "    gl_Position = MVPMATRIX * vec4(POSITION, 1.0);\n"
                                   "    vCOLOR = COLOR;\n"
                                   "}\n";

} // namespace

// The colour is computed from m_pickingId, which must therefore stay declared before
// m_pickingColor. Id 258 gives red 2, green 1, blue 0.
PickingMeshRenderer::PickingMeshRenderer(QObject* parent)
    : MeshRenderer(parent), m_pickingId(++nextPickingId),
      m_pickingColor(int(m_pickingId & 0xff), int((m_pickingId >> 8) & 0xff), int((m_pickingId >> 16) & 0xff),
                     255) {
    m_pickingShader.setFragmentShaderCode(QString::fromLatin1(kPickingFragment));
    m_pickingShader.setVertexShaderCode(QString::fromLatin1(kPickingVertex));
}

PickingMeshRenderer::~PickingMeshRenderer() {
    if (viewport())
        viewport()->removePickingRenderable(this);
}

void PickingMeshRenderer::componentComplete() {
    // The base completes first; viewport() is read only afterwards, and without one the renderer
    // joins no picking list.
    MeshRenderer::componentComplete();
    if (viewport())
        viewport()->addPickingRenderable(this);
}

} // namespace OndrixQt3DEngine
