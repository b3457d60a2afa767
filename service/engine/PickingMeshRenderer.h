#pragma once

#include "engine/MeshRenderer.h"
#include "engine/Shader.h"

#include <QColor>

#include <cstdint>

namespace OndrixQt3DEngine {

// A mesh renderer with an identity for a picking pass: a process-wide id (the first one made is
// 1), that id as an RGB colour, and a flat-colour program. It draws like a MeshRenderer; no pass
// reads the picking list yet.
class PickingMeshRenderer : public MeshRenderer {
    Q_OBJECT

public:
    explicit PickingMeshRenderer(QObject* parent = nullptr);
    ~PickingMeshRenderer() override;

    void componentComplete() override;

    uint32_t pickingId() const { return m_pickingId; }
    // Red bits 0-7 of the id, green 8-15, blue 16-23, opaque.
    QColor pickingColor() const { return m_pickingColor; }
    Shader& pickingShader() { return m_pickingShader; }

private:
    Shader m_pickingShader;
    uint32_t m_pickingId;
    QColor m_pickingColor;
};

} // namespace OndrixQt3DEngine
