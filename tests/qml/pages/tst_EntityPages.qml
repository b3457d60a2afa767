import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import OndrixService 1.0
import "qrc:/"
import "../DamagedLinks.js" as DamagedLinks

// The environment and placement pages over the program's local storage, seeded in a fresh data
// folder: cards, defaults, creating, renaming, deleting and sharing, the editor's hooks, and the
// pictures on the cards.
Item {
    id: window

    width: 1000
    height: 700

    LocalStorage_cpp {
        id: localStorage
    }

    StorageEntitiesUtilsCpp {
        id: linkUtils
    }
    VuntEnvironmentSerializer_cpp {
        id: environmentSerializer
    }
    VuntEnvironmentRigidSerializer_cpp {
        id: rigidSerializer
    }
    VuntEnvironmentFlexibleSerializer_cpp {
        id: flexibleSerializer
    }
    VuntPlacementSerializer_cpp {
        id: placementSerializer
    }

    StackView {
        id: stack

        x: 0
        width: 700
        height: parent.height
        initialItem: EnvironmentLayout {
            id: environments
            storage: localStorage
            pageStack: stack
        }
    }

    PlacementLayout {
        id: placements

        x: 700
        width: 300
        height: parent.height
        storage: localStorage
    }

    // A page without a store: every write is refused.
    EnvironmentLayout {
        id: storeless

        visible: false
        width: 400
        height: 400
        pageStack: stack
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
        if (item.contentItem && item.contentItem !== item) {
            var inContent = findByName(item.contentItem, name)
            if (inContent)
                return inContent
        }
        return null
    }

    function cardOf(page, name) {
        var grid = page.grid
        for (var i = 0; i < grid.count; ++i) {
            var cell = grid.itemAtIndex(i)
            if (cell && cell.cardName === name)
                return findByName(cell, "card")
        }
        return null
    }

    function cardNames(page) {
        var names = []
        for (var i = 0; i < page.grid.count; ++i)
            names.push(page.grid.itemAtIndex(i).cardName)
        return names
    }

    function hex(bytes) {
        var view = new Uint8Array(bytes)
        var parts = []
        for (var i = 0; i < view.length; ++i)
            parts.push((view[i] < 16 ? "0" : "") + view[i].toString(16).toUpperCase())
        return parts.join(" ")
    }

    function storedText(group, name) {
        return localStorage.read(group, name)
    }

    // Puts text on the clipboard, as another program would.
    TextInput {
        id: clipboardWriter
        visible: false
    }
    function copyText(text) {
        clipboardWriter.text = text
        clipboardWriter.selectAll()
        clipboardWriter.copy()
    }

    function rigidRecord(sizeX, sizeY) {
        return rigidSerializer.serializeFromScheme({ size: { x: sizeX, y: sizeY }, bars: [], schemeName: "yellow",
                                                     ceiling: false, height: 0 })
    }

    TestCase {
        name: "EntityPages"
        when: windowShown

        function init() {
            toastLog.clear()
        }

        function cleanup() {
            while (stack.depth > 1)
                stack.pop(null)
            // A stack in a transition takes no input.
            tryCompare(stack, "busy", false)
            environments.enabled = true
            if (environments.dialogLoader.item)
                environments.dialogLoader.item.dialog.close()
            environments.dialogLoader.sourceComponent = null
        }

        function test_1_the_defaults_of_a_new_user() {
            compare(findByName(environments, "defaultLabel").text, "Default is \"Fenrik\"")
            compare(cardNames(environments), ["Fenrik", "FenrikExtended", "FenrikX2", "FenrikX4"])
            compare(findByName(placements, "defaultLabel").text, "Default is \"Identity\"")
            compare(placements.grid.count, 8)
            verify(findByName(cardOf(environments, "Fenrik"), "defaultMark").visible)
            verify(!findByName(cardOf(environments, "FenrikX4"), "defaultMark").visible)
        }

        function test_create_rename_and_leave_a_rigid_environment() {
            environments.addMenuEntryClicked("Rigid environment")
            var dialog = environments.dialogLoader.item
            compare(dialog.dialogHeader, "Create rigid environment")
            dialog.environmentName = "Made"
            verify(dialog.edit())
            compare(stack.depth, 2)
            var editor = stack.currentItem
            verify(!environments.enabled)
            compare(editor.environmentName, "Made")
            verify(editor.isNewEnvironment)
            compare(editor.caption, "Editor")

            verify(editor.save())
            verify(!editor.isNewEnvironment)
            verify(environments.model.contains("Made"))
            var saved = environments.model.data(environments.model.index(environments.grid.count - 1, 0), 258)
            compare(hex(saved), hex(environmentSerializer.serialize({ kind: "Rigid", data: rigidRecord(4, 4) })))
            verify(storedText("environment", "Made") !== "")

            // A rename goes through update: the old key is gone.
            editor.environmentName = "Made2"
            verify(editor.save())
            compare(editor.initialEnvironmentName, "Made2")
            verify(environments.model.contains("Made2"))
            verify(!environments.model.contains("Made"))
            compare(storedText("environment", "Made"), "")

            editor.navigateBack(true)
            compare(stack.depth, 1)
            verify(environments.enabled)
            verify(environments.model.remove("Made2"))
        }

        function test_a_refused_save_keeps_the_editor_unsaved() {
            var editor = storeless.openRigidEditor("Fresh", rigidRecord(4, 4), true)
            verify(editor)
            editor.stateChanged = true
            verify(!editor.save())
            verify(editor.isNewEnvironment)
            verify(editor.stateChanged)
            compare(findByName(editor, "statusLabel").text, "Failed to save \"Fresh\"")
            stack.pop()

            // A refused rename leaves the name it had: the next save renames from there again.
            editor = storeless.openRigidEditor("Old", rigidRecord(4, 4), false)
            editor.environmentName = "New"
            verify(!editor.save())
            compare(editor.initialEnvironmentName, "Old")
        }

        function test_flexible_environments_are_created_renamed_described_and_deleted() {
            environments.addMenuEntryClicked("Flexible environment")
            var dialog = environments.dialogLoader.item
            compare(dialog.dialogHeader, "Create flexible environment")
            dialog.parameters.name = "Flex"
            dialog.parameters.kind = "Quad"
            verify(dialog.create())
            verify(environments.model.contains("Flex"))
            tryVerify(function() { return cardOf(environments, "Flex") !== null })
            var card = cardOf(environments, "Flex")
            tryCompare(findByName(card, "kindPicture"), "status", Image.Ready)
            compare(String(findByName(card, "kindPicture").source), "qrc:/images/Quad.png")

            var data = environments.model.data(environments.model.index(environments.grid.count - 1, 0), 258)
            environments.cardMenuAction("Edit", "Flex", data)
            dialog = environments.dialogLoader.item
            compare(dialog.dialogHeader, "Edit flexible environment")
            compare(dialog.parameters.kind, "Quad")
            dialog.parameters.name = "Flex2"
            dialog.parameters.barSize = "2"
            verify(dialog.save())
            verify(environments.model.contains("Flex2"))
            verify(!environments.model.contains("Flex"))
            var container = environmentSerializer.deserialize(
                environments.model.data(environments.model.index(environments.grid.count - 1, 0), 258))
            compare(container.kind, "Quad")
            compare(flexibleSerializer.deserialize(container.data).barLength, 2)

            environments.cardMenuAction("Description", "Flex2", environments.model.data(environments.model.index(environments.grid.count - 1, 0), 258))
            dialog = environments.dialogLoader.item
            compare(dialog.dialogHeader, "Environment description")
            compare(dialog.lines[1][1], "Quad")

            environments.cardMenuAction("Delete", "Flex2", undefined)
            dialog = environments.dialogLoader.item
            compare(findByName(dialog.dialogContentItem, "questionLabel").text, "Delete environment \"Flex2\"?")
            tryCompare(dialog.dialog, "opened", true)
            mouseClick(findByName(dialog.dialogButtonsItem, "okButton"))
            verify(!environments.model.contains("Flex2"))
            compare(localStorage.read("environment", "Flex2"), "")
        }

        function test_a_garland_has_no_picture() {
            verify(environments.model.add("Garland1", environmentSerializer.serialize({ kind: "Garland",
                data: flexibleSerializer.serialize({ barLength: 1, barProportion: 0.3 }) })))
            tryVerify(function() { return cardOf(environments, "Garland1") !== null })
            var card = cardOf(environments, "Garland1")
            compare(String(findByName(card, "kindPicture").source), "")
            verify(environments.model.remove("Garland1"))
        }

        function test_default_by_menu_and_by_holding_a_card() {
            environments.cardMenuAction("Set as default", "FenrikX4", undefined)
            compare(findByName(environments, "defaultLabel").text, "Default is \"FenrikX4\"")
            compare(localStorage.read("environment", ".default"), "FenrikX4")
            tryCompare(findByName(cardOf(environments, "FenrikX4"), "defaultMark"), "scale", 1)

            var card = cardOf(environments, "FenrikX2")
            mousePress(card, 40, 40)
            tryCompare(environments.model, "defaultEntry", "FenrikX2", 3000)
            mouseRelease(card, 40, 40)

            // A plain click changes nothing.
            mouseClick(cardOf(environments, "Fenrik"), 40, 40)
            compare(environments.model.defaultEntry, "FenrikX2")
            environments.setDefault("Fenrik")
            compare(toastLog.messages.length, 0)
        }

        function test_share_puts_the_link_on_the_clipboard_and_from_link_reads_it() {
            var data = environments.model.data(environments.model.index(0, 0), 258)
            environments.cardMenuAction("Share...", "Fenrik", data)
            var text = linkUtils.readDataFromClipboard()
            var parsed = linkUtils.parseEntityUrl(text)
            compare(parsed.type, "environment")
            compare(parsed.name, "Fenrik")
            compare(parsed.data, linkUtils.entityDataRawToEncoded(data))

            environments.addMenu.menuItemClicked("From link")
            var dialog = environments.dialogLoader.item
            compare(dialog.dialogHeader, "Add environment from link")
            compare(dialog.url, text)
            compare(dialog.name, "Fenrik")
            dialog.edit()
            compare(dialog.nameError, "name is already exist")
        }

        // A name with spaces and link characters comes back whole from the clipboard.
        function test_a_shared_name_comes_back_whole() {
            var name = "my room & more = 100%?"
            var data = environmentSerializer.serialize({ kind: "Rigid", data: rigidRecord(4, 5) })
            environments.cardMenuAction("Share...", name, data)
            environments.addMenu.menuItemClicked("From link")
            var dialog = environments.dialogLoader.item
            compare(dialog.name, name)
            verify(dialog.save())
            verify(environments.model.contains(name))
            var model = environments.model
            var stored = null
            for (var i = 0; i < model.count; ++i) {
                if (model.data(model.index(i, 0), 257) === name)
                    stored = model.data(model.index(i, 0), 258)
            }
            compare(hex(stored), hex(data))
            verify(model.remove(name))
        }

        // A damaged link on the clipboard is said to be so as soon as "From link" opens it, and
        // neither stored nor made the default, silent or not.
        function test_from_link_refuses_a_damaged_payload() {
            var defaultBefore = environments.model.defaultEntry
            var data = environmentSerializer.serialize({ kind: "Rigid", data: rigidRecord(4, 5) })
            var payload = DamagedLinks.withChecksumBitFlipped(linkUtils.entityDataRawToEncoded(data))
            copyText(linkUtils.buildEntityUrl("environment", payload, "Damaged", true, true))
            environments.addMenu.menuItemClicked("From link")
            var dialog = environments.dialogLoader.item
            tryCompare(dialog.dialog, "opened", true)
            compare(dialog.urlError, "invalid data")
            dialog.name = "Damaged"
            verify(!dialog.save())
            compare(dialog.urlError, "invalid data")
            verify(!environments.model.contains("Damaged"))
            compare(storedText("environment", "Damaged"), "")
            compare(environments.model.defaultEntry, defaultBefore)
        }

        function test_a_link_edited_opens_the_editor_as_new() {
            var data = environmentSerializer.serialize({ kind: "Rigid", data: rigidRecord(5, 4) })
            environments.showAddEnvironmentFromLinkDialog(linkUtils.buildEntityUrl("environment",
                linkUtils.entityDataRawToEncoded(data), "Linked", false, false))
            var dialog = environments.dialogLoader.item
            verify(dialog.edit())
            tryCompare(stack, "depth", 2)
            var editor = stack.currentItem
            verify(editor.isNewEnvironment)
            compare(editor.environmentName, "Linked")
            compare(rigidSerializer.deserialize(editor.serializedEnvironment).size.x, 5)
            verify(!environments.model.contains("Linked"))
        }

        // Bytes that only pass for an environment container: a placement record reads as one whose
        // kind is binary; a kind this program does not know has no reader either.
        function test_a_link_of_no_known_environment_kind_is_refused_data() {
            var placement = placementSerializer.serialize({ position: { x: 0, y: 0, z: 0.1 }, rotation: { x: 0, y: 0, z: 0 } })
            var pillars = environmentSerializer.serialize({ kind: "Pillars", data: rigidRecord(4, 4) })
            return [
                { tag: "placement, silent", bytes: placement, silent: true },
                { tag: "placement, saved", bytes: placement, silent: false },
                { tag: "unknown kind, silent", bytes: pillars, silent: true }
            ]
        }

        function test_a_link_of_no_known_environment_kind_is_refused(data) {
            environments.showAddEnvironmentFromLinkDialog(linkUtils.buildEntityUrl("environment",
                linkUtils.entityDataRawToEncoded(data.bytes), "Wrong", data.silent, false))
            var dialog = environments.dialogLoader.item
            // A silent link is committed once the dialog has opened.
            tryCompare(dialog.dialog, "opened", true)
            if (!data.silent)
                verify(!dialog.save())
            tryCompare(dialog, "urlError", "invalid data")
            verify(dialog.dialog.visible)
            verify(!environments.model.contains("Wrong"))
            compare(storedText("environment", "Wrong"), "")
        }

        function test_records_too_large_to_draw_get_an_empty_card() {
            var huge = rigidSerializer.serialize({ schemeName: "yellow", size: { x: 1000000, y: 1000000 }, cellSize: 0.6, bars: [] })
            verify(environments.model.add("Huge", environmentSerializer.serialize({ kind: "Rigid", data: huge })))
            tryVerify(function() { return cardOf(environments, "Huge") !== null })
            var card = cardOf(environments, "Huge")
            var preview = findByName(card, "rigidPreview")
            verify(preview)
            verify(!preview.drawable)
            verify(environments.model.remove("Huge"))
        }
    }
}
