import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import OndrixService 1.0
import "qrc:/"
import "qrc:/Components/Dialogs"

// The placement editor page over a fake storage model and fake preferences: units, limits,
// saving new and renamed placements (also when the store refuses), closing, the parameters and
// description dialogs.
Item {
    id: window

    width: 1000
    height: 700

    VuntPlacementSerializer_cpp {
        id: serializer
    }

    // The storage model as the editor uses it: names compared without case; add and update
    // recorded and answering addResult and updateResult.
    QtObject {
        id: fakeModel

        property var names: []
        property bool addResult: true
        property bool updateResult: true
        property var calls: []

        function contains(name) {
            for (var i = 0; i < names.length; ++i) {
                if (names[i].toLowerCase() === String(name).toLowerCase())
                    return true
            }
            return false
        }
        function add(name, data) {
            calls.push(["add", name, data])
            if (!addResult)
                return false
            names.push(name)
            return true
        }
        function update(name, oldName, data) {
            calls.push(["update", name, oldName, data])
            if (!updateResult)
                return false
            names.splice(names.indexOf(oldName), 1, name)
            return true
        }
        function reset(storedNames) {
            names = storedNames
            addResult = true
            updateResult = true
            calls = []
        }
    }

    QtObject {
        id: fakePreferences

        property var values: ({})
        property bool writable: true

        function contains(key) {
            return values[key] !== undefined
        }
        function get(key) {
            return values[key]
        }
        function set(key, value) {
            if (!writable)
                return false
            values[key] = value
            return true
        }
    }

    StackView {
        id: stack

        anchors.fill: parent
        focus: true
        initialItem: Item {}
        Keys.onEscapePressed: event.accepted = stack.depth > 1 && !!stack.pop()
    }

    DialogLoader {
        id: loader
    }

    Component {
        id: descriptionDialog
        PlacementDescriptionDialog {}
    }
    Component {
        id: createDialog
        CreatePlacementDialog {
            model: fakeModel
        }
    }
    Component {
        id: parametersDialog
        EditPlacementParametersDialog {
            model: fakeModel
        }
    }

    function placementBytes(position, rotation) {
        return serializer.serialize({ position: position, rotation: rotation })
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

    function letters(count) {
        var text = ""
        while (text.length < count)
            text += "a"
        return text
    }

    TestCase {
        name: "PlacementEditor"
        when: windowShown

        function init() {
            toastLog.clear()
            fakeModel.reset(["Stored", "Other", "Default"])
            fakePreferences.values = {}
            fakePreferences.writable = true
        }

        function cleanup() {
            while (stack.depth > 1)
                stack.pop(null)
            tryCompare(stack, "busy", false)
            loader.sourceComponent = null
        }

        function open(name, bytes, isNew) {
            var editor = stack.push(Qt.resolvedUrl("qrc:/PlacementEditor.qml"), {
                placementName: name, previousPlacementName: name, isNewPlacement: isNew,
                serializedPlacement: bytes, model: fakeModel, preferences: fakePreferences })
            verify(editor)
            tryCompare(stack, "busy", false)
            editor.forceActiveFocus()
            return editor
        }

        function field(editor, name) {
            var found = findByName(editor, name)
            verify(found, name)
            return found
        }

        function type(editor, name, text) {
            var edit = field(editor, name)
            edit.forceActiveFocus()
            edit.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i)
                keyClick(text.charAt(i))
            editor.forceActiveFocus()
        }

        function test_apply_metric_table_data() {
            return [
                { tag: "cm<-cm", from: "centimeters", to: "centimeters", expected: 2 },
                { tag: "cm<-m", from: "meters", to: "centimeters", expected: 200 },
                { tag: "cm<-in", from: "inches", to: "centimeters", expected: 5.08 },
                { tag: "m<-cm", from: "centimeters", to: "meters", expected: 0.02 },
                { tag: "m<-m", from: "meters", to: "meters", expected: 2 },
                { tag: "m<-in", from: "inches", to: "meters", expected: 0.0508 },
                { tag: "in<-cm", from: "centimeters", to: "inches", expected: 0.787402 },
                { tag: "in<-m", from: "meters", to: "inches", expected: 78.7402 },
                { tag: "in<-in", from: "inches", to: "inches", expected: 2 },
                { tag: "deg<-rad", from: "radians", to: "degrees", expected: 360 / Math.PI },
                { tag: "rad<-deg", from: "degrees", to: "radians", expected: Math.PI / 90 },
                { tag: "unknown", from: "meters", to: "degrees", expected: 2 },
            ]
        }

        function test_apply_metric_table(data) {
            var editor = open("Stored", undefined, false)
            fuzzyCompare(editor.applyMetric(2, data.from, data.to), data.expected, 1e-9)
            var vector = editor.applyMetric(Qt.vector3d(2, -2, 0), data.from, data.to)
            fuzzyCompare(vector.x, data.expected, 1e-6)
            fuzzyCompare(vector.y, -data.expected, 1e-6)
            compare(vector.z, 0)
        }

        function test_units_convert_without_counting_as_a_change() {
            var editor = open("Stored", placementBytes({ x: 0.01, y: 0, z: 0 }, { x: 0, y: 0, z: 0 }), false)
            compare(field(editor, "Position.x").text, "1")
            verify(!editor.canSave)
            editor.applyParameters("Stored", "inches", "degrees")
            compare(field(editor, "Position.x").text, "0.393701")
            compare(fakePreferences.values.positionMetric, "inches")
            verify(!editor.canSave)
            editor.applyParameters("Stored", "centimeters", "degrees")
            compare(field(editor, "Position.x").text, "1")
            verify(!editor.canSave)
            compare(toastLog.messages, [])
        }

        function test_units_from_the_preferences() {
            fakePreferences.values = { positionMetric: "meters", rotationMetric: "radians" }
            var editor = open("Stored", placementBytes({ x: 0.01, y: 0, z: 0 }, { x: 0, y: 0, z: 1.5 }), false)
            compare(field(editor, "Position.x").text, "0.01")
            compare(field(editor, "Rotation.z").text, "1.5")
            stack.pop(null)
            tryCompare(stack, "busy", false)
            // A unit that is not in the list counts as absent.
            fakePreferences.values = { positionMetric: "furlongs", rotationMetric: "turns" }
            editor = open("Stored", placementBytes({ x: 0.01, y: 0, z: 0 }, { x: 0, y: 0, z: Math.PI }), false)
            compare(editor.positionMetric, "centimeters")
            compare(editor.rotationMetric, "degrees")
            compare(field(editor, "Rotation.z").text, "180")
        }

        function test_a_failed_unit_write_is_toasted() {
            fakePreferences.writable = false
            var editor = open("Stored", undefined, false)
            editor.applyParameters("Stored", "meters", "radians")
            compare(editor.positionMetric, "meters")
            compare(toastLog.messages, ["Failed to save rotation metric", "Failed to save position metric"])
        }

        function test_limits_data() {
            return [
                { tag: "cm", position: "centimeters", rotation: "degrees", length: 26.55, angle: 180 },
                { tag: "in", position: "inches", rotation: "degrees", length: 10.4528, angle: 180 },
                { tag: "m rad", position: "meters", rotation: "radians", length: 0.2655, angle: 3.14159 },
            ]
        }

        function test_limits(data) {
            fakePreferences.values = { positionMetric: data.position, rotationMetric: data.rotation }
            var editor = open("Stored", undefined, false)
            var cases = [["Position.x", "x"], ["Position.y", "y"], ["Position.z", "z"]]
            for (var i = 0; i < cases.length; ++i) {
                type(editor, cases[i][0], "9999")
                fuzzyCompare(editor.actualPosition[cases[i][1]], data.length, 1e-4)
                type(editor, cases[i][0], "-9999")
                fuzzyCompare(editor.actualPosition[cases[i][1]], -data.length, 1e-4)
            }
            type(editor, "Rotation.y", "-9999")
            fuzzyCompare(editor.actualRotation.y, -data.angle, 1e-5)
            type(editor, "Rotation.z", "9999")
            fuzzyCompare(editor.actualRotation.z, data.angle, 1e-5)
            // The field shows the limited value once editing ends.
            fuzzyCompare(Number(field(editor, "Rotation.z").text), data.angle, 1e-5)
            // Within range a typed value is taken as it is.
            type(editor, "Position.y", "0.125")
            compare(editor.actualPosition.y, 0.125)
        }

        function test_custom_saves_at_once_with_add() {
            var editor = open("Fresh", undefined, true)
            verify(editor.canSave)
            keyClick(Qt.Key_Return)
            compare(fakeModel.calls.length, 1)
            compare(fakeModel.calls[0][0], "add")
            compare(fakeModel.calls[0][1], "Fresh")
            var record = serializer.deserialize(fakeModel.calls[0][2])
            compare([record.position.x, record.position.y, record.position.z, record.rotation.z], [0, 0, 0, 0])
            verify(!editor.isNewPlacement)
            verify(!editor.canSave)
        }

        function test_the_record_is_saved_in_metres_and_radians() {
            fakePreferences.values = { positionMetric: "inches", rotationMetric: "degrees" }
            var editor = open("Stored", undefined, false)
            type(editor, "Position.z", "1")
            type(editor, "Rotation.x", "90")
            verify(editor.canSave)
            verify(editor.save())
            var record = serializer.deserialize(fakeModel.calls[0][3])
            fuzzyCompare(record.position.z, 0.0254, 1e-6)
            fuzzyCompare(record.rotation.x, Math.PI / 2, 1e-6)
        }

        function test_a_rename_saves_with_update_of_new_and_old() {
            var editor = open("Stored", placementBytes({ x: 0.01, y: 0, z: 0 }, { x: 0, y: 0, z: 0 }), false)
            editor.applyParameters("Renamed", "centimeters", "degrees")
            verify(editor.canSave)
            verify(editor.save())
            compare(fakeModel.calls[0].slice(0, 3), ["update", "Renamed", "Stored"])
            compare(editor.previousPlacementName, "Renamed")
            verify(!editor.canSave)
        }

        function test_a_refused_store_leaves_the_page_unsaved_data() {
            return [
                { tag: "add", isNew: true, toast: "Failed to add placement" },
                { tag: "update", isNew: false, toast: "Failed to update placement" },
            ]
        }

        function test_a_refused_store_leaves_the_page_unsaved(data) {
            fakeModel.addResult = false
            fakeModel.updateResult = false
            var editor = open("Stored", undefined, data.isNew)
            editor.applyParameters("Renamed", "centimeters", "degrees")
            type(editor, "Position.x", "3")
            verify(!editor.save())
            compare(toastLog.messages, [data.toast])
            compare(editor.isNewPlacement, data.isNew)
            compare(editor.previousPlacementName, "Stored")
            verify(editor.isChanged)
            verify(editor.canSave)
            // The next try is the same rename, which now goes through.
            fakeModel.addResult = true
            fakeModel.updateResult = true
            verify(editor.save())
            var last = fakeModel.calls[fakeModel.calls.length - 1]
            if (data.isNew)
                compare(last.slice(0, 2), ["add", "Renamed"])
            else
                compare(last.slice(0, 3), ["update", "Renamed", "Stored"])
            verify(!editor.canSave)
        }

        function test_an_unreadable_record_is_the_zero_pose() {
            var bytes = new ArrayBuffer(3)
            var editor = open("Stored", bytes, false)
            compare(editor.actualPosition, Qt.vector3d(0, 0, 0))
            compare(field(editor, "Rotation.x").text, "0")
        }

        function test_back_without_changes_closes_at_once() {
            open("Stored", undefined, false)
            keyClick(Qt.Key_Escape)
            tryCompare(stack, "depth", 1)
        }

        function test_back_with_changes_asks_first_data() {
            return [{ tag: "escape", key: Qt.Key_Escape }, { tag: "toolbar", key: -1 }]
        }

        function test_back_with_changes_asks_first(data) {
            var editor = open("Stored", undefined, false)
            type(editor, "Position.x", "2")
            if (data.key < 0)
                editor.requestClose()
            else
                keyClick(data.key)
            var question = findByName(editor, "dialogLoader").item
            verify(question)
            tryCompare(question.dialog, "opened", true)
            compare(findByName(question.dialog.contentItem, "questionLabel").text,
                    "Discard your changes and quit editing?")
            compare(stack.depth, 2)
            var keep = findByName(question.dialog.contentItem, "cancelButton")
            compare(keep.text, "Keep editing")
            mouseClick(keep)
            tryCompare(question.dialog, "visible", false)
            compare(stack.depth, 2)
            editor.requestClose()
            question = findByName(editor, "dialogLoader").item
            tryCompare(question.dialog, "opened", true)
            var discard = findByName(question.dialog.contentItem, "okButton")
            compare(discard.text, "Discard")
            mouseClick(discard)
            tryCompare(stack, "depth", 1)
            compare(fakeModel.calls, [])
        }

        function test_description_data() {
            return [
                { tag: "quarter turn", position: { x: 0.01, y: -0.0365, z: 0.0807 }, rotation: { x: 0, y: 0, z: 1.570796 },
                  metric: "cantimeters", values: ["1.00 cm.", "-3.65 cm.", "8.07 cm.", "0 deg.", "0 deg.", "90 deg."] },
                { tag: "wrong metric", position: { x: 0.01, y: 0, z: 0 }, rotation: { x: -0.0001, y: 0, z: 0 },
                  metric: "centimeters", values: ["0.00 cm.", "0.00 cm.", "0.00 cm.", "0 deg.", "0 deg.", "0 deg."] },
            ]
        }

        function test_description(data) {
            loader.load(descriptionDialog, { name: "Stored", data: placementBytes(data.position, data.rotation),
                                             positionMetric: data.metric, rotationMetric: "degrees" })
            var lines = loader.item.lines
            compare(lines[0], ["Name:", "Stored"])
            var values = [lines[2][1], lines[3][1], lines[4][1], lines[6][1], lines[7][1], lines[8][1]]
            compare(values, data.values)
            compare([lines[6][0], lines[7][0], lines[8][0]], ["x = ", "y = ", "z = "])
        }

        function test_name_checks_data() {
            return [
                { tag: "spaces", name: "   ", create: "Error: empty name", edit: "Error: empty name" },
                { tag: "default", name: "default", create: "Error: reserved name", edit: "Error: reserved name" },
                { tag: "Default stored", name: "Default", create: "Error: this name is already exist",
                  edit: "Error: this name is already exist" },
                { tag: "other case", name: "OTHER", create: "Error: this name is already exist",
                  edit: "Error: this name is already exist" },
                { tag: "previous name", name: "Stored", create: "Error: this name is already exist", edit: "" },
                { tag: "129 letters", name: letters(129), create: "Error: invalid name", edit: "Error: invalid name" },
                { tag: "fresh", name: "Fresh one", create: "", edit: "" },
            ]
        }

        function test_name_checks(data) {
            loader.load(createDialog, {})
            var create = loader.item
            create.nameField.name = data.name
            var nextName = ""
            create.next.connect(function(name) { nextName = name })
            compare(create.accept(), data.create === "")
            compare(create.nameField.error, data.create)
            compare(nextName, data.create === "" ? data.name : "")

            loader.load(parametersDialog, { name: "Stored", previousName: "Stored",
                                            positionMetric: "inches", rotationMetric: "radians" })
            var edit = loader.item
            compare(edit.fields.positionBox.currentText, "inches")
            compare(edit.fields.rotationBox.currentText, "radians")
            edit.fields.nameField.name = data.name
            var result = null
            edit.accepted.connect(function(name, position, rotation) { result = [name, position, rotation] })
            compare(edit.accept(), data.edit === "")
            compare(edit.fields.nameField.error, data.edit)
            compare(result, data.edit === "" ? [data.name, "inches", "radians"] : null)
        }

        function test_restricted_fields_refuse_full_stops_and_colons() {
            loader.load(createDialog, {})
            tryCompare(loader.item.dialog, "opened", true)
            var nameField = findByName(loader.item.dialog.contentItem, "nameField")
            nameField.forceActiveFocus()
            keyClick("a")
            keyClick(".")
            keyClick(":")
            keyClick("b")
            compare(nameField.text, "ab")
        }
    }
}
