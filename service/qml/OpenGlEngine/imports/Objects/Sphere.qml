import QtQuick 2.9
import OndrixQt3DEngine 1.0
import "qrc:/OpenGlEngine/imports/Meshes"
import "../"

MeshRenderer {
    id: root

    property int xSegmentsCount: 64
    property int ySegmentsCount: 64
    property real radius: 1

    mesh: SphereMesh {
        xSegmentsCount: root.xSegmentsCount
        ySegmentsCount: root.ySegmentsCount
        radius: root.radius
    }
    material: DefaultMaterials.solidColor
}
