import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import StyleConstants 1.0
import "qrc:/Components/Dialogs"

// The editor's question when it is left with unsaved changes: "Keep editing" only closes the
// question, "Discard" leaves without the changes and "Apply" leaves with them.
CustomDialog {
    id: root

    signal discard()
    signal apply()

    width: 400
    height: 120

    content: Label {
        objectName: "questionLabel"
        text: qsTr("Discard your changes and quit editing?")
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
            objectName: "discardButton"
            text: qsTr("Discard")
            flat: true
            onClicked: {
                root.dialog.close()
                root.discard()
            }
        }

        Button {
            objectName: "applyButton"
            text: qsTr("Apply")
            flat: true
            onClicked: {
                root.dialog.close()
                root.apply()
            }
        }
    }
}
