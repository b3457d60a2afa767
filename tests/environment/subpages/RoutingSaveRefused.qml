import QtQuick 2.12
import QtTest 1.12
import OndrixService 1.0
import "qrc:/EnvironmentRigidEditor"
import "../qml/FieldViewTestSupport.js" as Support

// Run with a data folder that cannot be made (its parent is a plain file): the routing page says
// in its footer that the save failed, and the routing stays on the page.
Item {
    id: window

    width: 1000
    height: 700

    VuntEnvironmentSerializer_cpp {
        id: containers
    }

    Component {
        id: routingPage
        RoutingEvaluator {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "RoutingSaveRefused"
        when: windowShown

        function test_aFailedSaveIsSaidInTheFooter() {
            var page = routingPage.createObject(window, {
                serializedEnvironment: containers.deserialize(Support.decodeBase64(Support.fenrikX4)).data,
                environmentName: "FenrikX4" })
            waitForRendering(page)
            page.routing.powerSocketsPlacingMode = true
            for (var x = 0; x < 8 && page.routing.powerSocketsCount === 0; ++x) {
                var p = Support.pixelOfCell(page.fieldView, Qt.point(x, 0))
                mouseDoubleClickSequence(page.fieldView.viewport, p.x, p.y)
            }
            compare(page.routing.powerSocketsCount, 1)
            mouseClick(findChild(page, "saveButton"))
            compare(page.statusText, "Failed to save the routing of \"FenrikX4\"")
            compare(page.routing.powerSocketsCount, 1)
            page.destroy()
        }
    }
}
