import QtQuick 2.12
import QtTest 1.12
import OndrixService 1.0
import "qrc:/Components"
import "FieldViewTestSupport.js" as Support

// The card picture of a rigid environment draws its bars with the editor's bar mesh and
// material: a bar of rotation 1 stands vertical, centred half a cell above its cell's centre.
// A 4 x 4 field of 0.6 m cells with a cell of margin fills 200 pixels: 55.6 pixels a metre.
Item {
    id: root
    width: 200
    height: 200

    VuntEnvironmentRigidSerializer_cpp {
        id: records
    }

    RigidEnvironmentPreview {
        id: preview
        anchors.fill: parent
        serializedEnvironment: records.serializeFromScheme({ schemeName: "yellow", size: { x: 4, y: 4 },
                                                             ceiling: false, height: 0,
                                                             bars: [{ _position: { x: 1, y: 1 }, _properties: 1 }] })
    }

    TestCase {
        name: "RigidPreview"
        when: windowShown

        function test_aTurnedBarStandsVertical() {
            verify(preview.drawable)
            // The bar's centre: cell (1, 1) at (-0.3, -0.3) m, moved 0.3 m up by the turned offset.
            var x = Math.round(100 - 0.3 * 200 / 3.6)
            var points = [
                { what: "bar above its centre", x: x, y: 80, color: "#455a64" },
                { what: "bar below its centre", x: x, y: 120, color: "#455a64" },
                { what: "field beside the bar", x: x + 15, y: 80, color: "#adcef0" }
            ]
            var image = null
            var failures = []
            for (var attempt = 0; attempt < 100; ++attempt) {
                preview.viewport.markDirty()
                image = grabImage(root)
                failures = []
                for (var i = 0; i < points.length; ++i) {
                    var p = points[i]
                    var found = false
                    for (var dx = -2; dx <= 2 && !found; ++dx)
                        found = Support.near(image.pixel(p.x + dx, p.y), p.color, 16)
                    if (!found)
                        failures.push(p.what + " is " + Support.describe(image.pixel(p.x, p.y)))
                }
                if (failures.length === 0)
                    break
                wait(50)
            }
            screenshots.save(image, "rigid-preview.png")
            verify(failures.length === 0, failures.join("; "))
        }
    }
}
