import QtQuick 2.9
import OndrixQt3DEngine 1.0

// The mesh's vertex colours with their transparency: the vertex-colour shader, blended, without
// depth writes.
VertexColorMaterial {
    properties: materialProperties.setBlendState(true).setDepthMask(false)
}
