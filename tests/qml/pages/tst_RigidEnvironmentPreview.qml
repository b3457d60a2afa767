import QtQuick 2.12
import QtTest 1.2
import OndrixService 1.0
import "qrc:/Components"

// The rigid environment card picture in a real window: the field, its bars where the scheme puts
// them, and records it must not try to draw.
Item {
    id: window

    width: 600
    height: 300

    VuntEnvironmentRigidSerializer_cpp {
        id: rigidSerializer
    }

    RigidEnvironmentPreview {
        id: preview
        width: 300
        height: 300
    }

    TestCase {
        name: "RigidEnvironmentPreview"
        when: windowShown

        function record(sizeX, sizeY, bars, schemeName) {
            return rigidSerializer.serializeFromScheme({ size: { x: sizeX, y: sizeY }, bars: bars,
                                                         schemeName: schemeName, ceiling: false, height: 0 })
        }

        function bar(x, y, properties) {
            return { _position: { x: x, y: y }, _properties: properties }
        }

        // World units per pixel: the field and a cell's margin around it fit the preview.
        function cameraScale() {
            var margin = 2 * preview.cellSize
            return Math.max((preview.fieldWidth + margin) / preview.width, (preview.fieldHeight + margin) / preview.height)
        }

        // The pixel of a world point of the preview.
        function pixelOf(x, y) {
            return Qt.point(Math.round(preview.width / 2 + x / cameraScale()),
                            Math.round(preview.height / 2 - y / cameraScale()))
        }

        function colourAt(image, point) {
            return image.pixel(point.x, point.y)
        }

        function close(colour, hex) {
            var expected = { r: parseInt(hex.substr(1, 2), 16) / 255, g: parseInt(hex.substr(3, 2), 16) / 255,
                             b: parseInt(hex.substr(5, 2), 16) / 255 }
            return Math.abs(colour.r - expected.r) < 0.06 && Math.abs(colour.g - expected.g) < 0.06
                    && Math.abs(colour.b - expected.b) < 0.06
        }

        function test_what_is_not_drawn_data() {
            return [
                { tag: "3x4", size: [3, 4], bars: 1, scheme: "yellow", drawable: true },
                { tag: "100x1", size: [100, 1], bars: 0, scheme: "yellow", drawable: true },
                { tag: "side of 0", size: [0, 4], bars: 0, scheme: "yellow", drawable: false },
                { tag: "101x4", size: [101, 4], bars: 0, scheme: "yellow", drawable: false },
                { tag: "more bars than cells", size: [1, 1], bars: 2, scheme: "yellow", drawable: false },
                { tag: "unknown scheme", size: [3, 4], bars: 0, scheme: "no such scheme", drawable: false },
            ]
        }

        function test_what_is_not_drawn(data) {
            var bars = []
            for (var i = 0; i < data.bars; ++i)
                bars.push(bar(0, 0, i))
            preview.serializedEnvironment = record(data.size[0], data.size[1], bars, data.scheme)
            compare(preview.drawable, data.drawable)
            compare(preview.viewport.visible, data.drawable)
        }

        function test_an_unreadable_record_is_not_drawn() {
            preview.serializedEnvironment = new ArrayBuffer(5)
            verify(!preview.drawable)
        }

        function test_the_field_and_a_bar_where_the_scheme_puts_them() {
            // The offscreen run of the QML suites draws no scene: only a real window shows it.
            if (Qt.platform.pluginName === "offscreen")
                skip("drawn only in a real window")
            // One bar in the lower left cell, turned a quarter.
            preview.serializedEnvironment = record(3, 4, [bar(0, 0, 1)], "yellow")
            verify(preview.drawable)
            var cell = preview.cellSize
            var scheme = preview.scheme
            // The bar's centre: its cell's centre and the scheme's offset, turned with the bar.
            var barCentre = pixelOf(-1.5 * cell + cell / 2 - scheme.barOffset.y, -2 * cell + cell / 2 + scheme.barOffset.x)
            // A cell without a bar, off the grid lines, and a point beyond the field.
            var emptyCell = pixelOf(cell * 0.8, cell * 1.2)
            var outside = pixelOf(0, 2.5 * cell)
            tryVerify(function() {
                var image = grabImage(preview)
                return !close(colourAt(image, barCentre), "#adcef0") && !close(colourAt(image, barCentre), "#ffffff")
                        && close(colourAt(image, emptyCell), "#adcef0")
                        && close(colourAt(image, outside), "#ffffff")
            }, 5000)
            screenshots.save(window, "rigid-preview.png")
        }
    }
}
