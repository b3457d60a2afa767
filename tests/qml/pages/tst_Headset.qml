import QtQuick 2.12
import QtTest 1.2
import "qrc:/Components"

// The head drawing with its tracker, in a real window: the tracker lands where its position puts
// it on the picture, seen from the side and from the front.
Item {
    id: window

    width: 800
    height: 400

    Headset {
        id: side
        width: 400
        height: 400
        sideView: true
        position: Qt.vector3d(0, 0, 10)
    }

    Headset {
        id: front
        x: 400
        width: 400
        height: 400
        sideView: false
        position: Qt.vector3d(-10, 5, 0)
    }

    TestCase {
        name: "Headset"
        when: windowShown

        // The tracker's colour: strongly blue, unlike the skin, the outline and the background.
        function isTracker(colour) {
            return colour.b > 0.5 && colour.b - colour.r > 0.3
        }

        // Columns (in view-box units from the centre) of the given row that show the tracker.
        function trackerColumns(image, headset, rowUnits) {
            var scale = headset.pictureScale
            var centre = headset.pictureCentre
            var y = Math.round(centre.y - rowUnits * scale)
            var columns = []
            for (var x = 0; x < headset.width; ++x) {
                if (isTracker(image.pixel(x, y)))
                    columns.push((x - centre.x) / scale)
            }
            return columns
        }

        function near(columns, units, tolerance) {
            for (var i = 0; i < columns.length; ++i) {
                if (Math.abs(columns[i] - units) <= tolerance)
                    return true
            }
            return false
        }

        function test_the_tracker_sits_where_its_position_puts_it() {
            // The offscreen run of the QML suites draws no scene: only a real window shows it.
            if (Qt.platform.pluginName === "offscreen")
                skip("drawn only in a real window")
            compare(side.halfWidth, 30.05)
            tryVerify(function() { return side.pictureScale > 1 && side.pictureItem.status === Image.Ready })
            var columns = []
            // Drawn on demand: the first frames may come before the picture has its size.
            tryVerify(function() {
                columns = trackerColumns(grabImage(side), side, 0)
                return columns.length > 0
            }, 5000)
            // Forward is to the right in the side view: 10 units right of the centre, none left.
            verify(near(columns, 10, 1), JSON.stringify(columns))
            for (var i = 0; i < columns.length; ++i)
                verify(columns[i] > 5, JSON.stringify(columns))

            // From the front the wearer's left (-x) is the onlooker's right, and up is up.
            var frontColumns = []
            tryVerify(function() {
                frontColumns = trackerColumns(grabImage(front), front, 5)
                return frontColumns.length > 0
            }, 5000)
            verify(near(frontColumns, 10, 1.5), JSON.stringify(frontColumns))
            for (var k = 0; k < frontColumns.length; ++k)
                verify(frontColumns[k] > 5, JSON.stringify(frontColumns))
            screenshots.save(window, "headset.png")
        }
    }
}
