import QtQuick 2.12
import OndrixService 1.0
import OndrixQt3DEngine 1.0
import "qrc:/OpenGlEngine/imports/"
import "qrc:/OpenGlEngine/imports/Objects"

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
    readonly property alias viewport: viewport
    // Where the view box's centre is drawn, in the item's pixels.
    readonly property point pictureCentre: Qt.point(picture.x + picture.width / 2, picture.y + picture.height / 2)
    readonly property color trackerColor: Qt.rgba(0.08, 0.4, 0.75, 0.9)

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

    // The tracker over the picture. One scene unit is one pixel at the picture's centre; the
    // tracker's scene is scaled to the painted view box and turned to the view's direction: the
    // wearer's forward (+z) to the right in the side view, towards the onlooker in the front view.
    Viewport {
        id: viewport
        objectName: "trackerView"

        anchors.fill: parent
        clearColor: "#00000000"
        renderOnDemand: true
        camera: camera

        Transform {
            OrtogonalCamera {
                id: camera
                farPlane: 1000
            }
        }

        Transform {
            localScale: root.pictureScale
            localRotation: Quaternion.fromAxisAndAngle(0, 1, 0, root.sideView ? 90 : 180)

            Transform {
                localPosition: root.position
                localRotation: Quaternion.multiply(Quaternion.multiply(Quaternion.fromAxisAndAngle(0, 1, 0, root.rotation.y),
                                                                       Quaternion.fromAxisAndAngle(1, 0, 0, root.rotation.x)),
                                                   Quaternion.fromAxisAndAngle(0, 0, 1, root.rotation.z))

                MeshRenderer {
                    mesh: Mesh {
                        readonly property real halfLength: root.vuntLength / 2
                        readonly property real half: root.vuntLength / 7
                        readonly property real corner: root.vuntLength / 14

                        // The body's outline from the front, the side and above, its lens, and
                        // a cross at its origin.
                        constructor: newLinedConstructor()
                                     .setCurrentColor(root.trackerColor)
                                     .roundedRectangle(Qt.vector3d(0, 0, 0), halfLength, half, corner, Quaternion.identity())
                                     .roundedRectangle(Qt.vector3d(0, 0, 0), half, half, corner,
                                                       Quaternion.fromAxisAndAngle(0, 1, 0, 90))
                                     .roundedRectangle(Qt.vector3d(0, 0, 0), halfLength, half, corner,
                                                       Quaternion.fromAxisAndAngle(1, 0, 0, 90))
                                     .circle(half * 0.6, Qt.vector3d(0, 0, half), Quaternion.identity())
                                     .line(Qt.vector3d(-halfLength, 0, half), Qt.vector3d(halfLength, 0, half))
                                     .crossLine(Qt.vector3d(0, 0, 0), root.trackerColor, half)
                    }
                    material: DefaultMaterials.vertexColorAlpha
                }

                Transform {
                    localScale: 2.5
                    CoordinateSystem {}
                }
            }
        }
    }
}
