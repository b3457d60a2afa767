import QtQuick 2.12

// Pan and zoom of the environment editor's 2D view, kept on the field: bind a camera transform's
// position to cameraPosition and its scale (world units per pixel) to scale. The wheel and a
// pinch zoom about the pointer in quarter octaves between a fifth of the fitted view and the
// whole field; a drag pans only as far as the field (with its margin) still covers the view, or
// stays inside it when it is smaller; a right double click returns to the fitted view.
Item {
    id: root

    anchors.fill: parent

    property real scale: 1
    property vector3d cameraPosition: Qt.vector3d(0, 0, 1)
    property bool scaleOnResize: true
    property real defaultWidth: 1
    property real defaultHeight: 1
    property real margin: 0
    property bool zoomOnly: false

    readonly property real dWidth: defaultWidth + 2 * margin
    readonly property real dHeight: defaultHeight + 2 * margin
    readonly property real xScale: width / dWidth
    readonly property real yScale: height / dHeight
    // Pixels per world unit of the fitted view. Before the view has a size (or with a field of
    // no size) it counts as 1, so that the first layout scales from a finite value.
    readonly property real xyScale: {
        var fitted = Math.min(xScale, yScale)
        return fitted > 0 && isFinite(fitted) ? fitted : 1
    }
    readonly property real minScale: 0.2 / xyScale
    readonly property real maxScale: 1 / xyScale
    readonly property int zoomSteps: stepsOf(scale)
    // The fitted scale the current scale was last adjusted to (the size-less view's 1 at first).
    property real lastXYScale: 1

    signal pinchUpdated(var pinch)
    signal pressed(var mouse)
    signal released(var mouse)
    signal clicked(var mouse)
    signal dbClicked(var mouse)
    signal wheel(var wheel)
    signal positionChanged(var mouse)

    function scaleOf(steps) {
        return 1 / Math.pow(2, steps / 4)
    }

    function stepsOf(value) {
        return Math.round(4 * Math.log(1 / value) / Math.LN2)
    }

    function clampScale(value) {
        if (!(value > 0) || !isFinite(value))
            return maxScale
        return Math.min(maxScale, Math.max(minScale, value))
    }

    // How far the camera may leave the field's centre along one axis: the field (with its
    // margin) covers a view smaller than itself, and a larger view keeps the field inside.
    function allowedOffset(fieldSide, viewSide) {
        return Math.abs(fieldSide - viewSide * scale) / 2
    }

    function limited(position) {
        var ax = allowedOffset(dWidth, width)
        var ay = allowedOffset(dHeight, height)
        return Qt.vector3d(Math.min(ax, Math.max(-ax, position.x)), Math.min(ay, Math.max(-ay, position.y)),
                           position.z)
    }

    // Scales about the pixel (px, py): the world point under it stays under it.
    function zoomAbout(newScale, px, py) {
        var lastScale = scale
        scale = newScale
        var v = Qt.vector3d(px - width / 2, height / 2 - py, 0)
        cameraPosition = cameraPosition.plus(v.times(lastScale - newScale))
    }

    function zoomBy(steps, px, py) {
        var next = clampScale(scaleOf(zoomSteps + steps))
        zoomAbout(next, px, py)
        cameraPosition = limited(cameraPosition)
    }

    function pan(dx, dy) {
        cameraPosition = limited(cameraPosition.plus(Qt.vector3d(-dx * scale, dy * scale, 0)))
    }

    function settle() {
        var target = limited(cameraPosition)
        if (target.x === cameraPosition.x && target.y === cameraPosition.y)
            return
        settleAnimation.to = target
        settleAnimation.restart()
    }

    function reset() {
        settleAnimation.stop()
        cameraPosition = Qt.vector3d(0, 0, cameraPosition.z)
        if (scaleOnResize)
            scale = 1 / xyScale
    }

    onXyScaleChanged: {
        if (scaleOnResize) {
            var next = scale * lastXYScale / xyScale
            scale = next > 0 && isFinite(next) ? next : 1 / xyScale
        }
        lastXYScale = xyScale
    }

    Vector3dAnimation {
        id: settleAnimation
        target: root
        property: "cameraPosition"
        duration: 150
    }

    PinchArea {
        id: pinchArea

        property real previousScale: 1
        property point previousCenter

        anchors.fill: parent
        enabled: !root.zoomOnly
        pinch.dragAxis: Pinch.XAndYAxis

        onPinchStarted: {
            settleAnimation.stop()
            previousScale = pinch.scale
            previousCenter = pinch.center
        }
        onPinchUpdated: {
            var next = root.scale * previousScale / pinch.scale
            // Below the limit the step is not taken: the scale stays where it was.
            if (next >= root.minScale && next <= root.maxScale)
                root.zoomAbout(next, pinch.center.x, pinch.center.y)
            root.cameraPosition = root.cameraPosition.plus(
                        Qt.vector3d(-(pinch.center.x - previousCenter.x) * root.scale,
                                    (pinch.center.y - previousCenter.y) * root.scale, 0))
            previousScale = pinch.scale
            previousCenter = pinch.center
            root.pinchUpdated(pinch)
        }
        onPinchFinished: root.settle()

        MouseArea {
            id: mouseArea

            property point lastPoint

            anchors.fill: parent
            acceptedButtons: root.zoomOnly ? Qt.NoButton : Qt.AllButtons

            onPressed: {
                settleAnimation.stop()
                lastPoint = Qt.point(mouse.x, mouse.y)
                root.pressed(mouse)
            }
            onReleased: {
                root.settle()
                root.released(mouse)
            }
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
                settleAnimation.stop()
                root.zoomBy(Math.round(wheel.angleDelta.y / 120), wheel.x, wheel.y)
                root.wheel(wheel)
            }
        }
    }
}
