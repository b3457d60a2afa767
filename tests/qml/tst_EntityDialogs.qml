import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import OndrixService 1.0
import "qrc:/Components"
import "qrc:/Components/Dialogs"
import "DamagedLinks.js" as DamagedLinks

// The entity pages' dialogs: adding from a link, creating and editing environments, describing
// them, the delete question, and the card grid's layout.
Item {
    id: window

    width: 900
    height: 900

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

    // The storage model as the dialogs use it: names compared without case, add and the default
    // entry recorded; add answers addResult.
    QtObject {
        id: fakeModel

        property var names: []
        property string defaultEntry: ""
        property bool addResult: true
        property var added: []

        function contains(name) {
            for (var i = 0; i < names.length; ++i) {
                if (names[i].toLowerCase() === String(name).toLowerCase())
                    return true
            }
            return false
        }
        function add(name, data) {
            added.push({ name: name, data: data })
            if (!addResult)
                return false
            names.push(name)
            return true
        }
        function reset(storedNames) {
            names = storedNames
            defaultEntry = ""
            addResult = true
            added = []
        }
    }

    DialogLoader {
        id: loader
    }

    function letters(count) {
        var text = ""
        while (text.length < count)
            text += "a"
        return text
    }

    function hex(bytes) {
        var view = new Uint8Array(bytes)
        var parts = []
        for (var i = 0; i < view.length; ++i)
            parts.push((view[i] < 16 ? "0" : "") + view[i].toString(16).toUpperCase())
        return parts.join(" ")
    }

    function bytesOf(text) {
        var values = text.split(" ")
        var buffer = new ArrayBuffer(values.length)
        var view = new Uint8Array(buffer)
        for (var i = 0; i < values.length; ++i)
            view[i] = parseInt(values[i], 16)
        return buffer
    }

    function rigidContainer(sizeX, sizeY, schemeName) {
        var record = rigidSerializer.serializeFromScheme({ size: { x: sizeX, y: sizeY }, bars: [],
                                                           schemeName: schemeName, ceiling: false, height: 0 })
        return environmentSerializer.serialize({ kind: "Rigid", data: record })
    }

    function link(type, bytes, name, silent, setAsDefault) {
        return linkUtils.buildEntityUrl(type, linkUtils.entityDataRawToEncoded(bytes), name, silent, setAsDefault)
    }

    // Payloads of a 10 by 4 rigid environment damaged on the way: "checksum" has the last
    // checksum bit flipped; "one character" has the one character changed that makes the field 11
    // wide (the record then reads, but its checksum is still the 10-wide one's).
    function damagedPayload(kind) {
        var text = linkUtils.entityDataRawToEncoded(rigidContainer(10, 4, "yellow"))
        if (kind === "checksum")
            return DamagedLinks.withChecksumBitFlipped(text)
        return DamagedLinks.withOneCharacterOf(text, linkUtils.entityDataRawToEncoded(rigidContainer(11, 4, "yellow")))
    }

    function damagedLink(kind, name, silent, setAsDefault) {
        return linkUtils.buildEntityUrl("environment", damagedPayload(kind), name, silent, setAsDefault)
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

    Component {
        id: linkDialogComponent

        AddComponentFromLinkDialog {
            dialogHeader: "Add environment from link"
            utils: linkUtils
            model: fakeModel
            entityType: "environment"
            isReadableData: function(bytes) {
                var container = environmentSerializer.deserialize(bytes)
                return container.kind !== undefined
            }
        }
    }

    SignalSpy {
        id: linkEditSpy
        signalName: "editButtonClicked"
    }
    SignalSpy {
        id: linkFailSpy
        signalName: "commitFailed"
    }

    TestCase {
        name: "AddComponentFromLinkDialog"
        when: windowShown

        function init() {
            fakeModel.reset(["Fenrik", "Default"])
        }

        function cleanup() {
            if (loader.item)
                loader.item.dialog.close()
            loader.sourceComponent = null
        }

        function open(url) {
            loader.load(linkDialogComponent, { url: url })
            var dialog = loader.item
            linkEditSpy.clear()
            linkEditSpy.target = dialog
            linkFailSpy.clear()
            linkFailSpy.target = dialog
            return dialog
        }

        function test_name_checks_data() {
            return [
                { tag: "spaces", name: "   ", error: "empty name" },
                { tag: "empty", name: "", error: "empty name" },
                { tag: "full stop", name: "a.b", error: "" },
                { tag: "colon", name: "a:b", error: "" },
                { tag: "slash", name: "a/b", error: "name is invalid" },
                { tag: "leading full stop", name: ".a", error: "name is invalid" },
                { tag: "stored in other case", name: "FENRIK", error: "name is already exist" },
                // "Default" is stored: the existence check comes before the reserved one here.
                { tag: "default while Default is stored", name: "default", error: "name is already exist" },
                { tag: "128 letters", name: letters(128), error: "" },
                { tag: "129 letters", name: letters(129), error: "name is invalid" }
            ]
        }

        function test_name_checks(data) {
            var dialog = open(link("environment", rigidContainer(4, 4, "yellow"), "", false, false))
            dialog.name = data.name
            dialog.edit()
            compare(dialog.nameError, data.error)
            compare(dialog.urlError, "")
            compare(linkEditSpy.count, data.error === "" ? 1 : 0)
        }

        function test_reserved_name_without_a_stored_Default() {
            fakeModel.reset(["Fenrik"])
            var dialog = open(link("environment", rigidContainer(4, 4, "yellow"), "default", false, false))
            dialog.edit()
            compare(dialog.nameError, "name is reserved")
        }

        function test_opening_takes_name_and_flags() {
            var dialog = open(link("environment", rigidContainer(4, 4, "yellow"), "Hall", false, false) + "&silent=0")
            compare(dialog.name, "Hall")
            compare(dialog.urlError, "")
            // A silent parameter of any value makes the link silent: it was stored at once.
            tryCompare(fakeModel.added, "length", 1)
            compare(fakeModel.added[0].name, "Hall")
            tryCompare(dialog.dialog, "visible", false)
        }

        function test_a_silent_link_is_stored_and_made_default() {
            var bytes = rigidContainer(5, 5, "puzzle")
            var dialog = open(link("environment", bytes, "Hall", true, true))
            tryCompare(fakeModel.added, "length", 1)
            compare(hex(fakeModel.added[0].data), hex(bytes))
            compare(fakeModel.defaultEntry, "Hall")
            compare(linkFailSpy.count, 0)
            compare(linkEditSpy.count, 0)
        }

        function test_a_refused_add_changes_no_default_and_says_so() {
            fakeModel.addResult = false
            var dialog = open(link("environment", rigidContainer(5, 5, "puzzle"), "Hall", true, true))
            tryCompare(linkFailSpy, "count", 1)
            compare(linkFailSpy.signalArguments[0][0], "Failed to add environment \"Hall\"")
            compare(fakeModel.defaultEntry, "")
        }

        function test_empty_link_leaves_the_dialog_alone() {
            var dialog = open("")
            compare(dialog.url, "")
            compare(dialog.urlError, "")
            compare(dialog.name, "")
        }

        function test_a_link_without_the_data_parameter() {
            var dialog = open("https://links.invalid/ondrixservice/environment?name=Hall")
            compare(dialog.urlError, "url contains no data")
            compare(dialog.name, "", "the name is not taken from a link that does not parse")
            dialog.name = "Hall"
            dialog.edit()
            compare(dialog.urlError, "wrong entity type")
        }

        function test_commit_refusals_data() {
            var placement = placementSerializer.serialize({ position: { x: 0, y: 0, z: 0 }, rotation: { x: 0, y: 0, z: 0 } })
            return [
                { tag: "placement link", url: link("placement", placement, "Hall", false, false), error: "wrong entity type" },
                { tag: "unknown type", url: link("environment", rigidContainer(4, 4, "yellow"), "Hall", false, false)
                                            .replace("/environment?", "/garden?"), error: "wrong entity type" },
                { tag: "no type path", url: "data=" + linkUtils.entityDataRawToEncoded(rigidContainer(4, 4, "yellow")) + "&name=Hall",
                  error: "wrong entity type" },
                { tag: "bytes that are no environment", url: link("environment", bytesOf("01 02 03"), "Hall", false, false),
                  error: "invalid data" },
                { tag: "too short for a record", url: "https://links.invalid/ondrixservice/environment?data=AAA&name=Hall",
                  error: "invalid data" }
            ]
        }

        function test_commit_refusals(data) {
            var dialog = open(data.url)
            dialog.name = "Hall"
            dialog.save()
            compare(dialog.urlError, data.error)
            compare(fakeModel.added.length, 0)
            verify(dialog.dialog.visible)
        }

        function test_damaged_payloads_decode_to_readable_records_data() {
            return [{ tag: "checksum", width: 10 }, { tag: "one character", width: 11 }]
        }

        // What the dialog must refuse would otherwise pass every other check.
        function test_damaged_payloads_decode_to_readable_records(data) {
            var payload = damagedPayload(data.tag)
            verify(!linkUtils.validateEntityData(payload))
            var container = environmentSerializer.deserialize(linkUtils.entityDataEncodedToRaw(payload))
            compare(container.kind, "Rigid")
            compare(rigidSerializer.deserialize(container.data).size.x, data.width)
        }

        function test_a_damaged_payload_is_refused_and_nothing_stored_data() {
            var rows = []
            var kinds = ["checksum", "one character"]
            for (var i = 0; i < kinds.length; ++i) {
                rows.push({ tag: kinds[i] + ", silent link", kind: kinds[i], how: "silent" })
                rows.push({ tag: kinds[i] + ", saved", kind: kinds[i], how: "save" })
                rows.push({ tag: kinds[i] + ", edited", kind: kinds[i], how: "edit" })
                rows.push({ tag: kinds[i] + ", typed in", kind: kinds[i], how: "typed" })
            }
            return rows
        }

        function test_a_damaged_payload_is_refused_and_nothing_stored(data) {
            var silent = data.how === "silent"
            var dialog = open(data.how === "typed" ? "" : damagedLink(data.kind, "Hall", silent, silent))
            tryCompare(dialog.dialog, "opened", true)
            if (data.how === "typed") {
                compare(dialog.urlError, "")
                dialog.url = damagedLink(data.kind, "Hall", false, false)
                dialog.name = "Hall"
            } else {
                // Said as soon as the link is taken, before any press; its name and flags are not taken.
                compare(dialog.urlError, "invalid data")
                compare(dialog.name, "")
                verify(!dialog.silent)
                dialog.name = "Hall"
            }
            if (data.how === "edit")
                verify(!dialog.edit())
            else if (data.how !== "silent")
                verify(!dialog.save())
            compare(dialog.urlError, "invalid data")
            compare(dialog.nameError, "")
            compare(fakeModel.added.length, 0)
            compare(fakeModel.defaultEntry, "")
            compare(linkEditSpy.count, 0)
            compare(linkFailSpy.count, 0)
            verify(dialog.dialog.visible)
        }

        function test_return_presses_edit() {
            var dialog = open(link("environment", rigidContainer(4, 4, "yellow"), "Hall", false, false))
            tryCompare(dialog.dialog, "opened", true)
            keyClick(Qt.Key_Return)
            compare(linkEditSpy.count, 1)
            compare(fakeModel.added.length, 0)
            verify(!dialog.enabled)
        }
    }

    Component {
        id: rigidDialogComponent

        AddRigidEnvironmentDialog {
            checkEnvironmentNameExisting: function(name) { return fakeModel.contains(name) }
        }
    }

    SignalSpy {
        id: rigidEditSpy
        signalName: "editButtonClicked"
    }

    TestCase {
        name: "AddRigidEnvironmentDialog"
        when: windowShown

        function init() {
            fakeModel.reset(["Fenrik", "Default"])
        }

        function cleanup() {
            if (loader.item)
                loader.item.dialog.close()
            loader.sourceComponent = null
        }

        function open() {
            loader.load(rigidDialogComponent, {})
            rigidEditSpy.clear()
            rigidEditSpy.target = loader.item
            return loader.item
        }

        function test_defaults_give_a_bare_yellow_field() {
            var dialog = open()
            compare(dialog.schemeName, "yellow")
            verify(!findByName(dialog.dialogContentItem, "barFields").visible)
            compare(findByName(dialog.dialogContentItem, "fieldWidthExtent").text, "2.40 meters")
            verify(dialog.edit())
            compare(rigidEditSpy.count, 1)
            compare(rigidEditSpy.signalArguments[0][0], "newEnvironment")
            var record = rigidEditSpy.signalArguments[0][1]
            var container = environmentSerializer.serialize({ kind: "Rigid", data: record })
            compare(hex(container), "00 05 52 69 67 69 64 28 01 06 79 65 6C 6C 6F 77 04 04 B8 53 89 3F DC 46 A0 3E "
                                    + "AF 8E 63 BD 9A 99 99 3E 00 00 00 00 00 00 00 00 00 9A 99 19 3F 00")
        }

        function test_name_checks_data() {
            return [
                { tag: "spaces", name: "   ", error: "name is empty" },
                { tag: "full stop", name: "a.b", error: "" },
                { tag: "colon", name: "a:b", error: "" },
                { tag: "slash", name: "a/b", error: "name is invalid" },
                { tag: "default", name: "default", error: "name is reserved" },
                { tag: "Default stored", name: "Default", error: "name already exists" },
                { tag: "stored in other case", name: "fenrik", error: "name already exists" },
                { tag: "129 letters", name: letters(129), error: "name is invalid" }
            ]
        }

        function test_name_checks(data) {
            var dialog = open()
            dialog.environmentName = data.name
            compare(dialog.edit(), data.error === "")
            compare(dialog.errorText, data.error)
        }

        function test_field_sizes_data() {
            return [
                { tag: "3 x 3", x: 3, y: 3, ok: false },
                { tag: "3 x 4", x: 3, y: 4, ok: true },
                { tag: "100 x 1", x: 100, y: 1, ok: true },
                { tag: "101 x 4", x: 101, y: 4, ok: false },
                { tag: "0 x 4", x: 0, y: 4, ok: false }
            ]
        }

        function test_field_sizes(data) {
            var dialog = open()
            var widthEdit = findByName(dialog.dialogContentItem, "fieldWidthEdit")
            var heightEdit = findByName(dialog.dialogContentItem, "fieldHeightEdit")
            widthEdit.textInput.text = String(data.x)
            heightEdit.textInput.text = String(data.y)
            compare(dialog.fieldSizeX, data.x)
            compare(dialog.edit(), data.ok)
            compare(dialog.errorText, data.ok ? "" : "incorrect field size")
            verify(widthEdit.highlighted || heightEdit.highlighted || data.ok)
        }

        function test_a_wrong_name_is_shown_before_a_wrong_size() {
            var dialog = open()
            dialog.environmentName = ""
            dialog.fieldSizeX = 3
            dialog.fieldSizeY = 3
            verify(!dialog.edit())
            compare(dialog.errorText, "name is empty")
        }

        function test_custom2x_fills_the_bar_fields() {
            var dialog = open()
            var box = findByName(dialog.dialogContentItem, "schemeBox")
            box.currentIndex = box.model.indexOf("custom2x")
            box.activated(box.currentIndex)
            verify(findByName(dialog.dialogContentItem, "barFields").visible)
            compare(findByName(dialog.dialogContentItem, "barLengthEdit").textInput.text, "1.073")
            compare(findByName(dialog.dialogContentItem, "barOffsetXEdit").textInput.text, "0.3")
            compare(findByName(dialog.dialogContentItem, "barProportionEdit").textInput.text, "0.313")
            compare(findByName(dialog.dialogContentItem, "cellSizeEdit").textInput.text, "0.6")
            compare(findByName(dialog.dialogContentItem, "barSlopeEdit").textInput.text, "-3.18")
            compare(dialog.height, 550)
        }

        function test_bar_offset_beyond_half_a_cell_is_refused() {
            var dialog = open()
            dialog.chooseScheme("custom3x")
            var offset = findByName(dialog.dialogContentItem, "barOffsetXEdit")
            offset.textInput.text = "0.31"
            verify(offset.highlighted)
            verify(!dialog.edit())
            compare(rigidEditSpy.count, 0)
            offset.textInput.text = "0.3"
            verify(!offset.highlighted)
            verify(dialog.edit())
        }

        function test_a_custom_record_carries_the_fields() {
            var dialog = open()
            dialog.chooseScheme("custom3x")
            dialog.barLength = 2
            dialog.barSlope = 10
            dialog.cellSize = 1
            dialog.ceiling = true
            dialog.markersHeight = 2.5
            verify(dialog.edit())
            var record = rigidSerializer.deserialize(rigidEditSpy.signalArguments[0][1])
            compare(record.schemeName, "custom3x")
            compare(record.barLength, 2)
            fuzzyCompare(record.barSlope, 10 * 3.141592 / 180, 1e-6)
            compare(record.cellSize, 1)
            compare(record.ceiling, true)
            compare(record.height, 2.5)
            compare(record.bars.length, 0)
        }
    }

    Component {
        id: addFlexibleComponent

        AddFlexibleEnvironmentDialog {
            model: fakeModel
        }
    }

    Component {
        id: editFlexibleComponent

        EditFlexibleEnvironmentDialog {
            model: fakeModel
        }
    }

    SignalSpy {
        id: flexibleSpy
    }

    TestCase {
        name: "FlexibleEnvironmentDialogs"
        when: windowShown

        function init() {
            fakeModel.reset(["Fenrik", "Default"])
        }

        function cleanup() {
            if (loader.item)
                loader.item.dialog.close()
            loader.sourceComponent = null
        }

        function openAdd() {
            loader.load(addFlexibleComponent, {})
            flexibleSpy.target = null
            flexibleSpy.signalName = "created"
            flexibleSpy.target = loader.item
            flexibleSpy.clear()
            return loader.item
        }

        function typeName(dialog, text) {
            var field = findByName(dialog.dialogContentItem, "nameField")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
            return field
        }

        function test_restricted_name_field_drops_refused_characters() {
            var dialog = openAdd()
            tryCompare(dialog.dialog, "opened", true)
            var field = typeName(dialog, "a.b:c/d")
            compare(field.text, "abcd")
        }

        function test_name_checks_data() {
            return [
                { tag: "spaces", name: "   ", error: "Error: empty name" },
                { tag: "default", name: "default", error: "Error: reserved name" },
                { tag: "Default stored", name: "Default", error: "Error: this name is already exist" },
                { tag: "stored in other case", name: "FENRIK", error: "Error: this name is already exist" },
                { tag: "129 letters", name: letters(129), error: "Error: invalid name" },
                { tag: "fine", name: "Hall", error: "" }
            ]
        }

        function test_name_checks(data) {
            var dialog = openAdd()
            dialog.parameters.name = data.name
            compare(dialog.create(), data.error === "")
            compare(dialog.parameters.nameError, data.error)
        }

        function test_bar_fields_data() {
            return [
                { tag: "size 0", size: "0", proportion: "0.33", sizeError: "Error: null bar size", proportionError: "" },
                { tag: "size empty", size: "", proportion: "0.33", sizeError: "Error: null bar size", proportionError: "" },
                { tag: "proportion 0", size: "1.5", proportion: "0", sizeError: "", proportionError: "Error: null bar proportion" },
                { tag: "both empty", size: "", proportion: "", sizeError: "Error: null bar size", proportionError: "" }
            ]
        }

        function test_bar_fields(data) {
            var dialog = openAdd()
            var parameters = dialog.parameters
            parameters.name = "Hall"
            parameters.barSize = data.size
            parameters.barProportion = data.proportion
            verify(!dialog.create())
            compare(parameters.barSizeError, data.sizeError)
            compare(parameters.barProportionError, data.proportionError)
            // The mark goes with the next change of its field.
            parameters.barSize = "2"
            compare(parameters.barSizeError, "")
        }

        function test_a_long_run_of_digits_is_checked_quickly() {
            var dialog = openAdd()
            var field = findByName(dialog.dialogContentItem, "barSizeField")
            var digits = ""
            while (digits.length < 5000)
                digits += "1"
            field.text = digits + "x"
            verify(!field.acceptableInput)
        }

        function test_create_hands_over_the_record() {
            var dialog = openAdd()
            dialog.parameters.name = "Hall"
            dialog.parameters.kind = "Quad"
            verify(dialog.create())
            compare(flexibleSpy.count, 1)
            compare(flexibleSpy.signalArguments[0][0], "Hall")
            compare(flexibleSpy.signalArguments[0][1], "Quad")
            compare(hex(flexibleSpy.signalArguments[0][2]), hex(flexibleSerializer.serialize({ barLength: 1.5, barProportion: 0.33 })))
        }

        function test_edit_keeps_its_own_name_and_writes_the_new_values() {
            var record = flexibleSerializer.serialize({ barLength: 2, barProportion: 0.33 })
            loader.load(editFlexibleComponent, { name: "Fenrik", data: record, kind: "Corner" })
            var dialog = loader.item
            flexibleSpy.target = null
            flexibleSpy.signalName = "saved"
            flexibleSpy.target = dialog
            flexibleSpy.clear()
            compare(dialog.parameters.name, "Fenrik")
            compare(dialog.parameters.kind, "Corner")
            compare(dialog.parameters.barSize, "2")
            compare(dialog.parameters.barProportion, "0.33")
            dialog.parameters.barSize = "1.25"
            verify(dialog.save())
            compare(flexibleSpy.signalArguments[0][0], "Fenrik")
            compare(flexibleSpy.signalArguments[0][1], "Fenrik")
            compare(flexibleSerializer.deserialize(flexibleSpy.signalArguments[0][3]).barLength, 1.25)
        }

        function test_edit_refuses_another_stored_name() {
            loader.load(editFlexibleComponent, { name: "Fenrik", data: flexibleSerializer.serialize({ barLength: 2, barProportion: 0.33 }),
                                                 kind: "Single" })
            var dialog = loader.item
            dialog.parameters.name = "default"
            verify(!dialog.save())
            compare(dialog.parameters.nameError, "Error: reserved name")
            dialog.parameters.name = "DEFAULT"
            verify(!dialog.save())
            compare(dialog.parameters.nameError, "Error: this name is already exist")
        }
    }

    Component {
        id: descriptionComponent

        EnvironmentDescriptionDialog {}
    }

    Component {
        id: questionComponent

        QuestionDialog {}
    }

    SignalSpy {
        id: confirmedSpy
        signalName: "confirmed"
    }

    TestCase {
        name: "DescriptionAndQuestion"
        when: windowShown

        function cleanup() {
            if (loader.item)
                loader.item.dialog.close()
            loader.sourceComponent = null
        }

        function test_rigid_description_uses_the_scheme() {
            var record = rigidSerializer.serialize({ schemeName: "puzzle", size: { x: 5, y: 4 }, barLength: 9, cellSize: 9,
                                                     barProportion: 0.9, bars: [] })
            loader.load(descriptionComponent, { name: "Hall", data: environmentSerializer.serialize({ kind: "Rigid", data: record }) })
            compare(JSON.stringify(loader.item.lines),
                    JSON.stringify([["Name:", "Hall"], ["Field size:", "3.00 x 2.40 m."], ["Scheme:", "puzzle"],
                                    ["Cell size:", "0.60 m."], ["Bar length:", "1.50 m."], ["Bar proportion:", "0.33 m."]]))
        }

        function test_flexible_description_uses_the_record() {
            var record = flexibleSerializer.serialize({ barLength: 1.5, barProportion: 0.33 })
            loader.load(descriptionComponent, { name: "Hall", data: environmentSerializer.serialize({ kind: "Garland", data: record }) })
            compare(JSON.stringify(loader.item.lines),
                    JSON.stringify([["Name:", "Hall"], ["Type:", "Garland"], ["Bar length:", "1.50 m."], ["Bar proportion:", "0.33 m."]]))
        }

        function test_question_confirms_with_ok_only() {
            loader.load(questionComponent, { question: "Delete environment \"Hall\"?" })
            var dialog = loader.item
            confirmedSpy.clear()
            confirmedSpy.target = dialog
            compare(dialog.dialogHeader, "Are you sure?")
            compare(findByName(dialog.dialogContentItem, "questionLabel").text, "Delete environment \"Hall\"?")
            tryCompare(dialog.dialog, "opened", true)
            mouseClick(findByName(dialog.dialogButtonsItem, "cancelButton"))
            tryCompare(dialog.dialog, "visible", false)
            compare(confirmedSpy.count, 0)
            loader.load(questionComponent, { question: "Delete environment \"Hall\"?" })
            confirmedSpy.target = loader.item
            tryCompare(loader.item.dialog, "opened", true)
            mouseClick(findByName(loader.item.dialogButtonsItem, "okButton"))
            compare(confirmedSpy.count, 1)
        }
    }

    CardGridView {
        id: grid

        width: 0
        height: 300
        itemWidth: 172
        itemHeight: 205
    }

    TestCase {
        name: "CardGridView"
        when: windowShown

        function test_margin_data() {
            return [
                { tag: "no width", width: 0, margin: 0 },
                { tag: "1", width: 1, margin: 0 },
                { tag: "171", width: 171, margin: 0 },
                { tag: "one card exactly", width: 172, margin: 0 },
                { tag: "one card and room", width: 200, margin: 14 },
                { tag: "two cards", width: 400, margin: 14 },
                { tag: "three cards", width: 600, margin: (600 - 516) / 3 / 2 }
            ]
        }

        function test_margin(data) {
            grid.width = data.width
            compare(grid.itemMargin, data.margin)
            compare(grid.cellWidth, 172 + 2 * data.margin)
            compare(grid.cellHeight, 205 + data.margin)
        }
    }
}
