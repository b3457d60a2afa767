import QtQuick 2.9
import OndrixQt3DEngine 1.0

Mesh {
    property int xSegmentsCount: 64
    property int ySegmentsCount: 64
    property real radius: 1

    constructor: newTriangledConstructor().sphere(radius, xSegmentsCount, ySegmentsCount)
}
