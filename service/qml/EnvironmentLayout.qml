import QtQuick 2.12
import QtQuick.Controls 2.12
import OndrixService 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "Components"
import "Components/Dialogs"

// The "Environments" tab: environments as cards (rigid ones drawn, flexible ones by their kind's
// picture), created in the environment dialogs, rigid ones edited on the editor page.
EntityLayout {
    id: page

    readonly property var flexibleKinds: ["Single", "Corner", "Quad", "Garland"]

    function showAddEnvironmentFromLinkDialog(url) {
        showAddFromLinkDialog(url)
    }

    // The environment container of record bytes; the empty map when they are none.
    function containerOf(bytes) {
        if (bytes === undefined || bytes === null)
            return ({})
        var container = environmentSerializer.deserialize(bytes)
        return container && container.kind !== undefined ? container : ({})
    }

    // An environment container of a kind this program knows whose payload reads as that kind; a
    // rigid one must also be drawable. Other bytes can pass for a container (a placement record
    // does, with ten bytes of binary for its kind): they are refused.
    function isReadableEnvironment(bytes) {
        var container = containerOf(bytes)
        if (container.kind === "Rigid") {
            var record = rigidSerializer.deserialize(container.data)
            return rigidSerializer.isDrawable(record)
        }
        if (flexibleKinds.indexOf(container.kind) >= 0)
            return flexibleSerializer.deserialize(container.data).barLength !== undefined
        return false
    }

    // Pushes the rigid editor on a rigid record; it stores through saveFunction and comes back
    // through the result and discard callbacks.
    function openRigidEditor(name, rigidRecord, isNew) {
        if (!page.pageStack)
            return null
        var editor = page.pageStack.push(Qt.resolvedUrl("EnvironmentRigidEditor/RigidEnvironmentEditor.qml"), {
            environmentName: name,
            initialEnvironmentName: name,
            isNewEnvironment: isNew,
            serializedEnvironment: rigidRecord,
            checkEnvironmentNameExisting: function(text) { return page.model.contains(text) },
            calculateDialogWidth: page.calculateDialogWidth,
            calculateDialogHeight: page.calculateDialogHeight,
            returnResultDelegate: function(result) { page.editorClosed() },
            discardDelegate: function() { page.editorClosed() }
        })
        if (!editor)
            return null
        editor.saveFunction = function(data) { return page.saveRigidEnvironment(editor, data) }
        page.enabled = false
        return editor
    }

    // The editor's record as a stored environment: added while new, else updated under the
    // editor's name, renaming its previous one. Answers the model's result.
    function saveRigidEnvironment(editor, data) {
        var bytes = environmentSerializer.serialize({ kind: "Rigid", data: data })
        if (editor.isNewEnvironment) {
            if (!page.model.add(editor.environmentName, bytes))
                return false
            editor.isNewEnvironment = false
            return true
        }
        return page.model.update(editor.environmentName, editor.initialEnvironmentName, bytes)
    }

    function storeFlexible(name, oldName, kind, record) {
        var bytes = environmentSerializer.serialize({ kind: kind, data: record })
        // An environment from a link is not stored yet.
        var stored = oldName !== "" && page.model.contains(oldName)
        var ok = stored ? page.model.update(name, oldName, bytes) : page.model.add(name, bytes)
        if (!ok)
            showToast(qsTr("Failed to save environment \"%1\"").arg(name))
        return ok
    }

    function edit(name, data, isNew) {
        var container = containerOf(data)
        if (container.kind === "Rigid")
            openRigidEditor(name, container.data, isNew)
        else if (flexibleKinds.indexOf(container.kind) >= 0)
            dialogLoader.load(editFlexibleDialog, { name: name, data: container.data, kind: container.kind })
        else
            showToast(qsTr("Environments of kind \"%1\" have no editor").arg(container.kind !== undefined ? container.kind : ""))
    }

    storageGroup: "environment"
    defaultNotSetText: qsTr("Default environment is not set")
    linkDialogHeader: "Add environment from link"
    addMenuEntries: [{ menuItemName: "Flexible environment", menuItemIcon: MaterialDesignIcons.vector_square },
                     { menuItemName: "Rigid environment", menuItemIcon: MaterialDesignIcons.grid }]
    cardMenuEntries: ["Edit", "Description"]
    isReadableData: isReadableEnvironment
    cardContentComponent: environmentPicture

    onAddMenuEntryClicked: {
        if (name === "Flexible environment")
            dialogLoader.load(addFlexibleDialog, {})
        else if (name === "Rigid environment")
            dialogLoader.load(addRigidDialog, {})
    }
    onCardMenuEntryClicked: {
        if (entry === "Edit")
            edit(name, data, false)
        else if (entry === "Description")
            dialogLoader.load(descriptionDialog, { name: name, data: data })
    }
    onLinkEditRequested: edit(name, data, true)

    VuntEnvironmentSerializer_cpp {
        id: environmentSerializer
    }
    VuntEnvironmentRigidSerializer_cpp {
        id: rigidSerializer
    }
    VuntEnvironmentFlexibleSerializer_cpp {
        id: flexibleSerializer
    }

    Component {
        id: environmentPicture

        Item {
            id: picture

            property string cardName: ""
            property var cardData
            property bool cardShown: true
            readonly property var container: cardData !== undefined && cardData !== null && cardData.byteLength > 0
                                             ? page.containerOf(cardData) : ({})
            readonly property string kind: container.kind !== undefined ? container.kind : ""
            readonly property string pictureSource: {
                if (kind === "" || kind === "Rigid")
                    return ""
                var source = "qrc:/images/" + kind + ".png"
                return page.model.checkFileExists(source) ? source : ""
            }

            // A drawn field holds a scene of its own: only while the card can be seen.
            Loader {
                anchors.fill: parent
                active: picture.kind === "Rigid" && picture.cardShown
                sourceComponent: RigidEnvironmentPreview {
                    objectName: "rigidPreview"
                    serializedEnvironment: picture.container.data
                }
            }

            Image {
                objectName: "kindPicture"
                anchors.fill: parent
                anchors.margins: 8
                visible: source != ""
                source: picture.pictureSource
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
        }
    }

    Component {
        id: addRigidDialog

        AddRigidEnvironmentDialog {
            checkEnvironmentNameExisting: function(text) { return page.model.contains(text) }
            calculateDialogWidth: page.calculateDialogWidth
            calculateDialogHeight: page.calculateDialogHeight
            onEditButtonClicked: page.openRigidEditor(environmentName, data, true)
        }
    }

    Component {
        id: addFlexibleDialog

        AddFlexibleEnvironmentDialog {
            model: page.model
            width: page.calculateDialogWidth(300, 400)
            height: page.calculateDialogHeight(480)
            onCreated: page.storeFlexible(name, "", kind, record)
        }
    }

    Component {
        id: editFlexibleDialog

        EditFlexibleEnvironmentDialog {
            model: page.model
            width: page.calculateDialogWidth(300, 400)
            height: page.calculateDialogHeight(480)
            onSaved: page.storeFlexible(name, oldName, kind, record)
        }
    }

    Component {
        id: descriptionDialog

        EnvironmentDescriptionDialog {
            width: page.calculateDialogWidth(300, 400)
            height: page.calculateDialogHeight(360)
        }
    }
}
