import QtQuick 2.12
import QtTest 1.2
import OndrixService 1.0
import "qrc:/javascript/Utils.js" as Utils
import "qrc:/Components/Dialogs"

// The dialogs' shared checks and conversions.
Item {
    id: window

    width: 400
    height: 400

    QtObject {
        id: model
        // Case-insensitive, as the storage data model compares names.
        property var names: ["Lab", "Office"]
        function containsName(name) {
            for (var i = 0; i < names.length; ++i) {
                if (names[i].toLowerCase() === String(name).toLowerCase())
                    return true
            }
            return false
        }
    }

    TestCase {
        name: "Utils"

        function messages() {
            return { emptyName: "Error: empty name", notUniqueName: "Error: this name is already exist",
                     invalidName: "Error: invalid name here", errorText: "" }
        }

        function longName(length) {
            var text = ""
            while (text.length < length)
                text += "n"
            return text
        }

        function test_checkNameField_data() {
            return [
                { tag: "plain", text: "Hall", current: "", ok: true },
                { tag: "empty", text: "", current: "", ok: false, error: "Error: empty name" },
                { tag: "spaces only", text: "   ", current: "", ok: false, error: "Error: empty name" },
                { tag: "exists", text: "Lab", current: "", ok: false, error: "Error: this name is already exist" },
                { tag: "exists in other case", text: "lAB", current: "", ok: false, error: "Error: this name is already exist" },
                { tag: "the current name", text: "Lab", current: "Lab", ok: true },
                { tag: "inner spaces", text: " my lab ", current: "", ok: true },
                { tag: "dot inside", text: "lab.v2", current: "", ok: true },
                { tag: "default pointer", text: ".default", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "leading dot", text: ".hidden", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "dot", text: ".", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "dot dot", text: "..", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "slash", text: "a/b", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "escape upwards", text: "../etc", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "backslash", text: "a\\b", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "NUL", text: "a\u0000b", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "newline", text: "a\nb", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "tab", text: "a\tb", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "DEL", text: "a\u007fb", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "C1 control", text: "a\u0085b", current: "", ok: false, error: "Error: invalid name here" },
                { tag: "128 characters", text: longName(128), current: "", ok: true },
                { tag: "129 characters", text: longName(129), current: "", ok: false, error: "Error: invalid name here" },
                { tag: "non-ASCII", text: "Büro 3", current: "", ok: true },
                { tag: "invalid current name still refused", text: "a/b", current: "a/b", ok: false, error: "Error: invalid name here" }
            ]
        }

        function test_checkNameField(data) {
            var m = messages()
            var result = Utils.checkNameField({ text: data.text }, m, data.current, model)
            compare(result, data.ok)
            compare(m.errorText, data.ok ? "" : data.error)
        }

        function test_checkNameField_without_invalid_text() {
            var m = { emptyName: "empty", notUniqueName: "exists", errorText: "" }
            verify(!Utils.checkNameField({ text: "a/b" }, m, "", model))
            compare(m.errorText, "Error: invalid name")
        }

        // The rules are the program's (EntityNames, with their own table); the dialog's order of
        // messages reads them, the length limit included.
        function test_entityNameError_reads_EntityNames() {
            var checks = [["empty", "empty"], ["reserved", "reserved"], ["invalid", "invalid"]]
            compare(Utils.entityNameError(null, checks), "empty")
            compare(Utils.entityNameError("   ", checks), "empty")
            compare(Utils.entityNameError("default", checks), "reserved")
            compare(Utils.entityNameError(".default", checks), "invalid")
            compare(Utils.entityNameError(longName(EntityNames.maxLength), checks), "")
            compare(Utils.entityNameError(longName(EntityNames.maxLength + 1), checks), "invalid")
        }

        function test_sizes_data() {
            return [
                { tag: "exact", size: 2.4, cell: 0.6, cells: 4, back: "2.40" },
                { tag: "rounds up", size: 2.5, cell: 0.6, cells: 4, back: "2.40" },
                { tag: "rounds down", size: 2.0, cell: 0.6, cells: 3, back: "1.80" },
                { tag: "text input", size: "1.2", cell: "0.6", cells: 2, back: "1.20" },
                { tag: "zero", size: 0, cell: 0.6, cells: 0, back: "0.00" }
            ]
        }

        function test_sizes(data) {
            compare(Utils.calculateFieldSideCellsCount(data.size, data.cell), data.cells)
            compare(Utils.calculateFieldSideSize(data.cells, data.cell), data.back)
        }

        function test_side_size_not_a_number() {
            compare(Utils.calculateFieldSideSize("x", 0.6), "0.0")
            compare(Utils.calculateFieldSideSize(4, undefined), "0.0")
        }

        function test_setFieldWH() {
            var w = { text: "" }
            var h = { text: "" }
            Utils.setFieldWH(w, h, 4, 5, 0.6)
            compare(w.text, "2.40")
            compare(h.text, "3.00")
        }

        function test_checkDigitalField_data() {
            return [
                { tag: "number", text: "1.5", ok: true },
                { tag: "zero", text: "0", ok: false },
                { tag: "zero with decimals", text: "0.00", ok: false },
                { tag: "empty", text: "", ok: false },
                { tag: "letters", text: "abc", ok: false },
                { tag: "number then letters", text: "2m", ok: true }
            ]
        }

        function test_checkDigitalField(data) {
            compare(Utils.checkDigitalField({ text: data.text }), data.ok)
        }

        function test_checkDigitalField_missing() {
            verify(Utils.checkDigitalField(undefined))
            verify(Utils.checkDigitalField(null))
        }

        function test_angles() {
            fuzzyCompare(Utils.degrees(Math.PI), 180, 1e-9)
            fuzzyCompare(Utils.radians(90), Math.PI / 2, 1e-12)
            fuzzyCompare(Utils.degrees(Utils.radians(-30)), -30, 1e-9)
        }

        function test_isUniqueName() {
            verify(Utils.isUniqueName(model, "Hall"))
            verify(!Utils.isUniqueName(model, "office"))
        }
    }

    DialogFlickable {
        id: body

        width: 200
        height: 100

        Column {
            Repeater {
                model: 10
                Rectangle { width: 100; height: 50; objectName: "field" + index }
            }
        }
    }

    TestCase {
        name: "ScrollToField"
        when: windowShown

        function field(index) {
            return body.contentFlickable.contentItem.children[0].children[index]
        }

        function test_scrolls_only_when_needed() {
            var flick = body.contentFlickable
            verify(flick.isFlickable)
            Utils.scrollToField(field(1), flick)
            compare(flick.contentY, 0, "already visible")
            Utils.scrollToField(field(4), flick)
            compare(flick.contentY, 200)
            Utils.scrollToField(field(9), flick)
            compare(flick.contentY, flick.contentHeight - flick.height, "the end of the content")
            Utils.scrollToField(field(0), flick)
            compare(flick.contentY, 0)
            Utils.scrollToField(undefined, flick)
            compare(flick.contentY, 0)
        }
    }
}
