import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import OndrixService 1.0
import StyleConstants 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "qrc:/OndrixUI/Components"
import "Dialogs"

// What the environment and placement pages share: the entries of one storage group as cards, the
// default entry named above them, the add menu, the card menu with default, share and delete,
// and the dialog that adds an entity from a link. The page itself says what a card shows, what
// its menus hold beyond that and how its entities are created and edited.
Item {
    id: page

    // The storage group, which is also the entity type of links ("environment", "placement").
    property alias storageGroup: cpp.storageGroup
    property alias storage: cpp.storage
    readonly property alias model: cpp
    readonly property alias utils: utils
    readonly property alias dialogLoader: dialogLoader
    readonly property alias grid: grid
    readonly property alias addMenu: addMenu

    // The main window's page stack, where editors are pushed.
    property var pageStack: null
    property var calculateDialogWidth: function(minWidth, maxWidth) {
        return Math.max(minWidth, Math.min(maxWidth, (page.Window.window ? page.Window.window.width : page.width) * 0.9))
    }
    property var calculateDialogHeight: function(maxHeight) {
        return Math.min(maxHeight, (page.Window.window ? page.Window.window.height : page.height) * 0.9)
    }

    property string defaultNotSetText: ""
    property string linkDialogHeader: ""
    // Entries of the add menu after "From link": {menuItemName, menuItemIcon}.
    property var addMenuEntries: []
    // Entries of the card menu after default, share and delete.
    property var cardMenuEntries: []
    property alias cardContentComponent: grid.cardContentComponent
    // Whether a link's record bytes can be read as this page's entity.
    property var isReadableData: function(bytes) { return true }
    property bool canEditLinks: true

    readonly property string shareText: Qt.platform.os === "windows" ? qsTr("Copy link") : qsTr("Share...")

    signal addMenuEntryClicked(string name)
    signal cardMenuEntryClicked(string entry, string name, var data)
    // The record of a link to edit, with the name typed for it.
    signal linkEditRequested(var data, string name)

    function reset() {
        cpp.reset()
    }

    function showToast(text) {
        OndrixLog.debug("entities", text)
        if (typeof toast !== "undefined" && toast)
            toast.show(text)
    }

    // A default the store refused stays the old one; the page says so.
    function setDefault(name) {
        cpp.defaultEntry = name
        if (cpp.defaultEntry !== name)
            showToast(qsTr("Failed to make \"%1\" the default").arg(name))
    }

    function share(name, data) {
        if (Qt.platform.os === "windows") {
            utils.copyLink(page.storageGroup, data, name)
            return
        }
        if (!utils.share(page.storageGroup, data, name))
            showToast(qsTr("Failed to share \"%1\"").arg(name))
    }

    function askToDelete(name) {
        dialogLoader.load(deleteQuestion, { question: qsTr("Delete %1 \"%2\"?").arg(page.storageGroup).arg(name),
                                            name: name })
    }

    function remove(name) {
        if (!cpp.remove(name))
            showToast(qsTr("Failed to delete \"%1\"").arg(name))
    }

    function showAddFromLinkDialog(url) {
        dialogLoader.load(linkDialog, { url: url === undefined || url === null ? "" : String(url) })
    }

    function cardMenuAction(entry, name, data) {
        if (entry === "Set as default")
            setDefault(name)
        else if (entry === page.shareText)
            share(name, data)
        else if (entry === "Delete")
            askToDelete(name)
        else
            page.cardMenuEntryClicked(entry, name, data)
    }

    // The pages get the editor's result or discard back through these.
    function editorClosed() {
        page.enabled = true
        page.forceActiveFocus()
    }

    StorageDataModelCpp {
        id: cpp

        // A group that arrives after the storage would otherwise leave the page empty.
        onStorageGroupChanged: {
            if (storage)
                reset()
        }
    }

    StorageEntitiesUtilsCpp {
        id: utils
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            objectName: "defaultLabel"

            Layout.fillWidth: true
            Layout.margins: 16
            text: cpp.defaultEntry !== "" ? qsTr("Default is \"") + cpp.defaultEntry + "\"" : page.defaultNotSetText
            color: StyleConstants.darkTextColor
            font.pixelSize: StyleConstants.baseFontPixelSize
            elide: Text.ElideRight
        }

        CardGridView {
            id: grid
            objectName: "cardGrid"

            Layout.fillWidth: true
            Layout.fillHeight: true
            model: cpp
            itemWidth: 172
            itemHeight: 205
            defaultEntry: cpp.defaultEntry
            cardMenuComponent: cardMenu
            onCardPressAndHold: page.setDefault(name)
        }
    }

    FloatingActionButtonMenu {
        id: addMenu
        objectName: "addMenu"

        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 24
        anchors.bottomMargin: 24
        target: page
        menuItemsModel: {
            var entries = [{ menuItemName: "From link", menuItemIcon: MaterialDesignIcons.link, menuItemEnabled: true }]
            for (var i = 0; i < page.addMenuEntries.length; ++i) {
                var entry = page.addMenuEntries[i]
                entries.push({ menuItemName: entry.menuItemName, menuItemIcon: entry.menuItemIcon, menuItemEnabled: true })
            }
            return entries
        }
        onMenuItemClicked: {
            if (menuItemName === "From link")
                page.showAddFromLinkDialog(utils.readDataFromClipboard())
            else
                page.addMenuEntryClicked(menuItemName)
        }
    }

    DialogLoader {
        id: dialogLoader
        objectName: "dialogLoader"
    }

    Component {
        id: cardMenu

        MenuCreator {
            property string cardName: ""
            property var cardData

            function open() {
                menu.open()
            }

            menuItems: ["Set as default", page.shareText, "Delete"].concat(page.cardMenuEntries)
            onMenuItemTriggered: page.cardMenuAction(menuItemName, cardName, cardData)
        }
    }

    Component {
        id: deleteQuestion

        QuestionDialog {
            id: question
            onConfirmed: page.remove(question.arguments.name)
        }
    }

    Component {
        id: linkDialog

        AddComponentFromLinkDialog {
            dialogHeader: page.linkDialogHeader
            utils: page.utils
            model: page.model
            entityType: page.storageGroup
            isReadableData: page.isReadableData
            canEdit: page.canEditLinks
            width: page.calculateDialogWidth(300, 500)
            height: page.calculateDialogHeight(330)
            // After the dialog's own handler: an editor dialog opened from here replaces this one.
            onEditButtonClicked: {
                var record = data
                var typedName = name
                Qt.callLater(function() { page.linkEditRequested(record, typedName) })
            }
            onCommitFailed: page.showToast(text)
        }
    }
}
