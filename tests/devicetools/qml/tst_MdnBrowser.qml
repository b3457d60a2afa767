import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import OndrixService 1.0
import "qrc:/"

// The "Device network" page over the simulated device (a root node "OndrixBase" and its child
// "OndrixTracker") and the fake update server, whose address the seeded entry "update" holds:
// the tree and the editor, the action menu's states, fields applied when the menu opens, unsent
// edits kept in a node's temporary dump across node switches, and the firmware update with the
// node's settings restored afterwards, also when the restore fails or its node is not back yet.
Item {
    id: window

    width: 1000
    height: 700

    LocalStorage_cpp {
        id: localStorage
    }

    Item {
        id: pageStack

        anchors.fill: parent
    }

    Component {
        id: pageComponent

        MdnBrowser {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test

        readonly property string tracker: "OndrixTracker0000000000000002"
        readonly property string base: "OndrixBase0000000000000001"
        // Longer than a node's keys may be: the node refuses it.
        readonly property string overlongKey: "cfg/" + "NameLongerThanANodeKeyMayBe12345"

        property var page: null

        name: "MdnBrowser"
        when: windowShown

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

        function makePage() {
            page = createTemporaryObject(pageComponent, pageStack, { storage: localStorage, pageStack: pageStack })
            verify(page)
            // The network enters each node once its own handshake is done: the base can stand in
            // the tree before its tracker does.
            tryVerify(function() {
                var roots = page.browser.deviceTree.content
                return page.networkHeld && roots.length === 1 && roots[0].content.length === 1
            }, 10000)
            return page
        }

        function treeNode(uniqueNodeId) {
            return findByName(page, "treeNode:" + uniqueNodeId)
        }

        // A rebuilt tree's columns place their lines once they are polished.
        function settleTree(item) {
            if (item.objectName.indexOf("treeNode:") === 0)
                waitForItemPolished(item)
            for (var i = 0; i < item.children.length; ++i)
                settleTree(item.children[i])
        }

        function select(uniqueNodeId) {
            tryVerify(function() { return treeNode(uniqueNodeId) !== null }, 10000)
            settleTree(findByName(page, "deviceTree"))
            mouseClick(findByName(treeNode(uniqueNodeId), "nodeBar"))
            tryCompare(page.browser, "selectedNodeUniqueId", uniqueNodeId)
            tryVerify(function() { return page.browser.editEnabled && rows().count > 0 }, 10000)
        }

        function rows() {
            return findByName(page, "propertyRows")
        }

        function rowOf(name) {
            var repeater = rows()
            for (var i = 0; i < repeater.count; ++i) {
                var row = repeater.itemAt(i)
                if (row && row.entry && row.entry.name === name)
                    return row
            }
            return null
        }

        // "<state>:<value>" of the editor's entry of that name; "" when there is none.
        function entry(name) {
            var row = rowOf(name)
            return row ? row.entry.state + ":" + row.entry.value : ""
        }

        function menu() {
            return findByName(page, "menu")
        }

        function dumpName(uniqueNodeId) {
            return page.dumps.getDumpName(uniqueNodeId, true)
        }

        function errorDialog(loaderName) {
            var loader = findByName(pageStack, loaderName)
            return loader.item && loader.item.dialog.visible ? loader.item : null
        }

        // Unfolds the action menu and presses one of its entries; false when it is disabled.
        function chooseAction(name) {
            mouseClick(menu().mainButton)
            tryCompare(menu().entries, "scale", 1)
            var label = null
            var visit = function(item) {
                if (item.text === name && item.hasOwnProperty("flat"))
                    label = item
                for (var i = 0; i < item.children.length; ++i)
                    visit(item.children[i])
            }
            visit(menu().entries)
            verify(label, name)
            var enabled = label.enabled
            if (enabled)
                mouseClick(label)
            else
                menu().close()
            tryCompare(menu().entries, "scale", 0)
            return enabled
        }

        // The firmware dialog, opened from the menu, once it lists the server's versions.
        function openFirmwareDialog() {
            verify(chooseAction("Reflash firmware"))
            // The dialogs' loaders stand on the page stack.
            var loader = findByName(pageStack, "deviceDialogLoader")
            tryVerify(function() { return loader.item !== null && loader.item.dialog.opened })
            tryVerify(function() { return !page.updater.busy }, 30000)
            return loader.item
        }

        // The version the node does not run (an earlier test may have updated it); answers its index.
        function flashOtherVersion(dialog) {
            var other = 1 - page.updater.installedFirmwareId
            var list = findByName(dialog.dialogContentItem, "firmwareList")
            mouseClick(list.itemAtIndex(other))
            compare(page.updater.selectedFirmwareId, other)
            mouseClick(findByName(dialog.dialogButtonsItem, "flashButton"))
            return other
        }

        // The index of the version the selected node runs, as its editor shows it.
        function runningVersionIndex() {
            return page.updater.firmwareVersions.indexOf(rowOf("sys/ImageVersion").entry.value)
        }

        function waitForUpdateEnd() {
            tryVerify(function() {
                return page.updater.state === UpdateClientCpp.DONE || page.updater.state === UpdateClientCpp.ERROR_
            }, 60000)
        }

        // The restore after an update, which waits for its node (back from its reboot, which
        // can outlast the update's end), has run or given up.
        function waitForRestore() {
            tryVerify(function() { return !page.restorePending }, page.restoreWaitMs + 10000)
        }

        // A value for the property that differs from the one the node holds (earlier tests
        // change the device).
        function otherValue(name) {
            return rowOf(name).entry.value + "9"
        }

        function init() {
            localStorage.write("updateServer", ".default", "update")
        }

        function cleanup() {
            if (page)
                page.dumps.deleteDump(dumpName(tracker))
            page = null
        }

        function test_tree_and_editor() {
            makePage()
            compare(page.browser.deviceTree.content[0].name, "OndrixBase")
            compare(page.browser.deviceTree.content[0].content[0].name, "OndrixTracker")
            verify(treeNode("0"), "the root's line")
            // Nothing selected: no editing controls.
            verify(!page.browser.editEnabled)
            verify(!findByName(page, "addNewPropertyButton").visible)
            verify(!menu().visible)
            select(tracker)
            compare(rows().count, 10)
            compare(rowOf("cfg/Channel").entry.state, MdnEditableProperty.SYNC)
            compare(entry("cfg/Name"), MdnEditableProperty.SYNC + ":OndrixTracker 0000000000000002")
            verify(findByName(page, "addNewPropertyButton").visible)
            verify(menu().visible)
            var binary = findByName(rowOf("cfg/LedOff.b"), "valueText")
            compare(binary.text, "<binary>")
            verify(!binary.enabled)
            verify(!findByName(rowOf("sys/HardwareName"), "removePropertyIcon").visible, "read-only keys stay")
            // The root is no node: selecting it hides the editing controls and keeps the rows.
            settleTree(findByName(page, "deviceTree"))
            mouseClick(findByName(treeNode("0"), "nodeBar"))
            tryVerify(function() { return !page.browser.editEnabled })
            verify(!findByName(page, "addNewPropertyButton").visible)
            verify(!menu().visible)
        }

        function test_menu_states_data() {
            return [
                { tag: "nothing edited", edited: false, consistent: true, send: false, reflash: true },
                { tag: "edited", edited: true, consistent: true, send: true, reflash: false },
                { tag: "edited, a name not acceptable", edited: true, consistent: false, send: false, reflash: false },
                { tag: "no usable node", edited: false, consistent: false, send: false, reflash: true }
            ]
        }

        function test_menu_states(data) {
            makePage()
            select(tracker)
            page.editor.edited = data.edited
            page.editor.consistent = data.consistent
            var items = menu().menuItemsModel
            compare(items.count, 3)
            compare(items.get(0).menuItemEnabled, true)
            compare(items.get(1).menuItemEnabled, data.send)
            compare(items.get(2).menuItemEnabled, data.reflash)
        }

        // Opening the menu applies what every field holds, also fields that still have the focus.
        function test_fields_applied_when_the_menu_opens() {
            makePage()
            select(tracker)
            mouseClick(findByName(page, "addNewPropertyButton"))
            tryVerify(function() { return rowOf("") !== null })
            var added = rowOf("")
            findByName(added, "nameText").text = "cfg/Added"
            findByName(added, "valueText").text = "new"
            var channel = findByName(rowOf("cfg/Channel"), "valueText")
            channel.forceActiveFocus()
            var before = rowOf("cfg/Channel").entry.value
            channel.text = otherValue("cfg/Channel")
            // Fields of entries that cannot take a value keep what they are given.
            findByName(rowOf("sys/HardwareName"), "nameText").text = "renamed"
            compare(entry("cfg/Channel"), MdnEditableProperty.SYNC + ":" + before)
            mouseClick(menu().mainButton)
            compare(entry("cfg/Added"), MdnEditableProperty.ADDED + ":new")
            compare(entry("cfg/Channel"), MdnEditableProperty.MODIFIED + ":" + before + "9")
            compare(rowOf("sys/HardwareName").entry.name, "sys/HardwareName")
            verify(page.editor.edited)
            verify(page.editor.consistent)
            compare(menu().menuItemsModel.get(1).menuItemEnabled, true)
            menu().close()
        }

        function test_unsent_edits_survive_a_node_switch() {
            makePage()
            select(tracker)
            var value = otherValue("cfg/Channel")
            rowOf("cfg/Channel").entry.value = value
            rowOf("cfg/ReportRateHz").entry.remove()
            page.editor.addEmptyProperty()
            tryVerify(function() { return rowOf("") !== null })
            rowOf("").entry.name = "cfg/Added"
            rowOf("cfg/Added").entry.value = "yes"
            verify(page.editor.edited)
            select(base)
            verify(page.dumps.dumpExists(dumpName(tracker)))
            var saved = page.dumps.loadPropertyDump(dumpName(tracker))
            verify(saved["cfg/ReportRateHz"] === undefined, "a removed property is not kept")
            verify(saved["cfg/Added"] !== undefined)
            compare(rowOf("cfg/Channel").entry.state, MdnEditableProperty.SYNC)
            verify(!page.editor.edited)
            verify(!page.dumps.dumpExists(dumpName(base)), "a node left without edits has no dump")

            select(tracker)
            compare(entry("cfg/Channel"), MdnEditableProperty.MODIFIED + ":" + value)
            compare(entry("cfg/ReportRateHz"), MdnEditableProperty.REMOVED + ":")
            compare(entry("cfg/Added"), MdnEditableProperty.ADDED + ":yes")
            compare(entry("cfg/Name"), MdnEditableProperty.SYNC + ":OndrixTracker 0000000000000002")
            verify(page.editor.edited)
            // Taken back and left: the dump goes.
            page.onMenuItemClicked("Reload settings from device")
            verify(!page.editor.edited)
            select(base)
            verify(!page.dumps.dumpExists(dumpName(tracker)))
        }

        // Texts typed and not confirmed (no Return, the field still focused) are kept like
        // confirmed ones when another node is clicked, and shown again on the way back.
        function test_typed_values_survive_a_node_switch() {
            makePage()
            select(tracker)
            var before = rowOf("cfg/Channel").entry.value
            var value = otherValue("cfg/Channel")
            page.editor.addEmptyProperty()
            tryVerify(function() { return rowOf("") !== null })
            var added = rowOf("")
            findByName(added, "nameText").text = "cfg/Typed"
            findByName(added, "valueText").text = "typed"
            var channel = findByName(rowOf("cfg/Channel"), "valueText")
            channel.forceActiveFocus()
            channel.selectAll()
            for (var i = 0; i < value.length; ++i)
                keyClick(value.charAt(i))
            compare(channel.text, value)
            verify(channel.activeFocus)
            compare(entry("cfg/Channel"), MdnEditableProperty.SYNC + ":" + before, "not confirmed yet")

            select(base)
            verify(page.dumps.dumpExists(dumpName(tracker)))
            compare(page.dumps.loadPropertyDump(dumpName(tracker))["cfg/Typed"], "typed")
            select(tracker)
            compare(entry("cfg/Channel"), MdnEditableProperty.MODIFIED + ":" + value)
            compare(entry("cfg/Typed"), MdnEditableProperty.ADDED + ":typed")
            verify(page.editor.edited)
        }

        // Fields nobody touched change nothing when the node is left: no dump for it.
        function test_untouched_fields_leave_no_dump() {
            makePage()
            select(tracker)
            findByName(rowOf("cfg/Channel"), "valueText").forceActiveFocus()
            select(base)
            verify(!page.dumps.dumpExists(dumpName(tracker)))
            select(tracker)
            compare(rowOf("cfg/Channel").entry.state, MdnEditableProperty.SYNC)
            verify(!page.editor.edited)
        }

        function test_short_ids_never_get_a_dump_data() {
            return [{ tag: "root", id: "0" }, { tag: "four characters", id: "abcd" }]
        }

        function test_short_ids_never_get_a_dump(data) {
            makePage()
            select(tracker)
            var value = otherValue("cfg/Channel")
            rowOf("cfg/Channel").entry.value = value
            page.saveTmpHostProperties(data.id)
            verify(!page.dumps.dumpExists(dumpName(data.id)))
            // One made by someone else is not loaded either.
            page.dumps.savePropertyDump({ "cfg/Channel": "7" }, dumpName(data.id))
            page.loadTmpNodeProperties(data.id)
            compare(entry("cfg/Channel"), MdnEditableProperty.MODIFIED + ":" + value)
            page.dumps.deleteDump(dumpName(data.id))
            // Five characters do.
            page.saveTmpHostProperties("abcde")
            verify(page.dumps.dumpExists(dumpName("abcde")))
            page.dumps.deleteDump(dumpName("abcde"))
        }

        function test_send_failure_is_shown() {
            makePage()
            select(tracker)
            page.editor.addEmptyProperty()
            tryVerify(function() { return rowOf("") !== null })
            rowOf("").entry.name = overlongKey
            rowOf(overlongKey).entry.value = "x"
            verify(chooseAction("Send settings to device"))
            tryVerify(function() { return errorDialog("deviceDialogLoader") !== null })
            verify(findByName(errorDialog("deviceDialogLoader").dialogContentItem, "errorText").text !== "")
            mouseClick(findByName(errorDialog("deviceDialogLoader").dialogButtonsItem, "okButton"))
            tryVerify(function() { return errorDialog("deviceDialogLoader") === null })
        }

        // The firmware dialog lists the versions with the installed one marked; flashing another one
        // writes the node's settings back afterwards.
        function test_firmware_update_restores_the_settings() {
            makePage()
            select(tracker)
            var channel = otherValue("cfg/Channel")
            rowOf("cfg/Channel").entry.value = channel
            compare(page.editor.sendToDevice(), "")
            var dialog = openFirmwareDialog()
            verify(!page.polling.running, "the dialog stops the polling")
            compare(page.updater.firmwareVersions, ["7.4.2", "7.5.0"])
            var installed = runningVersionIndex()
            verify(installed >= 0)
            compare(page.updater.installedFirmwareId, installed)
            var list = findByName(dialog.dialogContentItem, "firmwareList")
            compare(findByName(list.itemAtIndex(installed), "installedMark").color, "#ff0000")
            compare(findByName(list.itemAtIndex(1 - installed), "installedMark").color, "#00000000")
            var flashed = flashOtherVersion(dialog)
            verify(page.dumps.dumpExists(dumpName(tracker)), "saved when flash is pressed")
            var back = findByName(dialog.dialogButtonsItem, "backButton")
            tryVerify(function() { return page.updater.state === UpdateClientCpp.FLASHING }, 30000)
            verify(!back.enabled, "no way out while flashing")
            waitForUpdateEnd()
            compare(page.updater.errorMessage, "")
            compare(page.updater.installedFirmwareId, flashed)
            compare(page.updater.progress, 1)
            waitForRestore()
            var version = page.updater.firmwareVersions[flashed]
            // Restored over a fresh read and sent.
            compare(entry("cfg/Channel"), MdnEditableProperty.SYNC + ":" + channel)
            compare(entry("sys/FirmwareVersion"), MdnEditableProperty.SYNC + ":" + version)
            verify(!page.editor.edited)
            var shownError = errorDialog("deviceErrorDialogLoader")
            compare(shownError ? shownError.message : "", "")
            verify(back.enabled)
            mouseClick(back)
            tryVerify(function() { return page.polling.running })
            // Read again from the device.
            page.onMenuItemClicked("Reload settings from device")
            compare(entry("cfg/Channel"), MdnEditableProperty.SYNC + ":" + channel)
            compare(entry("sys/FirmwareVersion"), MdnEditableProperty.SYNC + ":" + version)
        }

        // A restore the node refuses is shown, and its values stay to be sent again. The value
        // the node refuses is in the editor when "flash" is pressed: the page saves the editor's
        // values again whenever the node leaves during the update (a slow node does).
        function test_failed_restore_is_shown() {
            makePage()
            select(tracker)
            var dialog = openFirmwareDialog()
            page.editor.addEmptyProperty()
            tryVerify(function() { return rowOf("") !== null })
            rowOf("").entry.name = overlongKey
            rowOf(overlongKey).entry.value = "x"
            var flashed = flashOtherVersion(dialog)
            compare(page.dumps.loadPropertyDump(dumpName(tracker))[overlongKey], "x")
            waitForUpdateEnd()
            compare(page.updater.errorMessage, "")
            compare(page.updater.installedFirmwareId, flashed)
            waitForRestore()
            verify(errorDialog("deviceErrorDialogLoader") !== null)
            var shown = findByName(errorDialog("deviceErrorDialogLoader").dialogContentItem, "errorText")
            verify(shown.text !== "")
            verify(dialog.dialog.visible, "the firmware dialog stays")
            compare(entry(overlongKey), MdnEditableProperty.ADDED + ":x")
            verify(page.editor.edited)
            mouseClick(findByName(errorDialog("deviceErrorDialogLoader").dialogButtonsItem, "okButton"))
            tryVerify(function() { return errorDialog("deviceErrorDialogLoader") === null })
            mouseClick(findByName(dialog.dialogButtonsItem, "backButton"))
            tryVerify(function() { return page.polling.running })
        }

        // As "flash" does, then the update's end while its node is not usable yet (here: a node
        // the tree does not show, as a device still on its way back).
        function endAnUpdateWithItsNodeAway() {
            page.saveTmpHostProperties(tracker)
            page.editor.edited = true
            page.browser.selectedNodeUniqueId = "OndrixTracker0000000000000099"
            page.updater.flashFinished()
            verify(page.restorePending)
        }

        // The settings wait for the node, and go to it once it is usable.
        function test_restore_waits_for_its_node() {
            makePage()
            select(tracker)
            var channel = otherValue("cfg/Channel")
            rowOf("cfg/Channel").entry.value = channel
            endAnUpdateWithItsNodeAway()
            // A span of a few tries (one each 250 ms): the restore keeps waiting, quietly.
            wait(600)
            verify(page.restorePending, "still waiting")
            compare(errorDialog("deviceErrorDialogLoader"), null, "nothing reported while the node is away")
            page.browser.selectedNodeUniqueId = tracker
            tryVerify(function() { return !page.restorePending }, 10000)
            compare(entry("cfg/Channel"), MdnEditableProperty.SYNC + ":" + channel)
            verify(!page.editor.edited)
            compare(errorDialog("deviceErrorDialogLoader"), null)
        }

        // A node that never comes back is reported once the wait is over.
        function test_restore_reports_a_node_that_never_comes() {
            makePage()
            select(tracker)
            page.restoreWaitMs = 500
            endAnUpdateWithItsNodeAway()
            tryVerify(function() { return errorDialog("deviceErrorDialogLoader") !== null }, 10000)
            verify(!page.restorePending)
            compare(findByName(errorDialog("deviceErrorDialogLoader").dialogContentItem, "errorText").text,
                    "selectedNode == Null")
            mouseClick(findByName(errorDialog("deviceErrorDialogLoader").dialogButtonsItem, "okButton"))
            tryVerify(function() { return errorDialog("deviceErrorDialogLoader") === null })
        }

        function test_hidden_page_releases_the_network() {
            makePage()
            select(tracker)
            verify(page.polling.running)
            page.visible = false
            verify(!page.polling.running)
            verify(!page.networkHeld)
            page.visible = true
            verify(page.networkHeld)
            verify(page.polling.running)
            tryCompare(page.browser, "editEnabled", true)
        }
    }
}
