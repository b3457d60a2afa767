import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import OndrixService 1.0
import "../DamagedLinks.js" as DamagedLinks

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
            // The page shown at start is made just after the window.
            tryVerify(function() { return tabs.environmentLayout !== null })
        }

        function cleanupTestCase() {
            window.destroy()
        }

        function cleanup() {
            var stack = findByName(window.contentItem, "stackView")
            while (stack.depth > 1)
                stack.pop(null)
            tryCompare(stack, "busy", false)
            var pages = [tabs.environmentLayout, tabs.placementLayout]
            for (var i = 0; i < pages.length; ++i) {
                if (!pages[i])
                    continue
                if (pages[i].dialogLoader.item)
                    pages[i].dialogLoader.item.dialog.close()
                pages[i].dialogLoader.sourceComponent = null
            }
            tabs.currentTabIndex = 2
            window.heldUrl = ""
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

        function test_a_name_with_spaces_arrives_whole() {
            window.urlHandler(environmentLink("Hall of \u00e9chos & more"))
            var dialog = tabs.environmentLayout.dialogLoader.item
            verify(dialog)
            compare(dialog.name, "Hall of \u00e9chos & more")
        }

        // A link whose payload was damaged on the way, with the last bit of its checksum flipped:
        // its dialog says so, and a silent one stores nothing.
        function test_a_damaged_link_opens_its_dialog_which_refuses_it() {
            var data = linkUtils.parseEntityUrl(environmentLink("Damaged")).data
            var damaged = linkUtils.buildEntityUrl("environment", DamagedLinks.withChecksumBitFlipped(data),
                                                   "Damaged", true, true)
            window.urlHandler(damaged)
            compare(tabs.currentTabIndex, 0)
            var dialog = tabs.environmentLayout.dialogLoader.item
            verify(dialog)
            tryCompare(dialog.dialog, "opened", true)
            compare(dialog.urlError, "invalid data")
            verify(dialog.dialog.visible)
            verify(!tabs.environmentLayout.model.contains("Damaged"))
            verify(tabs.environmentLayout.model.defaultEntry !== "Damaged")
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
            verify(!tabs.environmentLayout || !tabs.environmentLayout.dialogLoader.item)
            verify(!tabs.placementLayout || !tabs.placementLayout.dialogLoader.item)
        }

        function openEditor() {
            var stack = findByName(window.contentItem, "stackView")
            stack.push(Qt.createQmlObject("import QtQuick 2.12; Item {}", stack))
            tryCompare(stack, "busy", false)
            return stack
        }

        // The link's dialog, once the editor has gone and the held link is handled.
        function dialogAfterLeaving(stack, page) {
            stack.pop(null)
            tryVerify(function() { return tabs[page] !== null && tabs[page].dialogLoader.item !== null })
            compare(window.heldUrl, "")
            return tabs[page].dialogLoader.item
        }

        function test_a_link_waits_for_the_editor_and_opens_once_it_closes() {
            toastLog.clear()
            tabs.currentTabIndex = 2
            var stack = openEditor()
            window.urlHandler(environmentLink("Hall"))
            compare(tabs.currentTabIndex, 2)
            compare(toastLog.messages, ["The link opens when you leave the editor"])
            verify(!tabs.environmentLayout || !tabs.environmentLayout.dialogLoader.item)

            var dialog = dialogAfterLeaving(stack, "environmentLayout")
            compare(tabs.currentTabIndex, 0)
            compare(dialog.name, "Hall")
            tryCompare(dialog.dialog, "opened", true)

            // Handled once: another editor visit brings nothing back.
            loadedSpy.target = tabs.environmentLayout.dialogLoader
            loadedSpy.clear()
            openEditor()
            stack.pop(null)
            tryCompare(stack, "busy", false)
            wait(0)
            compare(loadedSpy.count, 0)
            compare(toastLog.messages.length, 1)
        }

        function test_the_newer_of_two_waiting_links_opens_and_the_older_is_logged() {
            toastLog.clear()
            var stack = openEditor()
            var older = environmentLink("Older")
            window.urlHandler(older)
            ignoreWarning("a link that waited for the editor to close is replaced by a newer one: "
                          + OndrixLog.excerpt(older))
            window.urlHandler(placementLink("Newer"))
            // One toast per waiting link.
            compare(toastLog.messages.length, 2)

            var dialog = dialogAfterLeaving(stack, "placementLayout")
            compare(tabs.currentTabIndex, 1)
            compare(dialog.name, "Newer")
            verify(!tabs.environmentLayout || !tabs.environmentLayout.dialogLoader.item)
        }

        function test_an_empty_link_does_not_wait() {
            toastLog.clear()
            var stack = openEditor()
            window.urlHandler("")
            compare(window.heldUrl, "")
            compare(toastLog.messages.length, 0)
        }
    }

    SignalSpy {
        id: loadedSpy
        signalName: "loaded"
    }
}
