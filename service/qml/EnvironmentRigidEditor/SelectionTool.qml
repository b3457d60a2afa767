import QtQuick 2.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import EnvironmentEditorResourcesConstants 1.0
import "qrc:/OpenGlEngine/imports/Meshes"
import "qrc:/OpenGlEngine/imports/Materials"

// Cell selection over a field view: clicks pick cells, a drag from an unselected cell selects
// the rectangle it spans, a drag from a selected cell is handed on as a move of the selection.
// Ctrl subtracts, I inverts, A selects all and Space clears (while the tool has the focus).
// Its map layer and the dragged rectangle are made inside the field view's scene, wherever the
// tool itself is declared.
Item {
    id: root

    signal dragStarted(point cell)
    signal dragStopped()
    signal dragTargetChanged(point targetCell)

    property alias cpp: model
    property alias subtractMode: model.subtractMode
    property real zShift: EnvironmentRigidEditorStyleConstants.zOverlay2
    // The map layer showing the selection (a Float4x2dArrayBackground), once made.
    readonly property var background: scene ? scene.layer : null
    property bool selectionActive: false
    property var iconTexture: defaultIcon
    property var fieldEdit: null

    // The drag under way: none, selecting a region from firstCell, or moving the selection.
    property string dragMode: ""
    property point firstCell: Qt.point(0, 0)
    property var scene: null

    function clear() {
        model.clear()
    }

    function selectAll() {
        model.selectAll()
    }

    function invert() {
        model.invert()
    }

    SelectionToolCpp {
        id: model
    }

    OGLTexture {
        id: defaultIcon
        minificationFilter: TextureFilter.LinearMipMapLinear
        magnificationFilter: TextureFilter.Linear
        constructor: newImageTextureConstructor().loadTextureFromPath(EnvironmentEditorResourcesConstants.selectedCellIcon)
    }

    // Scene objects find their viewport through their parents, so they are created with the
    // field view's viewport as parent.
    Component {
        id: sceneComponent

        Transform {
            property alias layer: layer

            Float4x2dArrayBackground {
                id: layer
                fieldEdit: root.fieldEdit
                fragmentShaderPath: EnvironmentEditorResourcesConstants.iconsShader
                useNormalization: false
                myOpacity: 1
                blendState: true
                enabled: true
                animate: false
                zShift: root.zShift
                // Unselected cells pick no icon.
                blankCell: Qt.vector4d(1, 0, 0, 0)
                additionalUniforms: ({ ICON: root.iconTexture, iconsCount: 1 })
            }

            // The rectangle being dragged, over its cells.
            Transform {
                id: regionTransform

                readonly property rect region: model.selectedRegion
                readonly property real cellSize: root.fieldEdit ? root.fieldEdit.cellSize : 0
                readonly property bool shown: root.dragMode === "region" && model.selectionActive && region.width > 0
                                              && region.height > 0 && cellSize > 0

                localPosition: {
                    if (!root.fieldEdit || !shown)
                        return Qt.vector3d(0, 0, 0)
                    var unused = [root.fieldEdit.fieldSize, cellSize]
                    var bl = root.fieldEdit.cpp.gridToWorld(Qt.point(region.x, region.y))
                    var tr = root.fieldEdit.cpp.gridToWorld(Qt.point(region.x + region.width - 1,
                                                                     region.y + region.height - 1))
                    return root.fieldEdit.gridPosition.plus(Qt.vector3d((bl.x + tr.x) / 2, (bl.y + tr.y) / 2,
                                                                        EnvironmentRigidEditorStyleConstants.zOverlay3))
                }

                MeshRenderer {
                    enabled: regionTransform.shown
                    mesh: QuadMesh {
                        width: Math.max(1, regionTransform.region.width) * regionTransform.cellSize
                        height: Math.max(1, regionTransform.region.height) * regionTransform.cellSize
                    }
                    material: SolidColorMaterial {
                        color: EnvironmentRigidEditorStyleConstants.selectedRegionColor
                    }
                }
            }
        }
    }

    Connections {
        target: root.fieldEdit
        enabled: root.enabled

        function onClicked(cell) {
            model.clicked(cell)
        }

        function onClickedOutsideField() {
            model.clear()
        }

        function onDragStarted(cell) {
            root.firstCell = cell
            if (model.isCellSelected(cell)) {
                root.dragMode = "move"
                root.dragStarted(cell)
            } else {
                root.dragMode = "region"
                root.selectionActive = true
            }
        }

        function onDragTargetChanged(targetCell) {
            if (root.dragMode === "region") {
                model.setSelectedRegion(Qt.point(Math.min(root.firstCell.x, targetCell.x),
                                                 Math.min(root.firstCell.y, targetCell.y)),
                                        Qt.point(Math.max(root.firstCell.x, targetCell.x),
                                                 Math.max(root.firstCell.y, targetCell.y)))
            } else if (root.dragMode === "move") {
                root.dragTargetChanged(targetCell)
            }
        }

        function onDragStopped() {
            var mode = root.dragMode
            root.dragMode = ""
            if (mode === "region") {
                root.selectionActive = false
                model.selectionActive = false
            } else if (mode === "move") {
                root.dragStopped()
            }
        }
    }

    Keys.onPressed: {
        if (event.key === Qt.Key_Control) {
            model.subtractMode = true
        } else if (event.key === Qt.Key_I) {
            model.invert()
        } else if (event.key === Qt.Key_A) {
            model.selectAll()
        } else if (event.key === Qt.Key_Space) {
            model.selectAll()
            model.invert()
        } else {
            return
        }
        event.accepted = true
    }

    Keys.onReleased: {
        if (event.key === Qt.Key_Control) {
            model.subtractMode = false
            event.accepted = true
        }
    }

    Component.onCompleted: {
        if (!fieldEdit) {
            OndrixLog.warning("environment", "SelectionTool: no field view to select on")
            return
        }
        scene = sceneComponent.createObject(fieldEdit.viewport)
        model.fieldEdit = fieldEdit.cpp
        model.background = scene.layer.cpp
        model.onComponentCompleted()
    }

    Component.onDestruction: {
        if (scene)
            scene.destroy()
    }
}
