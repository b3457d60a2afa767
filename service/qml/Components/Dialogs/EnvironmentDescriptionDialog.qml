import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0
import StyleConstants 1.0

// "Environment description" of a card: opened with {name, data}, data being the environment
// container record. A rigid environment is described by its scheme's geometry, any other kind by
// its own record.
CustomDialog {
    id: root

    readonly property var lines: describe(root.arguments)

    function metres(value) {
        return Number(value).toFixed(2) + " m."
    }

    // [caption, value] pairs.
    function describe(args) {
        if (!args)
            return []
        var name = args.name !== undefined ? String(args.name) : ""
        var container = environmentSerializer.deserialize(args.data)
        var kind = container.kind !== undefined ? container.kind : ""
        if (kind === "Rigid") {
            var record = rigidSerializer.deserialize(container.data)
            var schemeName = record.schemeName !== undefined ? record.schemeName : ""
            var scheme = rigidSerializer.getScheme(schemeName)
            var cellSize = scheme.cellSize !== undefined ? scheme.cellSize : 0
            var size = record.size !== undefined ? record.size : { x: 0, y: 0 }
            return [["Name:", name],
                    ["Field size:", (size.x * cellSize).toFixed(2) + " x " + (size.y * cellSize).toFixed(2) + " m."],
                    ["Scheme:", schemeName],
                    ["Cell size:", metres(cellSize)],
                    ["Bar length:", metres(scheme.barLength !== undefined ? scheme.barLength : 0)],
                    ["Bar proportion:", metres(scheme.barProportion !== undefined ? scheme.barProportion : 0)]]
        }
        var flexible = flexibleSerializer.deserialize(container.data)
        return [["Name:", name],
                ["Type:", kind],
                ["Bar length:", metres(flexible.barLength !== undefined ? flexible.barLength : 0)],
                ["Bar proportion:", metres(flexible.barProportion !== undefined ? flexible.barProportion : 0)]]
    }

    dialogHeader: "Environment description"
    width: 400
    height: 360

    VuntEnvironmentSerializer_cpp {
        id: environmentSerializer
    }
    VuntEnvironmentRigidSerializer_cpp {
        id: rigidSerializer
    }
    VuntEnvironmentFlexibleSerializer_cpp {
        id: flexibleSerializer
    }

    content: GridLayout {
        columns: 2
        columnSpacing: 12
        rowSpacing: 6

        Repeater {
            model: root.lines.length * 2

            Label {
                objectName: index % 2 === 0 ? "caption" : "value"
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: index % 2 === 1
                text: root.lines[Math.floor(index / 2)][index % 2]
                color: index % 2 === 0 ? StyleConstants.lightTextColor : StyleConstants.darkTextColor
                font.pixelSize: StyleConstants.baseFontPixelSize
                wrapMode: Text.Wrap
            }
        }
    }

    buttons: RowLayout {
        spacing: 0

        Connections {
            target: root.buttonsLoader
            function onEnterPressed() {
                root.dialog.close()
            }
        }

        Item {
            Layout.fillWidth: true
        }

        Button {
            objectName: "okButton"
            text: qsTr("Ok")
            flat: true
            onClicked: root.dialog.close()
        }
    }
}
