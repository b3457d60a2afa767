import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import OndrixService 1.0

// The main window's link handler: links open the link dialog of their entity's page, and nothing
// else opens anything.
Item {
    id: root

    width: 100
    height: 100

    StorageEntitiesUtilsCpp {
        id: linkUtils
    }
    VuntEnvironmentSerializer_cpp {
        id: environmentSerializer
    }
    VuntEnvironmentRigidSerializer_cpp {
        id: rigidSerializer
    }
    VuntPlacementSerializer_cpp {
        id: placementSerializer
    }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        var children = item.children
        for (var i = 0; i < children.length; ++i) {
            var found = findByName(children[i], name)
            if (found)
                return found
        }
        return null
    }

    TestCase {
        name: "MainWindowLinks"
        when: windowShown

        property var window: null
        property var tabs: null

        function initTestCase() {
            var component = Qt.createComponent("qrc:/Main.qml")
            verify(component.status === Component.Ready, component.errorString())
            window = component.createObject(null)
            verify(window)
            tryVerify(function() { return window.contentItem.children.length > 0 && findByName(window.contentItem, "stackView").depth === 1 })
            tabs = findByName(window.contentItem, "stackView").get(0)
        }

        function cleanupTestCase() {
            window.destroy()
        }

        function cleanup() {
            var stack = findByName(window.contentItem, "stackView")
            while (stack.depth > 1)
                stack.pop(null)
            var pages = [tabs.environmentLayout, tabs.placementLayout]
            for (var i = 0; i < pages.length; ++i) {
                if (pages[i].dialogLoader.item)
                    pages[i].dialogLoader.item.dialog.close()
                pages[i].dialogLoader.sourceComponent = null
            }
            tabs.currentTabIndex = 2
        }

        function environmentLink(name) {
            var record = rigidSerializer.serializeFromScheme({ size: { x: 4, y: 4 }, bars: [], schemeName: "yellow" })
            var data = environmentSerializer.serialize({ kind: "Rigid", data: record })
            return linkUtils.buildEntityUrl("environment", linkUtils.entityDataRawToEncoded(data), name, false, false)
        }

        function placementLink(name) {
            var data = placementSerializer.serialize({ position: { x: 0, y: 0, z: 0.1 }, rotation: { x: 0, y: 0, z: 0 } })
            return linkUtils.buildEntityUrl("placement", linkUtils.entityDataRawToEncoded(data), name, false, false)
        }

        function test_an_environment_link_opens_its_dialog_on_tab_0() {
            window.urlHandler(environmentLink("Hall"))
            compare(tabs.currentTabIndex, 0)
            var dialog = tabs.environmentLayout.dialogLoader.item
            verify(dialog)
            compare(dialog.dialogHeader, "Add environment from link")
            compare(dialog.name, "Hall")
            tryCompare(dialog.dialog, "opened", true)
        }

        function test_a_placement_link_opens_its_dialog_on_tab_1() {
            window.urlHandler(placementLink("Head"))
            compare(tabs.currentTabIndex, 1)
            var dialog = tabs.placementLayout.dialogLoader.item
            verify(dialog)
            compare(dialog.dialogHeader, "Add placement from link")
            compare(dialog.name, "Head")
        }

        function test_links_that_open_nothing_data() {
            return [
                { tag: "unknown type", url: environmentLink("Hall").replace("/environment?", "/garden?") },
                { tag: "empty", url: "" },
                { tag: "no data", url: "https://links.invalid/ondrixservice/environment?name=Hall" },
                { tag: "no type path", url: "data=AAA&name=Hall" }
            ]
        }

        function test_links_that_open_nothing(data) {
            window.urlHandler(data.url)
            compare(tabs.currentTabIndex, 2)
            verify(!tabs.environmentLayout.dialogLoader.item)
            verify(!tabs.placementLayout.dialogLoader.item)
        }

        function test_no_link_while_an_editor_is_open() {
            var stack = findByName(window.contentItem, "stackView")
            stack.push(Qt.createQmlObject("import QtQuick 2.12; Item {}", stack))
            window.urlHandler(environmentLink("Hall"))
            compare(tabs.currentTabIndex, 2)
            verify(!tabs.environmentLayout.dialogLoader.item)
            // Nothing is kept for later.
            stack.pop(null)
            wait(50)
            verify(!tabs.environmentLayout.dialogLoader.item)
        }
    }
}
