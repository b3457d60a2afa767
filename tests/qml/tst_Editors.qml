import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import "qrc:/OndrixUI"
import "qrc:/Components/Dialogs"

// KUITextEdit and KUICheckbox: conversions, typing, the slider handle, ranges, echo guard.
Item {
    id: window

    width: 600
    height: 400

    Column {
        id: column
        width: 400

        KUITextEdit {
            id: editor
            name: "value:"
        }
    }

    Component {
        id: editorComponent
        KUITextEdit { width: 400 }
    }

    SignalSpy {
        id: editedSpy
        signalName: "valueEdited"
    }

    TestCase {
        name: "KUITextEdit"
        when: windowShown

        function make(properties) {
            var created = createTemporaryObject(editorComponent, column, properties)
            editedSpy.clear()
            editedSpy.target = created
            return created
        }

        function test_valueToText_data() {
            return [
                { tag: "undefined", type: 1, digits: 4, value: undefined, text: "" },
                { tag: "double NaN", type: 1, digits: 4, value: NaN, text: "" },
                { tag: "double not a number text", type: 1, digits: 4, value: "abc", text: "" },
                { tag: "double integral", type: 1, digits: 4, value: 3, text: "3" },
                { tag: "double trailing zeros", type: 1, digits: 4, value: 0.10000, text: "0.1" },
                { tag: "double one and a half", type: 1, digits: 4, value: 1.5, text: "1.5" },
                { tag: "double rounds away point", type: 1, digits: 4, value: 2.00001, text: "2" },
                { tag: "double digits cut", type: 1, digits: 2, value: 3.14159, text: "3.14" },
                { tag: "double zero digits rounds", type: 1, digits: 0, value: 2.5, text: "3" },
                { tag: "double negative", type: 1, digits: 3, value: -0.25, text: "-0.25" },
                { tag: "double tiny negative", type: 1, digits: 4, value: -0.00001, text: "0" },
                { tag: "integer rounds", type: 0, digits: 4, value: 2.6, text: "3" },
                { tag: "integer whole", type: 0, digits: 4, value: 7, text: "7" },
                { tag: "integer NaN", type: 0, digits: 4, value: NaN, text: "" },
                { tag: "string", type: 2, digits: 4, value: "newEnvironment", text: "newEnvironment" },
                { tag: "string of a number", type: 2, digits: 4, value: 1.5, text: "1.5" }
            ]
        }

        function test_valueToText(data) {
            var e = make({ type: data.type, maximumDecimalDigits: data.digits })
            compare(e.valueToText(data.value), data.text)
            e.value = data.value
            compare(e.textInput.text, data.text)
        }

        function test_enumerations() {
            compare(KUITextEdit.Integer, 0)
            compare(KUITextEdit.Double, 1)
            compare(KUITextEdit.String, 2)
            compare(KUITextEdit.Slider, 3)
            compare(KUICheckbox.CheckBox, 2)
            compare(editor.type, KUITextEdit.Double, "Double by default")
        }

        function test_valueToSlider_data() {
            return [
                { tag: "undefined", value: undefined, position: 0 },
                { tag: "NaN", value: NaN, position: 0 },
                { tag: "middle", value: 5, position: 0.5 },
                { tag: "below", value: -3, position: 0 },
                { tag: "above", value: 15, position: 1 }
            ]
        }

        function test_valueToSlider(data) {
            var e = make({ minValue: 0, maxValue: 10 })
            compare(e.valueToSlider(data.value), data.position)
        }

        function test_typing_data() {
            return [
                { tag: "integer digits then letters", type: 0, typed: "12ab", value: 12, edits: 4 },
                { tag: "integer letters only", type: 0, typed: "ab", value: 0, edits: 2 },
                { tag: "integer negative", type: 0, typed: "-7", value: -7, edits: 2 },
                { tag: "double", type: 1, typed: "2.75", value: 2.75, edits: 4 },
                { tag: "double digits then letters", type: 1, typed: "1.5m", value: 1.5, edits: 4 },
                { tag: "double letters only", type: 1, typed: "x", value: 0, edits: 1 },
                { tag: "string", type: 2, typed: "abc", value: "abc", edits: 3 }
            ]
        }

        function test_typing(data) {
            var e = make({ type: data.type })
            e.textInput.forceActiveFocus()
            e.textInput.selectAll()
            keyClick(Qt.Key_Delete)
            editedSpy.clear()
            for (var i = 0; i < data.typed.length; ++i)
                keyClick(data.typed.charAt(i))
            compare(e.textInput.text, data.typed, "the typed text stays as typed")
            compare(e.value, data.value)
            compare(editedSpy.count, data.edits, "one valueEdited per text change")
            compare(editedSpy.signalArguments[editedSpy.count - 1][0], data.value)
        }

        function test_return_shows_the_value_text() {
            var e = make({ type: 0 })
            e.textInput.forceActiveFocus()
            e.textInput.selectAll()
            keyClick(Qt.Key_Delete)
            keyClick("4")
            keyClick("x")
            var count = editedSpy.count
            keyClick(Qt.Key_Return)
            compare(e.textInput.text, "4")
            compare(e.textInput.selectedText, "4")
            compare(editedSpy.count, count, "no further valueEdited")
        }

        function test_value_from_the_page_is_not_echoed() {
            var e = make({ type: 1, minValue: 0, maxValue: 10 })
            e.value = 2.5
            compare(e.textInput.text, "2.5")
            compare(e.sliderPosition, 0.25)
            compare(editedSpy.count, 0)
        }

        function test_out_of_range_and_handle() {
            var e = make({ type: 1, minValue: 0, maxValue: 10, value: 15 })
            verify(e.outOfRange)
            compare(e.textInput.color, Qt.rgba(1, 0, 0, 1))
            verify(e.sliderHandle.visible)
            compare(e.sliderPosition, 1)
            compare(e.sliderHandle.x + e.sliderHandle.width / 2, e.barInternal.width)
            e.value = 5
            verify(!e.outOfRange)
            e.value = -1
            verify(e.outOfRange)
        }

        function test_handle_needs_a_range_data() {
            return [
                { tag: "equal bounds", type: 1, min: 3, max: 3, value: 3 },
                { tag: "default bounds", type: 1, min: 0, max: 0, value: 1 },
                { tag: "string type", type: 2, min: 0, max: 10, value: "5" },
                { tag: "no value", type: 1, min: 0, max: 10, value: undefined }
            ]
        }

        function test_handle_needs_a_range(data) {
            var e = make({ type: data.type, minValue: data.min, maxValue: data.max, value: data.value })
            verify(!e.rangeEditingEnabled)
            verify(!e.sliderHandle.visible)
            verify(!e.outOfRange)
        }

        function test_integer_slider_stores_whole_numbers() {
            var e = make({ type: 0, minValue: 0, maxValue: 10, value: 0 })
            var handle = e.sliderHandle
            var area = handle.children[0]
            var inner = e.barInternal
            mousePress(area, area.width / 2, area.height / 2)
            verify(e.barFocused)
            var seen = []
            for (var step = 1; step <= 8; ++step) {
                var target = inner.mapToItem(area, inner.width * step * 0.117, 0)
                mouseMove(area, target.x, area.height / 2)
                seen.push(e.value)
                compare(e.value, Math.round(e.value), "whole number at step " + step)
                compare(e.textInput.text, String(e.value))
            }
            var end = inner.mapToItem(area, inner.width * 2, 0)
            mouseMove(area, end.x, area.height / 2)
            compare(e.value, 10, "limited to the range's end")
            compare(e.sliderPosition, 1)
            mouseRelease(area, end.x, area.height / 2)
            verify(!e.barFocused)
            verify(editedSpy.count >= 8)
            for (var i = 0; i < editedSpy.count; ++i)
                compare(editedSpy.signalArguments[i][0] % 1, 0)
            verify(seen.indexOf(1) >= 0 || seen.indexOf(2) >= 0, "values along the way: " + seen)
        }

        function test_double_slider_stores_fractions() {
            var e = make({ type: 1, minValue: 0, maxValue: 1, value: 0, maximumDecimalDigits: 2 })
            var area = e.sliderHandle.children[0]
            var inner = e.barInternal
            mousePress(area, area.width / 2, area.height / 2)
            var target = inner.mapToItem(area, inner.width * 0.333, 0)
            mouseMove(area, target.x, area.height / 2)
            mouseRelease(area, target.x, area.height / 2)
            verify(Math.abs(e.value - 0.333) < 0.01, "value " + e.value)
            compare(e.textInput.text, e.value.toFixed(2).replace(/0+$/, ""))
        }
    }

    Component {
        id: dialogWithEditor

        CustomDialog {
            width: 400
            height: 200
            content: KUITextEdit { type: 0; value: 3 }
        }
    }

    SignalSpy {
        id: enterSpy
        signalName: "enterPressed"
    }

    TestCase {
        name: "KUITextEditInDialog"
        when: windowShown

        function test_return_in_an_editor_reaches_the_dialog() {
            var dialog = createTemporaryObject(dialogWithEditor, window)
            enterSpy.target = dialog.buttonsLoader
            dialog.dialog.open()
            tryCompare(dialog.dialog, "opened", true)
            dialog.dialogContentItem.textInput.forceActiveFocus()
            keyClick("5")
            keyClick(Qt.Key_Return)
            compare(enterSpy.count, 1)
            compare(dialog.dialogContentItem.value, 35)
            dialog.dialog.close()
        }
    }

    Component {
        id: checkboxComponent
        KUICheckbox { width: 300 }
    }

    TestCase {
        name: "KUICheckbox"
        when: windowShown

        function test_value_and_user_toggles() {
            var c = createTemporaryObject(checkboxComponent, column, { value: true })
            editedSpy.clear()
            editedSpy.target = c
            verify(c.checkBox.checked)
            c.value = 0
            verify(!c.checkBox.checked)
            compare(editedSpy.count, 0, "values from the page are not echoed")
            mouseClick(c.checkBox)
            compare(c.value, true)
            compare(editedSpy.count, 1)
            compare(editedSpy.signalArguments[0][0], true)
        }

        function test_focus_goes_to_the_box() {
            var c = createTemporaryObject(checkboxComponent, column)
            c.forceActiveFocus()
            verify(c.checkBox.activeFocus)
        }
    }
}
