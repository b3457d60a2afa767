import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import StyleConstants 1.0

// A yes-or-no question, "Are you sure?" unless the opener names another header: the confirming
// button (also Return) emits confirmed and closes, the other only closes. Opened through
// DialogLoader with {question} as arguments.
CustomDialog {
    id: root

    readonly property string question: root.arguments && root.arguments.question !== undefined
                                       ? String(root.arguments.question) : ""

    property string cancelText: qsTr("Cancel")
    property string confirmText: qsTr("Ok")

    signal confirmed()

    function confirm() {
        root.dialog.close()
        root.confirmed()
    }

    dialogHeader: "Are you sure?"
    width: 360
    height: 200

    content: Label {
        objectName: "questionLabel"
        text: root.question
        color: StyleConstants.darkTextColor
        font.pixelSize: StyleConstants.baseFontPixelSize
        wrapMode: Text.Wrap
    }

    buttons: RowLayout {
        spacing: 0

        Connections {
            target: root.buttonsLoader
            function onEnterPressed() {
                root.confirm()
            }
        }

        Item {
            Layout.fillWidth: true
        }

        Button {
            objectName: "cancelButton"
            text: root.cancelText
            flat: true
            onClicked: root.dialog.close()
        }

        Button {
            objectName: "okButton"
            text: root.confirmText
            flat: true
            onClicked: root.confirm()
        }
    }
}
