import QtQuick 2.9
import OndrixQt3DEngine 1.0

// Orbit control for a 3D view: bind a LookAtTransform (or a camera's transform) to
// cameraPosition, targetPosition and cameraUp. A left drag orbits the target, a right drag pans
// camera and target in the view plane, the wheel and a pinch change the distance, and a right
// double click returns to the defaults.
Item {
    id: root

    anchors.fill: parent

    property real defaultWidth: 640
    property real defaultHeight: 480
    property real cameraFieldOfView: 45
    property vector3d cameraPosition: Qt.vector3d(0, 0, -5)
    property vector3d targetPosition: Qt.vector3d(0, 0, 0)
    property vector3d cameraUp: Qt.vector3d(0, 1, 0)
    property bool isRightButtonPressed: false
    property bool isCameraFolowing: false

    // (pitch, yaw) in degrees; recomputed from the view direction when the target moved.
    property real pitch: 0
    property real yaw: 0
    property bool anglesStale: true

    signal pinchUpdated(var pinch)
    signal pressed(var mouse)
    signal released(var mouse)
    signal clicked(var mouse)
    signal dbClicked(var mouse)
    signal wheel(var wheel)
    signal positionChanged(var mouse)

    readonly property real degreesPerPixel: 90 / 520

    onTargetPositionChanged: anglesStale = true

    function updateAngles() {
        if (!anglesStale)
            return
        var d = targetPosition.minus(cameraPosition).normalized()
        pitch = -Math.asin(Math.max(-1, Math.min(1, d.y))) * 180 / Math.PI
        yaw = Math.atan2(d.x, d.z) * 180 / Math.PI
        anglesStale = false
    }

    function place() {
        var distance = targetPosition.minus(cameraPosition).length()
        var rotation = Quaternion.fromEulerAngles(pitch, yaw, 0)
        var forward = Quaternion.getRotatedVector(rotation, Qt.vector3d(0, 0, 1))
        cameraPosition = targetPosition.minus(forward.times(distance))
        cameraUp = Quaternion.getRotatedVector(rotation, Qt.vector3d(0, 1, 0))
        anglesStale = false
    }

    function orbit(dx, dy) {
        updateAngles()
        pitch = Math.max(-89.9, Math.min(89.9, pitch + dy * degreesPerPixel))
        yaw = yaw + dx * degreesPerPixel
        if (yaw > 360 || yaw < -360)
            yaw = 0
        place()
    }

    function panView(dx, dy) {
        if (isCameraFolowing)
            return
        updateAngles()
        var distance = targetPosition.minus(cameraPosition).length()
        var visibleHeight = 2 * distance * Math.tan(cameraFieldOfView * Math.PI / 360)
        var aspect = defaultWidth / defaultHeight
        var rotation = Quaternion.fromEulerAngles(pitch, yaw, 0)
        var right = Quaternion.getRotatedVector(rotation, Qt.vector3d(1, 0, 0))
        var up = Quaternion.getRotatedVector(rotation, Qt.vector3d(0, 1, 0))
        var shift = right.times(-dx / Math.max(1, width) * visibleHeight * aspect)
                    .plus(up.times(dy / Math.max(1, height) * visibleHeight))
        cameraPosition = cameraPosition.plus(shift)
        targetPosition = targetPosition.plus(shift)
        anglesStale = false
    }

    function scaleDistance(factor) {
        updateAngles()
        var offset = cameraPosition.minus(targetPosition)
        cameraPosition = targetPosition.plus(offset.times(factor))
    }

    // The component's defaults.
    function reset() {
        cameraPosition = Qt.vector3d(0, 0, -5)
        targetPosition = Qt.vector3d(0, 0, 0)
        cameraUp = Qt.vector3d(0, 1, 0)
        pitch = 0
        yaw = 0
        anglesStale = false
    }

    PinchArea {
        id: pinchArea

        property real previousScale: 1
        property point previousCenter

        anchors.fill: parent

        onPinchStarted: {
            previousScale = pinch.scale
            previousCenter = pinch.center
        }
        onPinchUpdated: {
            root.scaleDistance(previousScale / pinch.scale)
            root.orbit(pinch.center.x - previousCenter.x, pinch.center.y - previousCenter.y)
            previousScale = pinch.scale
            previousCenter = pinch.center
            root.pinchUpdated(pinch)
        }

        MouseArea {
            id: mouseArea

            property point lastPoint

            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton

            onPressed: {
                lastPoint = Qt.point(mouse.x, mouse.y)
                root.isRightButtonPressed = mouse.button === Qt.RightButton
                root.pressed(mouse)
            }
            onReleased: {
                root.isRightButtonPressed = false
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
                    var dx = mouse.x - lastPoint.x
                    var dy = mouse.y - lastPoint.y
                    if (mouse.buttons & Qt.RightButton)
                        root.panView(dx, dy)
                    else if (mouse.buttons & Qt.LeftButton)
                        root.orbit(dx, dy)
                    lastPoint = Qt.point(mouse.x, mouse.y)
                }
                root.positionChanged(mouse)
            }
            onWheel: {
                var delta = (wheel.modifiers & Qt.AltModifier) ? wheel.angleDelta.x : wheel.angleDelta.y
                root.scaleDistance(Math.pow(0.8, delta / 120))
                wheel.accepted = true
                root.wheel(wheel)
            }
        }
    }
}
