import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import "."

// The base of the kit's value editors: a label, a row for the editor's input and an underline.
// A derived editor puts its input into dataPlaceholder (its children go there) and reports
// every change the user makes through valueEdited; values set by the page are never echoed.
Control {
    id: control

    property string name: "Name"
    property var value
    property bool readOnly: false
    property bool highlighted: false
    property bool inputFocused: false
    property bool barFocused: false

    property alias dataPlaceholder: placeholder
    property alias bar: bar
    property alias barInternal: barInternal
    default property alias placeholderData: placeholder.data

    signal valueEdited(var value)

    width: parent ? parent.width : implicitWidth
    z: (inputFocused || barFocused) ? 1 : 0
    padding: 0

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                id: nameLabel

                text: control.name
                font.family: "Roboto"
                font.pixelSize: KUI.fontPixelSize
                Layout.alignment: Qt.AlignVCenter
            }

            RowLayout {
                id: placeholder

                Layout.fillWidth: true
                spacing: 4
            }
        }

        Rectangle {
            id: bar

            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: {
                if (control.highlighted)
                    return Qt.rgba(1, 0, 0, 1)
                if (control.inputFocused || control.barFocused)
                    return control.Material.primary
                var background = control.Material.background
                return Qt.rgba(0.3 * (background.r + 0.5), 0.3 * (background.g + 0.5), 0.3 * (background.b + 0.5), 1)
            }

            Item {
                id: barInternal

                anchors.fill: parent
                anchors.leftMargin: 5
                anchors.rightMargin: 5
            }
        }

        Item {
            Layout.preferredHeight: 2
            Layout.fillWidth: true
        }
    }
}
