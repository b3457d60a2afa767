import QtQuick 2.12
import QtTest 1.12
import OndrixQt3DEngine 1.0

// A viewport over a white rectangle, drawing on demand: its clear colour, a transparent one, and
// presses reaching the items inside it.
Item {
    id: root
    width: 200
    height: 150

    Rectangle {
        anchors.fill: parent
        color: "white"
    }

    Viewport {
        id: viewport
        anchors.fill: parent
        renderOnDemand: true

        MouseArea {
            id: area
            property int presses: 0
            x: 20
            y: 20
            width: 60
            height: 40
            onPressed: presses++
        }
    }

    TestCase {
        name: "Viewport"
        when: windowShown

        // Grabs until the pixel has the colour (each grab renders a frame), within a time limit.
        function expectPixel(x, y, expected, what) {
            var image = null
            var matches = function () {
                image = grabImage(root)
                return Qt.colorEqual(image.pixel(x, y), expected)
            }
            tryVerify(matches, 5000, what + ": pixel (" + x + ", " + y + ") is " + (image ? image.pixel(x, y) : "?")
                      + ", expected " + expected)
            return image
        }

        function test_1_defaultClearIsOpaqueBlack() {
            expectPixel(100, 75, "#000000", "default clear")
            screenshots.save(root, "viewport-default-clear.png")
        }

        function test_2_clearColorFillsTheItem() {
            viewport.clearColor = "#3366cc"
            expectPixel(100, 75, "#3366cc", "clear colour")
            expectPixel(1, 1, "#3366cc", "clear colour, corner")
            expectPixel(198, 148, "#3366cc", "clear colour, far corner")
            screenshots.save(root, "viewport-clear-color.png")
        }

        function test_3_transparentShowsTheItemBelow() {
            viewport.clearColor = "transparent"
            expectPixel(100, 75, "#ffffff", "transparent clear")
            screenshots.save(root, "viewport-transparent.png")
        }

        function test_4_aPressReachesTheChild() {
            mousePress(viewport, 50, 40)
            mouseRelease(viewport, 50, 40)
            compare(area.presses, 1)
        }
    }
}
