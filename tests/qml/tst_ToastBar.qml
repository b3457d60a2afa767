import QtQuick 2.12
import QtTest 1.2
import "qrc:/Components"

// The in-window toast: one at a time, in the order given, each for its duration.
Item {
    id: root

    width: 600
    height: 400

    ToastBar {
        id: bar

        shortMilliseconds: 150
        longMilliseconds: 400
    }

    TestCase {
        name: "ToastBar"
        when: windowShown

        function findByName(item, name) {
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_toasts_show_one_at_a_time_in_their_order() {
            tryCompare(bar, "showing", false)
            var shownAt = Date.now()
            bar.show("Share environment: link copied to the clipboard", 1)
            bar.show("Failed to save environment \"Hall\"", 0)
            compare(bar.message, "Share environment: link copied to the clipboard")
            var pane = findByName(bar, "toastBarPane")
            tryCompare(pane, "opacity", 1)
            compare(findByName(bar, "toastBarText").text, "Share environment: link copied to the clipboard")
            // At the bottom of the window, in its middle.
            var place = pane.mapToItem(root, 0, 0)
            verify(place.y + pane.height <= root.height && place.y > root.height / 2, "y " + place.y)
            fuzzyCompare(place.x + pane.width / 2, root.width / 2, 1)

            // The long toast stays its own duration, longer than a short one would; a coarse timer
            // may fire up to a twentieth early, and a loaded machine only makes it later.
            tryCompare(bar, "message", "Failed to save environment \"Hall\"")
            verify(Date.now() - shownAt >= bar.longMilliseconds * 0.9, "shown " + (Date.now() - shownAt) + " ms")
            tryCompare(bar, "showing", false)
            tryCompare(pane, "visible", false)
        }

        function test_a_toast_after_the_last_shows_at_once() {
            tryCompare(bar, "showing", false)
            bar.show("one", 0)
            tryCompare(bar, "showing", false)
            bar.show("two", 0)
            compare(bar.message, "two")
        }
    }
}
