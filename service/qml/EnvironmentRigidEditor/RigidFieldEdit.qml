import QtQuick 2.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import EnvironmentEditorResourcesConstants 1.0
import "qrc:/OpenGlEngine/imports/"
import "qrc:/OpenGlEngine/imports/Meshes"
import "qrc:/OpenGlEngine/imports/Objects"
import "qrc:/OpenGlEngine/imports/Materials"
import "qrc:/materials"

// The field of one rigid environment seen from above: grid, bars with their lock icons and the
// dragged bars' overlay, over the editing model `cpp`. Pointer gestures become cells: a press
// and release that moved less than dragTolerance pixels is a click, a longer move a drag from
// the pressed cell. While the camera control pans (enabled and not zoom-only) drags move the
// camera instead and no gesture is reported.
Item {
    id: root

    signal clicked(point cell)
    signal clickedOutsideField()
    signal doubleClicked(point cell)
    signal dragStarted(point cell)
    signal dragStopped()
    signal dragTargetChanged(point targetCell)

    property alias cpp: fieldModel
    property alias barMesh: barMeshObject
    property alias barMaterial: barMaterialObject
    property alias serializedEnvironment: fieldModel.serializedEnvironment
    property alias fieldSize: fieldModel.fieldSize
    property alias cellSize: fieldModel.cellSize
    property alias barLength: fieldModel.barSize
    property alias ceiling: fieldModel.ceiling
    property alias markersHeight: fieldModel.markersHeight
    property alias camera: camera
    property alias gridPosition: gridTransform.localPosition
    property alias viewport: viewport
    property alias cameraController: controller
    property alias floorPicture: floorPicture
    // Scene objects (transforms, map layers) declared inside the field view join its scene;
    // items lie over the view. A scene object inside such an item does not find the viewport:
    // tools made of items create their scene objects in `viewport` (see SelectionTool).
    default property alias content: viewport.data

    property bool cameraControlEnabled: true
    property bool cameraControlZoomOnly: false
    property bool displayLockState: true

    property vector2d mousePositionOnPressed: Qt.vector2d(0, 0)
    property bool pressed: false
    property point targetCell: Qt.point(0, 0)
    property bool isDragging: false
    property real dragTolerance: 20

    readonly property real fieldWidth: fieldSize.width * cellSize
    readonly property real fieldHeight: fieldSize.height * cellSize

    // The camera maps pixels with the matrices of its last frame; reading them brings them up
    // to date with a move or resize not drawn yet. QML reads a matrix property only when a
    // member of it is used.
    function updateCamera() {
        return camera.viewMatrix.m11 + camera.projectionMatrix.m11
    }

    // The cell under a pixel of the view.
    function cellAt(x, y) {
        updateCamera()
        var p = camera.pixelToWorld(x, y)
        return fieldModel.worldToGrid(Qt.vector2d(p.x, p.y))
    }

    function isInsideField(cell) {
        return cell.x >= 0 && cell.y >= 0 && cell.x < fieldSize.width && cell.y < fieldSize.height
    }

    function movedFromPress(mouse) {
        return Qt.vector2d(mouse.x, mouse.y).minus(mousePositionOnPressed).length()
    }

    // During a drag: the cell under the pointer becomes the target when it is another one.
    function followPointer(x, y) {
        var cell = cellAt(x, y)
        if (cell.x !== targetCell.x || cell.y !== targetCell.y) {
            targetCell = cell
            dragTargetChanged(targetCell)
        }
    }

    RigidFieldEditCpp {
        id: fieldModel
    }

    Mesh {
        id: barMeshObject
        constructor: newTriangledConstructor().loadMeshFromObjFile(EnvironmentEditorResourcesConstants.barMesh)
    }

    BarMaterial {
        id: barMaterialObject
        barLength: fieldModel.barSize
        barProportion: fieldModel.barProportion
        barSlope: fieldModel.barRotation
        barOffset: fieldModel.barOffset
    }

    BarMaterial {
        id: barInstancesMaterial
        instanced: true
        barLength: fieldModel.barSize
        barProportion: fieldModel.barProportion
        barSlope: fieldModel.barRotation
        barOffset: fieldModel.barOffset
    }

    QuadMesh {
        id: lockIconMesh
        width: 0.7 * fieldModel.cellSize
        height: 0.7 * fieldModel.cellSize
    }

    OGLTexture {
        id: lockIcons
        minificationFilter: TextureFilter.LinearMipMapLinear
        magnificationFilter: TextureFilter.Linear
        constructor: newImageTextureConstructor().loadTextureFromPath(EnvironmentEditorResourcesConstants.lockIcon)
    }

    Shader {
        id: lockIconShader
        vertexShaderFileName: EnvironmentEditorResourcesConstants.iconInstancesVertexShader
        fragmentShaderFileName: EnvironmentEditorResourcesConstants.iconShader
    }

    Viewport {
        id: viewport

        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        width: Math.max(0, parent.width - 100)
        renderOnDemand: true
        clearColor: EnvironmentRigidEditorStyleConstants.editorClearColor
        camera: camera

        Transform {
            localPosition: controller.cameraPosition
            localScale: controller.scale
            OrtogonalCamera {
                id: camera
                farPlane: 1000
            }
        }

        // The user's floor picture, when there is one: on the field's plain colour, under every
        // map, the grid and the bars.
        FloorPicture {
            id: floorPicture
            fieldEdit: root
            zShift: EnvironmentRigidEditorStyleConstants.zFloorPicture
        }

        Transform {
            id: gridTransform

            // The field itself, behind every layer.
            Transform {
                localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zBackground3 + 0.1)
                MeshRenderer {
                    enabled: root.fieldWidth > 0 && root.fieldHeight > 0
                    mesh: QuadMesh {
                        width: root.fieldWidth
                        height: root.fieldHeight
                    }
                    material: SolidColorMaterial {
                        color: EnvironmentRigidEditorStyleConstants.editorFieldColor
                    }
                }
            }

            Transform {
                localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zBackground1)
                Grid {
                    color: EnvironmentRigidEditorStyleConstants.editorGridColor
                    stepsCountX: root.fieldSize.width
                    stepsCountY: root.fieldSize.height
                    stepSize: root.cellSize
                }
            }
        }

        // Every bar in one draw and every lock icon in another, from the model's record per bar:
        // an edit rewrites the records of the bars it changed and nothing else.
        Transform {
            localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zBars)
            InstancedMeshRenderer {
                objectName: "bars"
                instances: fieldModel.barInstances
                mesh: root.barMesh
                material: barInstancesMaterial
            }
        }

        // The lock icons over the bars' middles, upright whatever the bar's turn.
        Transform {
            localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zBars - 0.01)
            InstancedMeshRenderer {
                objectName: "lockIcons"
                enabled: root.displayLockState
                instances: fieldModel.barInstances
                mesh: lockIconMesh
                material: Material {
                    readonly property var materialProperties: newMaterialProperties()
                    properties: materialProperties.setBlendState(true).setDepthMask(false)
                                .setUniform("ICON", lockIcons)
                                .setUniform("ICONS_COUNT", EnvironmentEditorResourcesConstants.lockIconsCount)
                    shader: lockIconShader
                }
            }
        }

        Float4x2dArrayBackground {
            id: detachedBarsOverlay
            fieldEdit: root
            fragmentShaderPath: EnvironmentEditorResourcesConstants.colorMapShader
            useNormalization: false
            myOpacity: 0.05
            blendState: true
            enabled: true
            blankCell: Qt.vector4d(0, 0, 0, 0)
            zShift: EnvironmentRigidEditorStyleConstants.zOverlay1
        }

        EditorCameraController {
            id: controller
            enabled: root.cameraControlEnabled
            zoomOnly: root.cameraControlZoomOnly
            cameraPosition: Qt.vector3d(0, 0, 0)
            defaultWidth: root.fieldWidth
            defaultHeight: root.fieldHeight
            margin: root.cellSize
        }

        // Gestures on cells; in pan mode the camera controller below takes the pointer instead.
        // The wheel is left to the controller.
        MouseArea {
            id: pointer

            anchors.fill: parent
            enabled: !root.cameraControlEnabled || root.cameraControlZoomOnly

            // Whether the gesture under way became a drag: one that ends where it began is no click.
            property bool dragged: false

            onPressed: {
                root.pressed = true
                root.mousePositionOnPressed = Qt.vector2d(mouse.x, mouse.y)
                dragged = false
            }
            onPositionChanged: {
                if (!root.pressed)
                    return
                if (!root.isDragging) {
                    if (root.movedFromPress(mouse) <= root.dragTolerance)
                        return
                    root.isDragging = true
                    dragged = true
                    root.targetCell = root.cellAt(root.mousePositionOnPressed.x, root.mousePositionOnPressed.y)
                    root.dragStarted(root.targetCell)
                    root.dragTargetChanged(root.targetCell)
                }
                // The move that starts a drag counts as one of its moves: a busy window merges a
                // hand's moves, and the first one it delivers may already lie cells away.
                root.followPointer(mouse.x, mouse.y)
            }
            onReleased: {
                root.pressed = false
                if (root.isDragging) {
                    // Where the pointer let go, also when no move reported that cell.
                    root.followPointer(mouse.x, mouse.y)
                    root.isDragging = false
                    root.dragStopped()
                }
            }
            onClicked: {
                root.pressed = false
                if (dragged || root.movedFromPress(mouse) >= root.dragTolerance)
                    return
                var cell = root.cellAt(mouse.x, mouse.y)
                if (root.isInsideField(cell))
                    root.clicked(cell)
                else
                    root.clickedOutsideField()
            }
            onDoubleClicked: {
                root.pressed = false
                var cell = root.cellAt(mouse.x, mouse.y)
                if (root.isInsideField(cell))
                    root.doubleClicked(cell)
            }
        }
    }

    Component.onCompleted: {
        fieldModel.detachedBarsOverlay = detachedBarsOverlay.cpp
        fieldModel.onComponentCompleted()
    }
}
