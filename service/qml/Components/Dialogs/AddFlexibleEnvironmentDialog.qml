import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0

// "Create flexible environment": name, kind, bar size and proportion. "Create" (also Return)
// checks the fields and hands the new record to the page, which stores it.
CustomDialog {
    id: root

    property var model: null
    readonly property var parameters: root.dialogContentItem

    // record: the flexible environment record of the fields.
    signal created(string name, string kind, var record)

    function create() {
        if (!parameters.check())
            return false
        root.dialog.close()
        var record = serializer.serialize({ barLength: parseFloat(parameters.barSize),
                                            barProportion: parseFloat(parameters.barProportion) })
        root.created(parameters.name, parameters.kind, record)
        return true
    }

    dialogHeader: "Create flexible environment"
    width: 400
    height: 480

    VuntEnvironmentFlexibleSerializer_cpp {
        id: serializer
    }

    content: FlexibleEnvironmentParameters {
        model: root.model
    }

    buttons: RowLayout {
        spacing: 0

        Connections {
            target: root.buttonsLoader
            function onEnterPressed() {
                root.create()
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
            objectName: "createButton"
            text: qsTr("Create")
            flat: true
            onClicked: root.create()
        }
    }
}
