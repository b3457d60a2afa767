import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import StyleConstants 1.0

// "Edit parameters" of the placement editor: opened with {name, previousName, positionMetric,
// rotationMetric}. "Ok" (also Return) checks the name (the stored one is allowed although taken)
// and hands the name and both units back; nothing is stored here.
CustomDialog {
    id: root

    readonly property var positionMetrics: ["centimeters", "meters", "inches"]
    readonly property var rotationMetrics: ["degrees", "radians"]
    property var model: null
    readonly property var fields: root.dialogContentItem

    signal accepted(string name, string positionMetric, string rotationMetric)

    function accept() {
        if (!fields.nameField.check())
            return false
        root.dialog.close()
        root.accepted(fields.nameField.name, positionMetrics[fields.positionBox.currentIndex],
                      rotationMetrics[fields.rotationBox.currentIndex])
        return true
    }

    function fill() {
        if (!fields || !root.arguments)
            return
        fields.nameField.name = root.arguments.name !== undefined ? String(root.arguments.name) : ""
        fields.nameField.previousName = root.arguments.previousName !== undefined ? String(root.arguments.previousName) : ""
        fields.positionBox.currentIndex = Math.max(0, positionMetrics.indexOf(root.arguments.positionMetric))
        fields.rotationBox.currentIndex = Math.max(0, rotationMetrics.indexOf(root.arguments.rotationMetric))
        fields.nameField.error = ""
    }

    onArgumentsChanged: fill()
    onFieldsChanged: fill()

    dialogHeader: "Edit parameters"
    width: 360
    height: 360

    content: ColumnLayout {
        property alias nameField: nameField
        property alias positionBox: positionBox
        property alias rotationBox: rotationBox

        spacing: 4

        RestrictedNameField {
            id: nameField
            Layout.fillWidth: true
            model: root.model
        }
        Label {
            text: qsTr("Position metric:")
            color: StyleConstants.lightTextColor
        }
        ComboBox {
            id: positionBox
            objectName: "positionMetricBox"
            Layout.fillWidth: true
            model: root.positionMetrics
        }
        Label {
            text: qsTr("Rotation metric:")
            color: StyleConstants.lightTextColor
        }
        ComboBox {
            id: rotationBox
            objectName: "rotationMetricBox"
            Layout.fillWidth: true
            model: root.rotationMetrics
        }
    }

    buttons: RowLayout {
        spacing: 0

        Connections {
            target: root.buttonsLoader
            function onEnterPressed() {
                root.accept()
            }
        }

        Item {
            Layout.fillWidth: true
        }

        Button {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            flat: true
            onClicked: root.dialog.close()
        }

        Button {
            objectName: "okButton"
            text: qsTr("Ok")
            flat: true
            onClicked: root.accept()
        }
    }
}
