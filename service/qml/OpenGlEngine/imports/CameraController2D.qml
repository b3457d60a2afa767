import QtQuick 2.9
import OndrixQt3DEngine 1.0

// Pan and zoom for a 2D view: bind a camera transform's position to cameraPosition and its
// scale to scale. Dragging pans, the wheel zooms in quarter octaves about the pointer, a pinch
// zooms about its centre, and a right double click returns to the fitted view.
Item {
    id: root

    anchors.fill: parent

    property real scale: 1
    property vector3d cameraPosition: Qt.vector3d(0, 0, 0)
    property bool scaleOnResize: true
    property real defaultWidth: 1
    property real defaultHeight: 1
    property real minScale: 0.003
    property real maxScale: 1 / xyScale

    // The view fitted to defaultWidth x defaultHeight (a zero side counts as 1).
    readonly property real xScale: width / defaultWidth
    readonly property real yScale: height / defaultHeight
    readonly property real xyScale: {
        var fitted = Math.min(xScale, yScale)
        return fitted === 0 || !isFinite(fitted) ? 1 : fitted
    }
    property real lastXYScale: 1
    property int wheelStep: stepOf(scale)

    signal pinchUpdated(var pinch)
    signal pressed(var mouse)
    signal released(var mouse)
    signal clicked(var mouse)
    signal dbClicked(var mouse)
    signal wheel(var wheel)
    signal positionChanged(var mouse)

    function scaleOf(step) {
        return 1 / Math.pow(2, step / 4)
    }

    function stepOf(value) {
        return Math.round(4 * Math.log(1 / value) / Math.LN2)
    }

    // Moves the camera so that the world point under (px, py) stays there.
    function keepPointFixed(px, py, lastScale, newScale) {
        var v = Qt.vector3d(px - width / 2, height / 2 - py, cameraPosition.z)
        cameraPosition = cameraPosition.plus(v.times(lastScale - newScale))
    }

    function zoomTo(newScale, px, py) {
        var lastScale = scale
        scale = newScale
        keepPointFixed(px, py, lastScale, newScale)
    }

    function pan(dx, dy) {
        cameraPosition = cameraPosition.plus(Qt.vector3d(-dx * scale, dy * scale, 0))
    }

    function reset() {
        cameraPosition = Qt.vector3d(0, 0, 0)
        scale = scaleOnResize ? 1 / xyScale : 1
        wheelStep = stepOf(scale)
    }

    onXyScaleChanged: {
        if (scaleOnResize) {
            scale = scale * lastXYScale / xyScale
            wheelStep = stepOf(scale)
        }
        lastXYScale = xyScale
    }

    PinchArea {
        id: pinchArea

        property real previousScale: 1
        property point previousCenter

        anchors.fill: parent
        pinch.dragAxis: Pinch.XAndYAxis

        onPinchStarted: {
            previousScale = pinch.scale
            previousCenter = pinch.center
        }
        onPinchUpdated: {
            root.zoomTo(root.scale * previousScale / pinch.scale, pinch.center.x, pinch.center.y)
            root.pan(pinch.center.x - previousCenter.x, pinch.center.y - previousCenter.y)
            previousScale = pinch.scale
            previousCenter = pinch.center
            root.wheelStep = root.stepOf(root.scale)
            root.pinchUpdated(pinch)
        }

        MouseArea {
            id: mouseArea

            property point lastPoint

            anchors.fill: parent
            acceptedButtons: Qt.AllButtons

            onPressed: {
                lastPoint = Qt.point(mouse.x, mouse.y)
                root.pressed(mouse)
            }
            onReleased: root.released(mouse)
            onClicked: root.clicked(mouse)
            onDoubleClicked: {
                if (mouse.button === Qt.RightButton)
                    root.reset()
                root.dbClicked(mouse)
            }
            onPositionChanged: {
                if (pressed) {
                    root.pan(mouse.x - lastPoint.x, mouse.y - lastPoint.y)
                    lastPoint = Qt.point(mouse.x, mouse.y)
                }
                root.positionChanged(mouse)
            }
            onWheel: {
                root.wheelStep += Math.round(wheel.angleDelta.y / 120)
                root.zoomTo(root.scaleOf(root.wheelStep), wheel.x, wheel.y)
                root.wheel(wheel)
            }
        }
    }
}
