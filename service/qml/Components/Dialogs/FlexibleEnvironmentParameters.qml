import QtQuick 2.14
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import StyleConstants 1.0

// The fields of the flexible environment dialogs: name, kind, bar size and bar proportion. check()
// marks the first field that fails and answers whether all passed; a field's mark goes as soon
// as its text changes.
ColumnLayout {
    id: root

    readonly property var kinds: ["Single", "Corner", "Quad", "Garland"]

    // Answers whether a name is taken (the page's model).
    property var model: null
    // The entry's own name, allowed although taken (editing); empty when creating.
    property string initialName: ""

    property alias name: nameField.name
    property string kind: "Single"
    property string barSize: "1.5"
    property string barProportion: "0.33"

    property alias nameError: nameField.error
    property string barSizeError: ""
    property string barProportionError: ""

    // Digits and spaces with an optional fraction. Written without a repeated group of optional
    // parts, which would make a long run of digits take exponential time to match.
    readonly property var numberPattern: /[\s\d]*(?:\.[0-9]+)?/

    function clearErrors() {
        nameError = ""
        barSizeError = ""
        barProportionError = ""
    }

    function isNullNumber(text) {
        var number = parseFloat(text)
        return isNaN(number) || number === 0
    }

    function check() {
        clearErrors()
        if (!nameField.check())
            return false
        if (isNullNumber(barSize)) {
            barSizeError = "Error: null bar size"
            return false
        }
        if (isNullNumber(barProportion)) {
            barProportionError = "Error: null bar proportion"
            return false
        }
        return true
    }

    spacing: 2

    RestrictedNameField {
        id: nameField

        Layout.fillWidth: true
        model: root.model
        previousName: root.initialName
    }

    Label {
        text: qsTr("Type:")
        color: StyleConstants.lightTextColor
    }
    ComboBox {
        objectName: "kindBox"

        Layout.fillWidth: true
        model: root.kinds
        currentIndex: Math.max(0, root.kinds.indexOf(root.kind))
        onActivated: root.kind = root.kinds[index]
    }

    Label {
        text: qsTr("Bar size: ")
        color: StyleConstants.lightTextColor
    }
    RowLayout {
        Layout.fillWidth: true

        TextField {
            objectName: "barSizeField"

            Layout.fillWidth: true
            text: root.barSize
            selectByMouse: true
            validator: RegularExpressionValidator {
                regularExpression: root.numberPattern
            }
            onTextChanged: {
                root.barSize = text
                root.barSizeError = ""
            }
        }
        Label {
            text: "m"
        }
    }
    Label {
        objectName: "barSizeErrorLabel"
        text: root.barSizeError
        visible: text !== ""
        color: StyleConstants.errorTextColor
        font.pixelSize: StyleConstants.errorsFieldsFontPixelSize
    }

    Label {
        text: qsTr("Bar proportion: ")
        color: StyleConstants.lightTextColor
    }
    TextField {
        objectName: "barProportionField"

        Layout.fillWidth: true
        text: root.barProportion
        selectByMouse: true
        validator: RegularExpressionValidator {
            regularExpression: root.numberPattern
        }
        onTextChanged: {
            root.barProportion = text
            root.barProportionError = ""
        }
    }
    Label {
        objectName: "barProportionErrorLabel"
        text: root.barProportionError
        visible: text !== ""
        color: StyleConstants.errorTextColor
        font.pixelSize: StyleConstants.errorsFieldsFontPixelSize
    }
}
