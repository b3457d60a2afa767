import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12

// "Create placement": the new placement's name. "Next" (also Return) checks it and hands it to
// the page, which opens the editor on a placement at the zero pose.
CustomDialog {
    id: root

    property var model: null
    readonly property var nameField: root.dialogContentItem

    signal next(string name)

    function accept() {
        if (!nameField.check())
            return false
        root.dialog.close()
        root.next(nameField.name)
        return true
    }

    dialogHeader: "Create placement"
    width: 360
    height: 240

    content: RestrictedNameField {
        model: root.model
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
            objectName: "nextButton"
            text: qsTr("Next")
            flat: true
            onClicked: root.accept()
        }
    }
}
