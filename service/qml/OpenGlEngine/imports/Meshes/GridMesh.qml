import QtQuick 2.9
import OndrixQt3DEngine 1.0

// Grid lines every stepSize over stepsCountX by stepsCountY steps in the plane z = 0, centred
// on the origin, with minorSegmentsCount - 1 minor lines between neighbouring lines when it is
// above -1.
Mesh {
    id: root

    property color color: Qt.rgba(0, 0, 0, 0.6)
    property int stepsCountX: 4
    property int stepsCountY: 4
    property real stepSize: 0.2
    property color minorGridColor: Qt.rgba(1, 0, 0, 0.5)
    property int minorSegmentsCount: -1
    readonly property var linedConstructor: newLinedConstructor()

    constructor: {
        linedConstructor.clear()
        if (stepsCountX <= 0 || stepsCountY <= 0 || stepSize <= 0)
            return linedConstructor
        linedConstructor.setCurrentColor(color)
        var halfX = stepsCountX * stepSize / 2
        var halfY = stepsCountY * stepSize / 2
        var minor = minorSegmentsCount > -1
        var minorStep = stepSize / minorSegmentsCount
        var x = -halfX
        for (var i = 0; i <= stepsCountX; ++i) {
            linedConstructor.line(Qt.vector3d(x, -halfY, 0), Qt.vector3d(x, halfY, 0))
            if (minor && i !== stepsCountX) {
                linedConstructor.setCurrentColor(minorGridColor)
                for (var m = 1; m < minorSegmentsCount; ++m)
                    linedConstructor.line(Qt.vector3d(x + m * minorStep, -halfY, 0),
                                          Qt.vector3d(x + m * minorStep, halfY, 0))
                linedConstructor.setCurrentColor(color)
            }
            x += stepSize
        }
        var y = -halfY
        for (var k = 0; k <= stepsCountY; ++k) {
            linedConstructor.line(Qt.vector3d(-halfX, y, 0), Qt.vector3d(halfX, y, 0))
            if (minor && k !== stepsCountY) {
                linedConstructor.setCurrentColor(minorGridColor)
                for (var n = 1; n < minorSegmentsCount; ++n)
                    linedConstructor.line(Qt.vector3d(-halfX, y + n * minorStep, 0),
                                          Qt.vector3d(halfX, y + n * minorStep, 0))
                linedConstructor.setCurrentColor(color)
            }
            y += stepSize
        }
        return linedConstructor
    }
}
