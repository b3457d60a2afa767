import QtQuick 2.12
import OndrixQt3DEngine 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import "qrc:/OpenGlEngine/imports/"
import "qrc:/OpenGlEngine/imports/Meshes"
import "qrc:/OpenGlEngine/imports/Materials"

// The bar being placed in edit mode: its cell's cover and the bar, turned to the drag's
// direction. It grows in when the cell can take the bar and shrinks away when it cannot.
Transform {
    id: workingBar

    // The field the bar is placed on.
    property var fieldView: null

    property point cell: Qt.point(-1, -1)
    property int direction: -1
    property real rotationAngle: 0
    property real barScale: 0
    property bool shown: false

    function show() {
        shown = true
        scaleAnimation.stop()
        scaleAnimation.to = 1
        scaleAnimation.start()
    }

    function hide() {
        scaleAnimation.stop()
        scaleAnimation.to = 0
        scaleAnimation.start()
    }

    function disable() {
        shown = false
        scaleAnimation.stop()
        rotationAnimation.stop()
        direction = -1
        barScale = 0
    }

    // A quarter turn is animated the short way round; a first direction or a half
    // turn is taken at once.
    function turnTo(newDirection) {
        var previous = direction
        direction = newDirection
        var target = 90 * newDirection
        rotationAnimation.stop()
        if (previous === -1 || Math.abs(newDirection - previous) === 2) {
            rotationAngle = target
            return
        }
        var difference = target - rotationAngle
        while (difference > 180)
            difference -= 360
        while (difference <= -180)
            difference += 360
        rotationAnimation.from = rotationAngle
        rotationAnimation.to = rotationAngle + difference
        rotationAnimation.start()
    }

    localPosition: {
        var unused = [workingBar.fieldView.fieldSize, workingBar.fieldView.cellSize]
        var centre = workingBar.fieldView.cpp.gridToWorld(cell)
        return Qt.vector3d(centre.x, centre.y, 0)
    }

    NumberAnimation {
        id: scaleAnimation
        target: workingBar
        property: "barScale"
        duration: 200
    }
    NumberAnimation {
        id: rotationAnimation
        target: workingBar
        property: "rotationAngle"
        duration: 125
    }

    Transform {
        localScale: workingBar.barScale

        Transform {
            localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zBackground1)
            MeshRenderer {
                enabled: workingBar.shown
                mesh: QuadMesh {
                    width: workingBar.fieldView.cellSize
                    height: workingBar.fieldView.cellSize
                }
                material: SolidColorMaterial {
                    color: EnvironmentRigidEditorStyleConstants.cellCoverColor
                }
            }
        }
        Transform {
            localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zBars)
            localRotation: Quaternion.fromAxisAndAngle(0, 0, 1, workingBar.rotationAngle)
            MeshRenderer {
                enabled: workingBar.shown
                mesh: workingBar.fieldView.barMesh
                material: workingBar.fieldView.barMaterial
            }
        }
    }
}
