import QtQuick 2.12
import QtTest 1.2
import "qrc:/EnvironmentRigidEditor"

// The rigid editor's "Edit parameters": name checks with their texts, the side limits and the
// linked cells and metres fields.
Item {
    id: window

    width: 600
    height: 600

    Component {
        id: dialogComponent

        EditRigidEnvironmentParametersDialog {
            environmentName: "Hall"
            initialEnvironmentName: "Hall"
            cellSize: 0.6
            fieldSizeX: 5
            fieldSizeY: 6
            checkEnvironmentNameExisting: function(name) {
                return ["hall", "other", "default"].indexOf(String(name).toLowerCase()) >= 0
            }
        }
    }

    function letters(count) {
        var text = ""
        while (text.length < count)
            text += "a"
        return text
    }

    TestCase {
        name: "EditRigidEnvironmentParametersDialog"
        when: windowShown

        function open() {
            var dialog = createTemporaryObject(dialogComponent, window)
            verify(dialog)
            return dialog
        }

        function test_name_checks_data() {
            return [
                { tag: "own name", name: "Hall", error: "" },
                { tag: "spaces", name: "   ", error: "Error: empty name" },
                { tag: "default", name: "default", error: "Error: reserved name" },
                { tag: "Default stored", name: "Default", error: "Error: this name is already exist" },
                { tag: "other case", name: "OTHER", error: "Error: this name is already exist" },
                { tag: "a/b", name: "a/b", error: "Error: invalid name" },
                { tag: "leading full stop", name: ".hidden", error: "Error: invalid name" },
                { tag: "control character", name: "a\u0001b", error: "Error: invalid name" },
                { tag: "129 letters", name: letters(129), error: "Error: invalid name" },
                { tag: "fresh", name: "Hall 2", error: "" },
            ]
        }

        function test_name_checks(data) {
            var dialog = open()
            var result = null
            dialog.accepted.connect(function(name, x, y, ceiling, height) { result = [name, x, y, ceiling, height] })
            dialog.environmentName = data.name
            compare(dialog.accept(), data.error === "")
            compare(dialog.nameError, data.error)
            compare(result, data.error === "" ? [data.name, 5, 6, false, 0] : null)
        }

        function test_null_sides_data() {
            return [
                { tag: "width", width: "0", height: "3.60", field: "widthError", error: "Error: null field width" },
                { tag: "height", width: "3.00", height: "abc", field: "heightError", error: "Error: null field height" },
                { tag: "both: width first", width: "", height: "0", field: "widthError", error: "Error: null field width" },
            ]
        }

        function test_null_sides(data) {
            var dialog = open()
            dialog.widthText = data.width
            dialog.heightText = data.height
            verify(!dialog.accept())
            compare(dialog[data.field], data.error)
            compare(dialog.widthError === "" || dialog.heightError === "", true)
        }

        function test_side_limits_data() {
            return [
                { tag: "1 beside 4", x: 1, y: 6, expectedX: 1 },
                { tag: "0 is 1", x: 0, y: 6, expectedX: 1 },
                { tag: "3 beside 3", x: 3, y: 3, expectedX: 4 },
                { tag: "100", x: 100, y: 6, expectedX: 100 },
                { tag: "101 is 100", x: 101, y: 6, expectedX: 100 },
            ]
        }

        function test_side_limits(data) {
            var dialog = open()
            dialog.setSizeY(data.y)
            dialog.setSizeX(data.x)
            compare(dialog.fieldSizeX, data.expectedX)
            compare(dialog.widthText, (data.expectedX * 0.6).toFixed(2))
        }

        function test_metres_set_the_cells() {
            var dialog = open()
            dialog.setSizeX(7)
            compare(dialog.widthText, "4.20")
            // Floor of metres over the cell size.
            compare(dialog.cellsOf("2.99", dialog.minSizeX), 4)
            compare(dialog.cellsOf("1000", dialog.minSizeX), 100)
            compare(dialog.cellsOf("x", dialog.minSizeX), 1)
        }
    }
}
