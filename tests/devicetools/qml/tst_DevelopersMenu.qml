import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import OndrixService 1.0
import "qrc:/"

// The developers page over the program's local storage, seeded in a fresh data folder: the
// stored choice shows when the page is made and stays stored, a choice in the combo box is
// stored, and the model moves the combo box.
Item {
    id: window

    width: 800
    height: 600

    LocalStorage_cpp {
        id: localStorage
    }

    Component {
        id: pageComponent

        DevelopersMenu {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "DevelopersMenu"
        when: windowShown

        property var page: null

        function findByName(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        // The page as the main window makes it: its storage given at creation.
        function makePage() {
            page = createTemporaryObject(pageComponent, window, { storage: localStorage })
            verify(page)
            return findByName(page, "selectUpdateServerCombobox")
        }

        // The seeded choice, before each test and for the test files after this one.
        function init() {
            localStorage.write("updateServer", ".default", "update")
        }

        function cleanupTestCase() {
            init()
        }

        function test_stored_choice_shows_and_stays_data() {
            return [{ tag: "first entry", stored: "update", index: 0 },
                    { tag: "second entry", stored: "update1", index: 1 }]
        }

        function test_stored_choice_shows_and_stays(data) {
            localStorage.write("updateServer", ".default", data.stored)
            var combo = makePage()
            compare(combo.model, ["update", "update1"])
            compare(combo.currentIndex, data.index)
            compare(combo.currentText, data.stored)
            waitForRendering(page)
            compare(localStorage.read("updateServer", ".default"), data.stored)
        }

        // A storage given once the page stands (the program gives it at creation) leaves the
        // stored choice alone too.
        function test_storage_given_later() {
            localStorage.write("updateServer", ".default", "update1")
            page = createTemporaryObject(pageComponent, window)
            var combo = findByName(page, "selectUpdateServerCombobox")
            waitForRendering(page)
            page.storage = localStorage
            compare(combo.currentIndex, 1)
            compare(localStorage.read("updateServer", ".default"), "update1")
            // Given again, the list is read again and the box keeps showing the stored choice.
            var listChanges = 0
            page.model.updateServersListChanged.connect(function() { ++listChanges })
            page.storage = localStorage
            compare(listChanges, 1)
            compare(combo.model, ["update", "update1"])
            compare(combo.currentIndex, 1)
            compare(localStorage.read("updateServer", ".default"), "update1")
        }

        function test_choosing_in_the_combo_box_stores_the_choice() {
            var combo = makePage()
            compare(combo.currentIndex, 0)
            mouseClick(combo)
            tryCompare(combo.popup, "opened", true)
            var entry = combo.popup.contentItem.itemAtIndex(1)
            verify(entry)
            mouseClick(entry)
            tryCompare(combo.popup, "visible", false)
            compare(combo.currentIndex, 1)
            compare(localStorage.read("updateServer", ".default"), "update1")
            // Made again, the page shows what is stored.
            combo = makePage()
            compare(combo.currentIndex, 1)
        }

        function test_the_model_moves_the_combo_box() {
            var combo = makePage()
            var model = page.model
            model.selectedUpdateServerId = 1
            compare(combo.currentIndex, 1)
            compare(localStorage.read("updateServer", ".default"), "update1")
            // An index outside the list moves nothing.
            model.selectedUpdateServerId = 2
            compare(combo.currentIndex, 1)
        }
    }
}
