import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0
import StyleConstants 1.0
import "qrc:/Components/Dialogs"
import "qrc:/javascript/Utils.js" as Utils

// "Edit parameters" of the rigid environment editor: the name, the field's sides in cells (each
// shown in metres too), the ceiling and the markers height. "Ok" (also Return) checks them and
// hands them to the page; nothing is stored here.
CustomDialog {
    id: root

    // The name the page shows, and the one stored now (allowed although taken).
    property string environmentName: ""
    property string initialEnvironmentName: ""
    property real cellSize: 0.6
    property int fieldSizeX: 4
    property int fieldSizeY: 4
    property real markersHeight: 0
    property bool ceiling: false
    property int barCells: 0
    property var checkEnvironmentNameExisting: function(name) { return false }

    property string nameError: ""
    property string widthError: ""
    property string heightError: ""
    property string widthText: metres(fieldSizeX)
    property string heightText: metres(fieldSizeY)

    // The smallest side is 1 while the other side has 4 cells or more, else 4; the largest 100.
    readonly property int minSizeX: fieldSizeY >= 4 ? 1 : 4
    readonly property int minSizeY: fieldSizeX >= 4 ? 1 : 4

    signal accepted(string name, int sizeX, int sizeY, bool ceiling, real markersHeight)

    VuntEnvironmentRigidSerializer_cpp {
        id: rigidSerializer
    }

    function metres(cells) {
        return Utils.calculateFieldSideSize(cells, cellSize)
    }

    // Cells of a side typed in metres, within the side's limits.
    function cellsOf(text, minimum) {
        var value = parseFloat(text)
        if (isNaN(value) || !(cellSize > 0))
            return minimum
        return Math.max(minimum, Math.min(rigidSerializer.maxFieldSide, Math.floor(value / cellSize)))
    }

    function setSizeX(cells) {
        fieldSizeX = Math.max(minSizeX, Math.min(rigidSerializer.maxFieldSide, cells))
        widthText = metres(fieldSizeX)
        widthError = ""
    }
    function setSizeY(cells) {
        fieldSizeY = Math.max(minSizeY, Math.min(rigidSerializer.maxFieldSide, cells))
        heightText = metres(fieldSizeY)
        heightError = ""
    }

    function isNullSide(text) {
        var value = parseFloat(text)
        return isNaN(value) || value === 0
    }

    function check() {
        nameError = Utils.entityNameError(environmentName, [["empty", "Error: empty name"], ["reserved", "Error: reserved name"],
                                                            ["exists", "Error: this name is already exist"],
                                                            ["invalid", "Error: invalid name"]],
                                          function(name) {
                                              return name !== root.initialEnvironmentName
                                                      && root.checkEnvironmentNameExisting(name) === true
                                          })
        if (nameError !== "")
            return false
        if (isNullSide(widthText)) {
            widthError = "Error: null field width"
            return false
        }
        if (isNullSide(heightText)) {
            heightError = "Error: null field height"
            return false
        }
        return true
    }

    function accept() {
        if (!check())
            return false
        root.dialog.close()
        root.accepted(environmentName, fieldSizeX, fieldSizeY, ceiling, markersHeight)
        return true
    }

    dialogHeader: "Edit parameters"
    width: 400
    height: 400

    content: GridLayout {
        columns: 3
        columnSpacing: 8
        rowSpacing: 2

        Label {
            text: qsTr("Name:")
            color: StyleConstants.lightTextColor
        }
        TextField {
            objectName: "nameField"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: root.environmentName
            selectByMouse: true
            onTextEdited: {
                root.environmentName = text
                root.nameError = ""
            }
        }
        Label {
            objectName: "nameErrorLabel"
            Layout.columnSpan: 3
            visible: text !== ""
            text: root.nameError
            color: StyleConstants.errorTextColor
            font.pixelSize: StyleConstants.errorsFieldsFontPixelSize
        }

        Label {
            text: qsTr("Field width: ")
            color: StyleConstants.lightTextColor
        }
        SpinBox {
            objectName: "widthCells"
            from: root.minSizeX
            to: rigidSerializer.maxFieldSide
            value: root.fieldSizeX
            editable: true
            onValueModified: root.setSizeX(value)
        }
        TextField {
            objectName: "widthMetres"
            Layout.fillWidth: true
            text: root.widthText
            selectByMouse: true
            onTextEdited: {
                root.widthText = text
                root.widthError = ""
                root.fieldSizeX = root.cellsOf(text, root.minSizeX)
            }
        }
        Label {
            objectName: "widthErrorLabel"
            Layout.columnSpan: 3
            visible: text !== ""
            text: root.widthError
            color: StyleConstants.errorTextColor
            font.pixelSize: StyleConstants.errorsFieldsFontPixelSize
        }

        Label {
            text: qsTr("Field height: ")
            color: StyleConstants.lightTextColor
        }
        SpinBox {
            objectName: "heightCells"
            from: root.minSizeY
            to: rigidSerializer.maxFieldSide
            value: root.fieldSizeY
            editable: true
            onValueModified: root.setSizeY(value)
        }
        TextField {
            objectName: "heightMetres"
            Layout.fillWidth: true
            text: root.heightText
            selectByMouse: true
            onTextEdited: {
                root.heightText = text
                root.heightError = ""
                root.fieldSizeY = root.cellsOf(text, root.minSizeY)
            }
        }
        Label {
            objectName: "heightErrorLabel"
            Layout.columnSpan: 3
            visible: text !== ""
            text: root.heightError
            color: StyleConstants.errorTextColor
            font.pixelSize: StyleConstants.errorsFieldsFontPixelSize
        }

        CheckBox {
            objectName: "ceilingBox"
            Layout.columnSpan: 3
            text: qsTr("ceiling: ")
            checked: root.ceiling
            onToggled: root.ceiling = checked
        }

        Label {
            text: qsTr("markers height: ")
            color: StyleConstants.lightTextColor
        }
        TextField {
            objectName: "markersHeightField"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: String(root.markersHeight)
            selectByMouse: true
            validator: DoubleValidator {}
            onTextEdited: {
                var value = parseFloat(text)
                if (!isNaN(value))
                    root.markersHeight = value
            }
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
