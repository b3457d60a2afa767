import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import StyleConstants 1.0

// "Are you sure?" with the question as its text; "Ok" (also Return) emits confirmed and closes,
// "Cancel" only closes. Opened through DialogLoader with {question} as arguments.
CustomDialog {
    id: root

    readonly property string question: root.arguments && root.arguments.question !== undefined
                                       ? String(root.arguments.question) : ""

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
            text: qsTr("Cancel")
            flat: true
            onClicked: root.dialog.close()
        }

        Button {
            objectName: "okButton"
            text: qsTr("Ok")
            flat: true
            onClicked: root.confirm()
        }
    }
}
