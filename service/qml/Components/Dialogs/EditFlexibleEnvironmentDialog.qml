import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0

// "Edit flexible environment": opened with {name, data, kind}, data being the flexible record.
// "Save" (also Return) checks the fields, writes the record again with the new bar size and
// proportion and hands it to the page with the new and the old name.
CustomDialog {
    id: root

    property var model: null
    readonly property var parameters: root.dialogContentItem
    readonly property string initialName: root.arguments && root.arguments.name !== undefined
                                          ? String(root.arguments.name) : ""

    signal saved(string name, string oldName, string kind, var record)

    function save() {
        if (!parameters.check())
            return false
        root.dialog.close()
        var record = serializer.deserialize(root.arguments ? root.arguments.data : undefined)
        record.barLength = parseFloat(parameters.barSize)
        record.barProportion = parseFloat(parameters.barProportion)
        root.saved(parameters.name, root.initialName, parameters.kind, serializer.serialize(record))
        return true
    }

    // A stored float in the digits it was typed with (0.33, not 0.33000001311302185).
    function shortText(value) {
        return String(Number(Number(value).toPrecision(7)))
    }

    // The fields start from the entry: its name, kind and the record's values.
    function fill() {
        if (!parameters || !root.arguments)
            return
        var record = serializer.deserialize(root.arguments.data)
        // Not initialName: its binding may not have seen the new arguments yet.
        parameters.name = root.arguments.name !== undefined ? String(root.arguments.name) : ""
        if (root.arguments.kind !== undefined)
            parameters.kind = String(root.arguments.kind)
        if (record.barLength !== undefined)
            parameters.barSize = shortText(record.barLength)
        if (record.barProportion !== undefined)
            parameters.barProportion = shortText(record.barProportion)
        parameters.clearErrors()
    }

    onArgumentsChanged: fill()
    onParametersChanged: fill()

    dialogHeader: "Edit flexible environment"
    width: 400
    height: 480

    VuntEnvironmentFlexibleSerializer_cpp {
        id: serializer
    }

    content: FlexibleEnvironmentParameters {
        model: root.model
        initialName: root.initialName
    }

    buttons: RowLayout {
        spacing: 0

        Connections {
            target: root.buttonsLoader
            function onEnterPressed() {
                root.save()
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
            objectName: "saveButton"
            text: qsTr("Save")
            flat: true
            onClicked: root.save()
        }
    }
}
