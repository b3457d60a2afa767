import QtQuick 2.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import StyleConstants 1.0
import "qrc:/OpenGlEngine/imports/"
import "qrc:/OpenGlEngine/imports/Meshes"
import "qrc:/OpenGlEngine/imports/Objects"
import "qrc:/OpenGlEngine/imports/Materials"
import "qrc:/EnvironmentRigidEditor"
import "qrc:/materials"

// The card picture of a rigid environment: its field, grid and bars seen from above, framed with
// a margin of one cell. A record that cannot be drawn (unknown scheme, a side of 0 or over the
// limit, more bars than cells, unreadable) leaves the card empty. The bars are those the editor
// holds when it opens the record: one it refuses (outside the field, on a taken cell, or too
// close to another bar or the edge for the scheme) is missing here as well. The geometry is the
// scheme's; the record's own bar values are not used. The picture takes no pointer input, so the
// card grid scrolls under it.
Item {
    id: root

    // The rigid environment record.
    property var serializedEnvironment
    readonly property var record: serializedEnvironment !== undefined && serializedEnvironment !== null
                                  ? serializer.deserialize(serializedEnvironment) : ({})
    // The scheme of a drawable record, else the empty map. The drawable flag follows it, so no
    // binding below sees a new drawable record with the scheme of the one before.
    readonly property var scheme: serializer.isDrawable(record) ? serializer.getScheme(record.schemeName) : ({})
    readonly property bool drawable: scheme.name !== undefined

    readonly property real cellSize: drawable ? scheme.cellSize : 0
    readonly property int cellsX: drawable ? Number(record.size.x) : 0
    readonly property int cellsY: drawable ? Number(record.size.y) : 0
    readonly property real fieldWidth: cellsX * cellSize
    readonly property real fieldHeight: cellsY * cellSize
    property alias viewport: viewport
    // The bars drawn, as the editor numbers them.
    readonly property int barsCount: drawable ? held.barsCount : 0

    function barAt(index) {
        return held.getBar(index)
    }

    VuntEnvironmentRigidSerializer_cpp {
        id: serializer
    }

    // The editor's own loading, so that the card and the editor agree bar for bar.
    RigidFieldEditCpp {
        id: held
    }

    function loadHeldBars() {
        if (root.drawable)
            held.serializedEnvironment = root.serializedEnvironment
    }
    // Either may change first when a record comes.
    onSerializedEnvironmentChanged: loadHeldBars()
    onDrawableChanged: loadHeldBars()
    Component.onCompleted: loadHeldBars()

    // Pixels a cell covers on the card. Below kSharpCellPixels the picture is drawn at up to
    // kMaxSupersampling times the card's size and shown through its mipmaps, so cells far smaller
    // than a pixel average out instead of folding into a moiré of lines sampled once a pixel.
    readonly property real cellPixels: drawable ? Math.min(width / (cellsX + 2), height / (cellsY + 2)) : 0
    readonly property real kSharpCellPixels: 6
    readonly property int kMaxSupersampling: 4
    readonly property int supersampling: cellPixels <= 0 ? 1
                                         : Math.max(1, Math.min(kMaxSupersampling, Math.ceil(kSharpCellPixels / cellPixels)))

    Viewport {
        id: viewport

        anchors.fill: parent
        visible: root.drawable
        textureSize: Qt.size(Math.ceil(width * root.supersampling), Math.ceil(height * root.supersampling))
        renderOnDemand: true
        clearColor: StyleConstants.basePrimaryColor
        camera: camera

        Transform {
            localPosition: controller.cameraPosition
            localScale: controller.scale
            OrtogonalCamera {
                id: camera
                farPlane: 100
            }
        }

        Transform {
            MeshRenderer {
                enabled: root.drawable
                mesh: QuadMesh {
                    width: root.fieldWidth
                    height: root.fieldHeight
                }
                material: SolidColorMaterial {
                    color: StyleConstants.fieldColor
                }
            }
        }

        Transform {
            localPosition: Qt.vector3d(0, 0, -0.5)
            Grid {
                color: StyleConstants.fieldGridColor
                stepsCountX: root.cellsX
                stepsCountY: root.cellsY
                stepSize: root.cellSize
            }
        }

        Mesh {
            id: barMesh
            constructor: newTriangledConstructor().loadMeshFromObjFile(":/meshes/BarMesh.obj")
        }

        BarMaterial {
            id: barMaterial
            barLength: root.drawable ? root.scheme.barLength : 1
            barProportion: root.drawable ? root.scheme.barProportion : 0.5
            barSlope: root.drawable ? root.scheme.barSlope : 0
            barOffset: root.drawable ? Qt.vector2d(root.scheme.barOffset.x, root.scheme.barOffset.y) : Qt.vector2d(0, 0)
        }

        ObjectRepeater {
            // On the editor's notice of every load, also one that keeps the count.
            model: root.drawable ? held.barsCount : 0
            delegate: Component {
                Transform {
                    readonly property vector3d bar: root.barAt(index)
                    localPosition: Qt.vector3d(bar.x * root.cellSize - root.fieldWidth / 2 + root.cellSize / 2,
                                               bar.y * root.cellSize - root.fieldHeight / 2 + root.cellSize / 2,
                                               -1)
                    localRotation: Quaternion.fromAxisAndAngle(0, 0, 1, bar.z * 90)
                    MeshRenderer {
                        mesh: barMesh
                        material: barMaterial
                    }
                }
            }
        }

        EditorCameraController {
            id: controller
            enabled: false
            cameraPosition: Qt.vector3d(0, 0, 0)
            defaultWidth: root.fieldWidth
            defaultHeight: root.fieldHeight
            margin: root.cellSize
        }
    }
}
