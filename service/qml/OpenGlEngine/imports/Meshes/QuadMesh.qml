import QtQuick 2.9
import OndrixQt3DEngine 1.0

// A flat rectangle in the plane z = 0, centred on the origin, with texture coordinates.
Mesh {
    id: root

    property real width: 640
    property real height: 480
    readonly property var triangledConstructor: newTriangledConstructor()

    constructor: {
        triangledConstructor.clear()
        return triangledConstructor.quad(width, height)
    }
}
