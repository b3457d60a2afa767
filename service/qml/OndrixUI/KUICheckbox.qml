import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "."

// A switch editor: value follows the check box; only the user's clicks emit valueEdited.
KUIEdit {
    id: control

    enum ModificationSource {
        User = 0,
        Value = 1,
        CheckBox = 2
    }

    property alias checkBox: checkBox
    property int modificationSource: 0

    function applyValue(v) {
        checkBox.checked = Boolean(v)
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

    onValueChanged: runAs(1, function() { applyValue(value) })
    Component.onCompleted: runAs(1, function() { applyValue(value) })
    onActiveFocusChanged: {
        if (activeFocus)
            checkBox.forceActiveFocus()
    }
    inputFocused: checkBox.activeFocus

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: 24

        CheckBox {
            id: checkBox

            anchors.centerIn: parent
            width: 18
            height: 18
            padding: 0
            enabled: !control.readOnly
            // The editor's label is the box's visible text.
            Accessible.name: control.name
            onToggled: control.runAs(2, function() {
                control.value = checkBox.checked
                control.valueEdited(control.value)
            })
        }
    }
}
