import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import StyleConstants 1.0
import "qrc:/Components/Dialogs"

// Asked before a save would store the environment without the bars the editor could not hold
// when it opened it: "Keep editing" only closes the question, "Save without them" stores.
CustomDialog {
    id: root

    // What the page says of the refused bars.
    property string refusedText: ""

    signal saveWithoutThem()

    width: 400
    height: 160

    content: Label {
        objectName: "questionLabel"
        text: qsTr("%1. Saving now stores the environment without them.").arg(root.refusedText)
        color: StyleConstants.darkTextColor
        font.pixelSize: StyleConstants.baseFontPixelSize
        wrapMode: Text.Wrap
    }

    buttons: RowLayout {
        spacing: 0

        Item {
            Layout.fillWidth: true
        }

        Button {
            objectName: "keepEditingButton"
            text: qsTr("Keep editing")
            flat: true
            onClicked: root.dialog.close()
        }

        Button {
            objectName: "saveWithoutThemButton"
            text: qsTr("Save without them")
            flat: true
            onClicked: {
                root.dialog.close()
                root.saveWithoutThem()
            }
        }
    }
}
