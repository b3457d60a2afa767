import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import "."

// Text and number editor: the value converts to and from the text by type; for numbers with a
// range (minValue < maxValue) a handle on the underline sets the value by dragging.
KUIEdit {
    id: control

    enum Type {
        Integer = 0,
        Double = 1,
        String = 2
    }

    enum ModificationSource {
        User = 0,
        Value = 1,
        Edit = 2,
        Slider = 3
    }

    // KUITextEdit.Type; the numbers are spelt out because a file cannot name its own type's enums
    // while it is being loaded.
    property int type: 1
    property string suffix: ""
    property real minValue: 0
    property real maxValue: 0
    property int maximumDecimalDigits: 4

    readonly property bool outOfRange: rangeEditingEnabled && (value < minValue || value > maxValue)
    readonly property bool rangeEditingEnabled: typeof value === "number" && !isNaN(value)
                                                && minValue < maxValue && (type === 0 || type === 1)

    property alias textInput: textInput
    property alias sliderHandle: handle
    property alias sliderPosition: handle.normalizedPosition

    // Which change is being applied; the change handlers act only at rest (User), so applying one
    // change never triggers the others.
    property int modificationSource: 0

    function valueToText(v) {
        if (v === undefined || v === null)
            return ""
        if (type === 2)
            return String(v)
        var n = Number(v)
        if (v === "" || isNaN(n))
            return ""
        var text
        if (type === 0) {
            text = n.toFixed(0)
        } else if (Number.isInteger(n)) {
            text = String(n)
        } else if (maximumDecimalDigits <= 0) {
            text = n.toFixed(0)
        } else {
            text = n.toFixed(maximumDecimalDigits).replace(/0+$/, "").replace(/\.$/, "")
        }
        // A small negative number rounds to "-0".
        return text === "-0" ? "0" : text
    }

    function valueToSlider(v) {
        if (v === undefined || v === null || isNaN(Number(v)))
            return 0
        var p = (Number(v) - minValue) / (maxValue - minValue)
        if (isNaN(p))
            return 0
        return Math.max(0, Math.min(1, p))
    }

    function textToValue(text) {
        var v
        if (type === 1)
            v = parseFloat(text)
        else if (type === 0)
            v = parseInt(text, 10)
        else
            return text
        return isNaN(v) ? 0 : v
    }

    function applyText(text) {
        value = textToValue(text)
        handle.normalizedPosition = valueToSlider(value)
        valueEdited(value)
    }

    function applySliderPose(p) {
        if (!rangeEditingEnabled)
            return
        var v = minValue + p * (maxValue - minValue)
        if (isNaN(v))
            v = 0
        if (type === 0)
            v = Math.round(v)
        value = v
        textInput.text = valueToText(value)
        valueEdited(v)
    }

    function applyValue(v) {
        textInput.text = valueToText(v)
        handle.normalizedPosition = valueToSlider(v)
    }

    function runAs(source, action) {
        if (modificationSource !== 0)
            return
        modificationSource = source
        try {
            action()
        } finally {
            modificationSource = 0
        }
    }

    // Shows the stored value in its canonical form (after Return or a focus change).
    function refreshText() {
        runAs(1, function() { textInput.text = valueToText(value) })
    }

    onValueChanged: runAs(1, function() { applyValue(value) })
    onTypeChanged: refreshText()
    onMaximumDecimalDigitsChanged: refreshText()
    onMinValueChanged: runAs(1, function() { handle.normalizedPosition = valueToSlider(value) })
    onMaxValueChanged: runAs(1, function() { handle.normalizedPosition = valueToSlider(value) })
    Component.onCompleted: runAs(1, function() { applyValue(value) })

    inputFocused: textInput.activeFocus

    TextInput {
        id: textInput

        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        horizontalAlignment: TextInput.AlignHCenter
        selectByMouse: true
        readOnly: control.readOnly
        activeFocusOnTab: true
        clip: true
        color: control.outOfRange ? "red" : control.Material.foreground
        selectionColor: control.Material.primary
        selectedTextColor: control.Material.primaryHighlightedTextColor
        font.family: "Roboto"
        font.pixelSize: KUI.fontPixelSize

        onTextChanged: control.runAs(2, function() { control.applyText(textInput.text) })

        onActiveFocusChanged: control.refreshText()

        // The value's own text replaces what was typed, all selected; the key goes on to the
        // dialog, whose Return handling presses its main button.
        Keys.onReturnPressed: {
            control.refreshText()
            selectAll()
            event.accepted = false
        }
        Keys.onEnterPressed: {
            control.refreshText()
            selectAll()
            event.accepted = false
        }
    }

    Label {
        id: suffixLabel

        visible: text !== ""
        text: control.suffix
        font.family: "Roboto"
        font.pixelSize: KUI.fontPixelSize
        Layout.alignment: Qt.AlignVCenter
    }

    Rectangle {
        id: handle

        property real normalizedPosition: 0
        property real pressX: -1

        parent: control.barInternal
        visible: control.rangeEditingEnabled
        enabled: control.rangeEditingEnabled
        width: 10 + (handleArea.containsMouse ? 8 : 0)
        height: width
        radius: width / 2
        x: parent.width * normalizedPosition - width / 2
        y: (parent.height - height) / 2
        color: control.bar.color

        MouseArea {
            id: handleArea

            anchors.centerIn: parent
            width: 18
            height: 18
            hoverEnabled: true
            preventStealing: true

            function moveTo(mouse) {
                var inner = control.barInternal
                var x = mapToItem(inner, mouse.x, mouse.y).x
                var p = inner.width > 0 ? x / inner.width : 0
                p = Math.max(0, Math.min(1, p))
                handle.normalizedPosition = p
                control.runAs(3, function() { control.applySliderPose(p) })
            }

            onPressed: {
                mouse.accepted = true
                handle.pressX = mapToItem(control.barInternal, mouse.x, mouse.y).x
                control.forceActiveFocus()
                control.barFocused = true
            }
            onPositionChanged: {
                mouse.accepted = true
                if (pressed)
                    moveTo(mouse)
            }
            onReleased: {
                mouse.accepted = true
                handle.pressX = -1
                control.barFocused = false
            }
            onCanceled: {
                handle.pressX = -1
                control.barFocused = false
            }
        }
    }
}
