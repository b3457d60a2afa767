import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0
import StyleConstants 1.0
import "qrc:/OndrixUI"
import "qrc:/javascript/Utils.js" as Utils

// "Create rigid environment": a scheme, a name, the field's size, ceiling and markers height and,
// for the "custom" schemes, the bar geometry. "Edit" (also Return) checks everything and hands
// the new rigid record (no bars) to the page, which opens the editor on it.
CustomDialog {
    id: root

    // Whether a name is taken (the page's model).
    property var checkEnvironmentNameExisting: function(name) { return false }
    property var calculateDialogWidth: function(minWidth, maxWidth) { return Math.max(minWidth, Math.min(maxWidth, 400)) }
    property var calculateDialogHeight: function(maxHeight) { return maxHeight }

    property string schemeName: "yellow"
    property string environmentName: "newEnvironment"
    property int fieldSizeX: 4
    property int fieldSizeY: 4
    property bool ceiling: false
    property real markersHeight: 0
    property real barLength: 1.5
    property real barOffsetX: 0
    property real barOffsetY: 0
    // Degrees.
    property real barSlope: 0
    property real barProportion: 0.3333
    property real cellSize: 0.6

    readonly property bool isCustom: schemeName.indexOf("custom") === 0
    readonly property var scheme: serializer.getScheme(schemeName)
    // The cell size the field's extent is shown with: the scheme's unless the bar fields are used.
    readonly property real shownCellSize: isCustom ? cellSize : (scheme.cellSize !== undefined ? scheme.cellSize : 0)
    readonly property bool fieldSizeXWrong: !sideAllowed(fieldSizeX, fieldSizeY)
    readonly property bool fieldSizeYWrong: !sideAllowed(fieldSizeY, fieldSizeX)
    property string errorText: ""

    // The numeric fields with their ranges, in the order they are checked; the bar fields only
    // while shown.
    readonly property var ranges: {
        var list = [["markersHeight", 0, 5]]
        if (isCustom) {
            list.push(["barLength", 0.1, 3], ["barOffsetX", -0.5 * cellSize, 0.5 * cellSize],
                      ["barOffsetY", -0.5 * cellSize, 0.5 * cellSize], ["barSlope", -30, 30],
                      ["barProportion", 0.1, 0.5], ["cellSize", 0.1, 2])
        }
        return list
    }

    signal editButtonClicked(string environmentName, var data)

    // A side of 1 to 100 cells; at least one side of the field must have 4 or more.
    function sideAllowed(side, otherSide) {
        return side >= 1 && side <= serializer.maxFieldSide && (side >= 4 || otherSide >= 4)
    }

    function isOutOfRange(property) {
        for (var i = 0; i < ranges.length; ++i) {
            if (ranges[i][0] === property) {
                var value = root[property]
                return !(value >= ranges[i][1] && value <= ranges[i][2])
            }
        }
        return false
    }

    function chooseScheme(name) {
        schemeName = name
        if (!isCustom)
            return
        var chosen = serializer.getScheme(name)
        barLength = chosen.barLength
        barOffsetX = chosen.barOffset.x
        barOffsetY = chosen.barOffset.y
        barProportion = chosen.barProportion
        cellSize = chosen.cellSize
        barSlope = chosen.barSlope / 3.141592 * 180
    }

    function check() {
        errorText = Utils.entityNameError(environmentName, [["empty", "name is empty"], ["reserved", "name is reserved"],
                                                            ["exists", "name already exists"], ["invalid", "name is invalid"]],
                                          root.checkEnvironmentNameExisting)
        if (errorText !== "")
            return false
        if (fieldSizeXWrong || fieldSizeYWrong) {
            errorText = "incorrect field size"
            return false
        }
        for (var i = 0; i < ranges.length; ++i) {
            if (isOutOfRange(ranges[i][0]))
                return false
        }
        return true
    }

    function record() {
        var size = { x: fieldSizeX, y: fieldSizeY }
        if (!isCustom) {
            return serializer.serializeFromScheme({ size: size, bars: [], schemeName: schemeName, ceiling: ceiling,
                                                    height: markersHeight })
        }
        return serializer.serialize({ size: size, schemeName: schemeName, barLength: barLength,
                                      barProportion: barProportion, barSlope: barSlope * 3.141592 / 180,
                                      barOffset: { x: barOffsetX, y: barOffsetY }, ceiling: ceiling,
                                      height: markersHeight, cellSize: cellSize, bars: [] })
    }

    function edit() {
        if (!check())
            return false
        root.dialog.close()
        root.enabled = false
        root.editButtonClicked(environmentName, record())
        return true
    }

    dialogHeader: "Create rigid environment"
    width: calculateDialogWidth(300, 450)
    height: calculateDialogHeight(isCustom ? 550 : 350)

    VuntEnvironmentRigidSerializer_cpp {
        id: serializer
    }

    content: DialogFlickable {
        id: body

        ColumnLayout {
            width: body.contentFlickable.width
            spacing: 4

            RowLayout {
                Layout.fillWidth: true

                Label {
                    text: qsTr("Scheme: ")
                    font.pixelSize: KUI.fontPixelSize
                }
                ComboBox {
                    id: schemeBox
                    objectName: "schemeBox"

                    Layout.fillWidth: true
                    model: serializer.getSchemesNames()
                    currentIndex: Math.max(0, model.indexOf(root.schemeName))
                    onActivated: root.chooseScheme(model[index])
                }
            }

            KUITextEdit {
                objectName: "nameEdit"
                Layout.fillWidth: true
                name: qsTr("name:")
                type: 2
                value: root.environmentName
                onValueEdited: {
                    root.environmentName = value
                    root.errorText = ""
                }
            }

            RowLayout {
                Layout.fillWidth: true

                KUITextEdit {
                    objectName: "fieldWidthEdit"
                    Layout.fillWidth: true
                    name: qsTr("field width:")
                    type: 0
                    highlighted: root.fieldSizeXWrong
                    value: root.fieldSizeX
                    onValueEdited: root.fieldSizeX = value
                }
                Label {
                    objectName: "fieldWidthExtent"
                    text: Utils.calculateFieldSideSize(root.fieldSizeX, root.shownCellSize) + " meters"
                }
            }

            RowLayout {
                Layout.fillWidth: true

                KUITextEdit {
                    objectName: "fieldHeightEdit"
                    Layout.fillWidth: true
                    name: qsTr("field height:")
                    type: 0
                    highlighted: root.fieldSizeYWrong
                    value: root.fieldSizeY
                    onValueEdited: root.fieldSizeY = value
                }
                Label {
                    objectName: "fieldHeightExtent"
                    text: Utils.calculateFieldSideSize(root.fieldSizeY, root.shownCellSize) + " meters"
                }
            }

            KUICheckbox {
                objectName: "ceilingEdit"
                Layout.fillWidth: true
                name: qsTr("ceiling:")
                value: root.ceiling
                onValueEdited: root.ceiling = value
            }

            KUITextEdit {
                objectName: "markersHeightEdit"
                Layout.fillWidth: true
                name: qsTr("markers height:")
                suffix: "m"
                maximumDecimalDigits: 3
                minValue: 0
                maxValue: 5
                highlighted: root.isOutOfRange("markersHeight")
                value: root.markersHeight
                onValueEdited: root.markersHeight = value
            }

            ColumnLayout {
                objectName: "barFields"
                Layout.fillWidth: true
                visible: root.isCustom
                spacing: 4

                KUITextEdit {
                    id: barLengthEdit
                    objectName: "barLengthEdit"
                    Layout.fillWidth: true
                    name: qsTr("bar length:")
                    suffix: "m"
                    maximumDecimalDigits: 3
                    minValue: 0.1
                    maxValue: 3
                    highlighted: root.isOutOfRange("barLength")
                    onValueEdited: root.barLength = value
                    Binding on value { value: root.barLength }
                }
                Label {
                    text: qsTr("bar offset")
                    font.pixelSize: KUI.fontPixelSize
                }
                KUITextEdit {
                    objectName: "barOffsetXEdit"
                    Layout.fillWidth: true
                    name: qsTr("x:")
                    suffix: "m"
                    maximumDecimalDigits: 3
                    minValue: -0.5 * root.cellSize
                    maxValue: 0.5 * root.cellSize
                    highlighted: root.isOutOfRange("barOffsetX")
                    onValueEdited: root.barOffsetX = value
                    Binding on value { value: root.barOffsetX }
                }
                KUITextEdit {
                    objectName: "barOffsetYEdit"
                    Layout.fillWidth: true
                    name: qsTr("y:")
                    suffix: "m"
                    maximumDecimalDigits: 3
                    minValue: -0.5 * root.cellSize
                    maxValue: 0.5 * root.cellSize
                    highlighted: root.isOutOfRange("barOffsetY")
                    onValueEdited: root.barOffsetY = value
                    Binding on value { value: root.barOffsetY }
                }
                KUITextEdit {
                    objectName: "barSlopeEdit"
                    Layout.fillWidth: true
                    name: qsTr("bar slope:")
                    suffix: "deg"
                    maximumDecimalDigits: 2
                    minValue: -30
                    maxValue: 30
                    highlighted: root.isOutOfRange("barSlope")
                    onValueEdited: root.barSlope = value
                    Binding on value { value: root.barSlope }
                }
                KUITextEdit {
                    objectName: "barProportionEdit"
                    Layout.fillWidth: true
                    name: qsTr("bar proportion:")
                    maximumDecimalDigits: 3
                    minValue: 0.1
                    maxValue: 0.5
                    highlighted: root.isOutOfRange("barProportion")
                    onValueEdited: root.barProportion = value
                    Binding on value { value: root.barProportion }
                }
                KUITextEdit {
                    objectName: "cellSizeEdit"
                    Layout.fillWidth: true
                    name: qsTr("cell size:")
                    suffix: "m"
                    maximumDecimalDigits: 3
                    minValue: 0.1
                    maxValue: 2
                    highlighted: root.isOutOfRange("cellSize")
                    onValueEdited: root.cellSize = value
                    Binding on value { value: root.cellSize }
                }
            }
        }
    }

    buttons: RowLayout {
        spacing: 8

        Connections {
            target: root.buttonsLoader
            function onEnterPressed() {
                root.edit()
            }
        }

        Label {
            objectName: "errorLabel"
            Layout.fillWidth: true
            text: root.errorText
            color: StyleConstants.errorTextColor
            font.pixelSize: StyleConstants.errorsFieldsFontPixelSize
            elide: Text.ElideRight
        }

        Button {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            flat: true
            onClicked: root.dialog.close()
        }

        Button {
            objectName: "editButton"
            text: qsTr("Edit")
            flat: true
            onClicked: root.edit()
        }
    }
}
