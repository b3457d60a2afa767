import QtQuick 2.9
import OndrixQt3DEngine 1.0
import "qrc:/OpenGlEngine/imports/Materials"

// Three unit axes from the origin; the enclosing transform scales them.
MeshRenderer {
    property color xAxisColor: "red"
    property color yAxisColor: "green"
    property color zAxisColor: "blue"

    mesh: Mesh {
        constructor: newLinedConstructor()
                     .setCurrentColor(xAxisColor).line(Qt.vector3d(0, 0, 0), Qt.vector3d(1, 0, 0))
                     .setCurrentColor(yAxisColor).line(Qt.vector3d(0, 0, 0), Qt.vector3d(0, 1, 0))
                     .setCurrentColor(zAxisColor).line(Qt.vector3d(0, 0, 0), Qt.vector3d(0, 0, 1))
    }
    material: VertexColorMaterial {}
}
