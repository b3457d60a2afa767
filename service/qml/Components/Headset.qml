import QtQuick 2.12
import OndrixService 1.0

// A head drawn from the side or the front with a placement's tracker on it. The picture's view box
// is in centimetres with the point between the eyes at its centre, which is where the tracker's
// offset starts; position is in the page's length unit (centimetres on the placement pages),
// rotation in degrees.
Item {
    id: root

    property bool sideView: true
    property vector3d position: Qt.vector3d(0, 0, 0)
    property vector3d rotation: Qt.vector3d(0, 0, 0)
    property real vuntLength: 3.5
    property real vuntWidthHeight: 1.5

    readonly property string pictureFile: sideView ? ":/images/HeadSide.svg" : ":/images/HeadFront.svg"
    readonly property real halfWidth: document.viewBox.width / 2
    readonly property real halfHeight: document.viewBox.height / 2
    // View-box units to pixels of the painted picture; 1 until the picture is painted.
    readonly property real pictureScale: {
        if (document.viewBox.width <= 0 || document.viewBox.height <= 0)
            return 1
        var scale = Math.min(picture.paintedWidth / document.viewBox.width,
                             picture.paintedHeight / document.viewBox.height)
        return scale > 0 ? scale : 1
    }
    readonly property alias pictureItem: picture

    SvgDocument {
        id: document
        fileName: root.pictureFile
    }

    Image {
        id: picture

        // Rasterised at the size shown, once both sides have settled, so it stays sharp.
        property size rasterSize: Qt.size(0, 0)

        anchors.fill: parent
        source: "qrc" + root.pictureFile
        fillMode: Image.PreserveAspectFit
        smooth: true
        asynchronous: true
        sourceSize: rasterSize
        onWidthChanged: rasterTimer.restart()
        onHeightChanged: rasterTimer.restart()

        Timer {
            id: rasterTimer
            interval: 0
            onTriggered: picture.rasterSize = Qt.size(Math.max(1, picture.width), Math.max(1, picture.height))
        }
    }
}
