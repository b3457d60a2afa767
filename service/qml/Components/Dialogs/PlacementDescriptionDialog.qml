import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0
import StyleConstants 1.0

// "Placement description" of a card: opened with {name, data, positionMetric, rotationMetric},
// data being the placement record. The page passes its own units, "cantimeters" and "degrees";
// the pose is shown in those, and in no other (it logs and shows zeros instead).
CustomDialog {
    id: root

    readonly property var lines: describe(root.arguments)

    // [caption, value] pairs; a caption alone heads a group.
    function describe(args) {
        if (!args)
            return []
        var record = serializer.deserialize(args.data)
        var position = record.position !== undefined ? record.position : { x: 0, y: 0, z: 0 }
        var rotation = record.rotation !== undefined ? record.rotation : { x: 0, y: 0, z: 0 }
        var positionFactor = 0
        if (args.positionMetric === "cantimeters")
            positionFactor = 100
        else
            OndrixLog.debug("entities", "Wrong position metric")
        var rotationFactor = 0
        if (args.rotationMetric === "degrees")
            rotationFactor = 180 / Math.PI
        else
            OndrixLog.debug("entities", "Wrong rotation metric")
        function length(value) {
            return (Number(value) * positionFactor).toFixed(2) + " cm."
        }
        function angle(value) {
            // Rounded to a whole degree; "-0" would read oddly.
            return String(Math.round(Number(value) * rotationFactor) + 0) + " deg."
        }
        return [["Name:", args.name !== undefined ? String(args.name) : ""],
                ["Position:", ""],
                ["x = ", length(position.x)], ["y = ", length(position.y)], ["z = ", length(position.z)],
                ["Rotation:", ""],
                ["x = ", angle(rotation.x)], ["y = ", angle(rotation.y)], ["z = ", angle(rotation.z)]]
    }

    dialogHeader: "Placement description"
    width: 360
    height: 420

    VuntPlacementSerializer_cpp {
        id: serializer
    }

    content: GridLayout {
        columns: 2
        columnSpacing: 12
        rowSpacing: 4

        Repeater {
            model: root.lines.length * 2

            Label {
                objectName: index % 2 === 0 ? "caption" : "value"
                Layout.fillWidth: index % 2 === 1
                text: root.lines[Math.floor(index / 2)][index % 2]
                color: index % 2 === 0 ? StyleConstants.lightTextColor : StyleConstants.darkTextColor
                font.pixelSize: StyleConstants.baseFontPixelSize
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
