import QtQuick 2.12
import QtTest 1.12
import OndrixQt3DEngine 1.0
import "qrc:/OpenGlEngine/imports/"
import "qrc:/OpenGlEngine/imports/Materials"
import "qrc:/OpenGlEngine/imports/Meshes"
import "qrc:/OpenGlEngine/imports/Objects"

// A scene built only from the engine's QML library, drawn on demand and checked by colour inside
// its shapes; then panned and zoomed through the 2D camera controller. One world unit is one
// pixel at scale 1: world (x, y) lands on pixel (200 + x, 150 - y).
Item {
    id: root
    width: 400
    height: 300

    Viewport {
        id: viewport
        anchors.fill: parent
        renderOnDemand: true
        clearColor: "white"
        camera: camera

        Transform {
            localPosition: controller.cameraPosition
            localScale: controller.scale
            OrtogonalCamera {
                id: camera
            }
        }

        // Lines are placed on pixel centres: half a unit off the pixel edges.
        Transform {
            localPosition: Qt.vector3d(0.5, 0.5, 50)
            Grid {
                stepSize: 50
            }
        }

        Transform {
            localPosition: Qt.vector3d(-150.5, -99.5, 40)
            localScale: 50
            CoordinateSystem {}
        }

        Transform {
            localPosition: Qt.vector3d(-120, 80, 30)
            MeshRenderer {
                mesh: QuadMesh { width: 60; height: 60 }
                material: SolidColorMaterial { color: "red" }
            }
        }

        Transform {
            localPosition: Qt.vector3d(-90, 80, 20)
            MeshRenderer {
                mesh: QuadMesh { width: 60; height: 60 }
                material: SolidColorMaterial { color: Qt.rgba(0, 0, 1, 0.5) }
            }
        }

        OGLTexture {
            id: cells
            // Two rows of two RGBA float texels: red, green, then blue, white.
            constructor: newRgbaTextureConstructor().setTextureFormat(TextureFormat.RGBA32F)
                         .setTexturePixelFormat(TexturePixelFormat.RGBA).setTexturePixelType(TexturePixelType.Float32)
                         .setTextureSize(Qt.size(2, 2))
                         .setData([1, 0, 0, 1,  0, 1, 0, 1,  0, 0, 1, 1,  1, 1, 1, 1])
        }

        Transform {
            localPosition: Qt.vector3d(30, 80, 30)
            MeshRenderer {
                mesh: QuadMesh { width: 60; height: 60 }
                material: TextureMaterial { texture: cells }
            }
        }

        Transform {
            localPosition: Qt.vector3d(110, 80, 30)
            MeshRenderer {
                mesh: QuadMesh { width: 60; height: 60 }
                material: TextureMaterial { texture: cells; flipY: true }
            }
        }

        ObjectRepeater {
            model: 3
            delegate: Component {
                Transform {
                    localPosition: Qt.vector3d(-60 + index * 60, -80, 30)
                    MeshRenderer {
                        mesh: Mesh { constructor: newTriangledConstructor().box(30, 30, 30) }
                        material: VertexColorMaterial {}
                    }
                }
            }
        }

        Transform {
            Anchor2D {
                id: anchor
                position: Qt.vector3d(150, -80, 30)
                Rectangle {
                    x: anchor.positionProjected.x - 5
                    y: anchor.positionProjected.y - 5
                    width: 10
                    height: 10
                    color: "magenta"
                }
            }
        }

        CameraController2D {
            id: controller
            // Fitted at the window's own size: scale 1 to begin with.
            defaultWidth: 400
            defaultHeight: 300
        }
    }

    TestCase {
        name: "EngineLibrary"
        when: windowShown

        function colorAt(image, x, y) {
            return image.pixel(x, y)
        }

        // `expected` is "#rrggbb".
        function close(actual, expected, tolerance) {
            var channel = function (i) { return parseInt(expected.substr(1 + 2 * i, 2), 16) }
            return Math.abs(actual.r * 255 - channel(0)) <= tolerance && Math.abs(actual.g * 255 - channel(1)) <= tolerance
                    && Math.abs(actual.b * 255 - channel(2)) <= tolerance
        }

        // Grabs until every listed pixel (within `radius`) has its colour, within a time limit.
        function expectPixels(points, what) {
            var image = null
            var failures = []
            var check = function () {
                viewport.markDirty()
                image = grabImage(root)
                failures = []
                for (var i = 0; i < points.length; ++i) {
                    var p = points[i]
                    var radius = p.radius || 0
                    var found = false
                    for (var dx = -radius; dx <= radius && !found; ++dx)
                        for (var dy = -radius; dy <= radius && !found; ++dy)
                            found = close(colorAt(image, p.x + dx, p.y + dy), p.color, p.tolerance || 10)
                    if (!found)
                        failures.push(p.what + " at (" + p.x + ", " + p.y + ") is " + colorAt(image, p.x, p.y)
                                      + ", expected " + p.color)
                }
                return failures.length === 0
            }
            var passed = check()
            for (var attempt = 0; !passed && attempt < 100; ++attempt) {
                wait(50)
                passed = check()
            }
            verify(passed, what + ": " + failures.join("; "))
            return image
        }

        function test_1_theLibrarySceneDraws() {
            var image = expectPixels([
                { what: "opaque quad", x: 65, y: 70, color: "#ff0000" },
                { what: "translucent over opaque", x: 95, y: 70, color: "#800080", tolerance: 14 },
                { what: "translucent over the clear colour", x: 125, y: 70, color: "#7f7fff", tolerance: 14 },
                { what: "texture, first row at the bottom: red", x: 215, y: 85, color: "#ff0000" },
                { what: "texture: green", x: 245, y: 85, color: "#00ff00" },
                { what: "texture: blue", x: 215, y: 55, color: "#0000ff" },
                { what: "flipped texture: blue at the bottom", x: 295, y: 85, color: "#0000ff" },
                { what: "flipped texture: red on top", x: 295, y: 55, color: "#ff0000" },
                { what: "first box", x: 140, y: 230, color: "#ff0000" },
                { what: "second box", x: 200, y: 230, color: "#ff0000" },
                { what: "third box", x: 260, y: 230, color: "#ff0000" },
                { what: "anchored rectangle", x: 350, y: 230, color: "#ff00ff" },
                { what: "x axis", x: 75, y: 249, color: "#ff0000", radius: 1 },
                { what: "y axis", x: 49, y: 225, color: "#008000", radius: 1 },
                { what: "grid line", x: 150, y: 150, color: "#000000", radius: 1 },
                { what: "clear colour", x: 380, y: 20, color: "#ffffff" }
            ], "library scene")
            screenshots.save(image, "library-scene.png")
            verify(anchor.isVisible)
        }

        function test_2_aDragPans() {
            mouseDrag(controller, 200, 150, -40, 0)
            var image = expectPixels([
                { what: "first box moved left", x: 100, y: 230, color: "#ff0000" },
                { what: "anchored rectangle moved left", x: 310, y: 230, color: "#ff00ff" },
                { what: "where the third box was", x: 265, y: 230, color: "#ffffff" }
            ], "after a drag")
            screenshots.save(image, "library-scene-panned.png")
            compare(controller.cameraPosition, Qt.vector3d(40, 0, 0))
        }

        function test_3_theWheelZooms() {
            mouseWheel(controller, 200, 150, 0, 120)
            fuzzyCompare(controller.scale, 1 / Math.pow(2, 1 / 4), 1e-6)
            // World (-60, -80) is 100 units left of the camera: 100 / scale pixels on screen.
            var x = Math.round(200 - 100 / controller.scale)
            var y = Math.round(150 + 80 / controller.scale)
            var image = expectPixels([
                { what: "first box, zoomed", x: x, y: y, color: "#ff0000" },
                { what: "first box's edge, zoomed", x: x + 16, y: y, color: "#ff0000" },
                // World (150, -80) is 110 units right of the camera.
                { what: "anchored rectangle, zoomed", x: Math.round(200 + 110 / controller.scale), y: y,
                  color: "#ff00ff", radius: 1 }
            ], "after a wheel step")
            screenshots.save(image, "library-scene-zoomed.png")
        }
    }
}
