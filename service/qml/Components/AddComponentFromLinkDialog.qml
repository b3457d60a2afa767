import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import StyleConstants 1.0
import "Dialogs"
import "qrc:/javascript/Utils.js" as Utils

// Adds an entity from a share link. Opened with {url} as arguments: the link is parsed at once
// and its name and flags taken over; a link that asks to be silent is committed without a press.
// "Save" stores the entity through the model; "Edit" (also Return) hands its record to the page
// for editing. Links come from outside (command line, second start, clipboard) and may have been
// damaged on the way: the payload's checksum is checked when the link is taken and again at the
// commit, and the record with isReadableData, before anything is stored or edited.
CustomDialog {
    id: root

    property var utils: null
    property var model: null
    // "environment" or "placement": links of any other type are refused.
    property string entityType: ""
    // Whether the record bytes can be read as this dialog's entity.
    property var isReadableData: function(bytes) { return true }
    // Whether the page can edit a link's record before storing it ("Edit").
    property bool canEdit: true

    property string url: ""
    property string name: ""
    property string urlError: ""
    property string nameError: ""
    property bool setAsDefault: false
    property bool silent: false
    property var parseResult: ({})

    // The record of a link to edit, with the name typed for it.
    signal editButtonClicked(var data, string name)
    // A silent commit the model refused; text says what failed.
    signal commitFailed(string text)

    function nameCheck(text) {
        return Utils.entityNameError(text, [["empty", "empty name"], ["exists", "name is already exist"],
                                            ["reserved", "name is reserved"], ["invalid", "name is invalid"]],
                                     function(name) { return root.model ? root.model.contains(name) : false })
    }

    // Whether the link's payload arrived as it was made: its checksum matches its record.
    function hasIntactData(parsed) {
        return !!root.utils && parsed.data !== undefined && root.utils.validateEntityData(parsed.data)
    }

    // Fills the dialog from a link; nothing more happens for an empty link, one that does not
    // parse or one whose payload is damaged (a silent one is then not committed). The flags are
    // only ever set here, whatever their values.
    function takeLink(link) {
        root.url = link
        if (link === "")
            return
        var parsed = root.utils ? root.utils.parseEntityUrl(link) : ({ error: "url is empty" })
        root.parseResult = parsed
        if (parsed.error !== undefined) {
            root.urlError = parsed.error
            return
        }
        if (!hasIntactData(parsed)) {
            root.urlError = "invalid data"
            return
        }
        if (parsed.name !== undefined) {
            root.name = parsed.name
        }
        if (parsed.setAsDefault !== undefined)
            root.setAsDefault = true
        if (parsed.silent !== undefined)
            root.silent = true
    }

    function commit() {
        var parsed = root.utils ? root.utils.parseEntityUrl(root.url) : ({})
        root.parseResult = parsed
        root.nameError = nameCheck(root.name)
        root.urlError = parsed.error !== undefined ? parsed.error : ""
        if (parsed.type !== root.entityType)
            root.urlError = "wrong entity type"
        if (root.nameError !== "" || root.urlError !== "")
            return false
        if (!hasIntactData(parsed)) {
            root.urlError = "invalid data"
            return false
        }
        var bytes = root.utils.entityDataEncodedToRaw(parsed.data)
        if (bytes === undefined || bytes === null || !root.isReadableData(bytes)) {
            root.urlError = "invalid data"
            return false
        }
        root.dialog.close()
        root.enabled = false
        if (!root.silent) {
            root.editButtonClicked(bytes, root.name)
            return true
        }
        if (!root.model.add(root.name, bytes)) {
            root.commitFailed(qsTr("Failed to add %1 \"%2\"").arg(root.entityType).arg(root.name))
            return false
        }
        if (root.setAsDefault) {
            root.model.defaultEntry = root.name
            if (root.model.defaultEntry !== root.name)
                root.commitFailed(qsTr("Failed to make \"%1\" the default").arg(root.name))
        }
        return true
    }

    function edit() {
        root.silent = false
        return commit()
    }

    function save() {
        root.silent = true
        return commit()
    }

    onArgumentsChanged: {
        if (root.arguments && root.arguments.url !== undefined)
            takeLink(String(root.arguments.url))
    }

    dialog.onOpened: {
        if (root.silent)
            commit()
    }

    width: Window.window ? Math.max(300, Math.min(500, Window.window.width * 0.9)) : 400
    height: Window.window ? Math.min(330, Window.window.height * 0.9) : 330

    content: ColumnLayout {
        spacing: 4

        TextField {
            id: urlField
            objectName: "urlField"

            Layout.fillWidth: true
            placeholderText: qsTr("Enter url here")
            text: root.url
            selectByMouse: true
            focus: true
            onTextEdited: {
                root.url = text
                root.urlError = ""
            }
        }

        Label {
            objectName: "urlErrorLabel"

            Layout.fillWidth: true
            text: root.urlError
            visible: text !== ""
            color: StyleConstants.errorTextColor
            font.pixelSize: StyleConstants.errorsFieldsFontPixelSize
            wrapMode: Text.Wrap
        }

        TextField {
            id: nameField
            objectName: "nameField"

            Layout.fillWidth: true
            placeholderText: qsTr("Enter name here")
            text: root.name
            selectByMouse: true
            onTextEdited: {
                root.name = text
                root.nameError = ""
            }
        }

        Label {
            objectName: "nameErrorLabel"

            Layout.fillWidth: true
            text: root.nameError
            visible: text !== ""
            color: StyleConstants.errorTextColor
            font.pixelSize: StyleConstants.errorsFieldsFontPixelSize
            wrapMode: Text.Wrap
        }

        Item {
            Layout.fillHeight: true
        }
    }

    buttons: RowLayout {
        spacing: 0

        Connections {
            target: root.buttonsLoader
            function onEnterPressed() {
                if (root.canEdit)
                    root.edit()
                else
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
            objectName: "editButton"
            text: qsTr("Edit")
            flat: true
            visible: root.canEdit
            onClicked: root.edit()
        }

        Button {
            objectName: "saveButton"
            text: qsTr("Save")
            flat: true
            onClicked: root.save()
        }
    }
}
