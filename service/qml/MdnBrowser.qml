import QtQuick 2.12
import QtQuick.Controls 2.13
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0
import StyleConstants 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "qrc:/OndrixUI/Components"
import "Components"
import "Components/Dialogs"
import "DeviceTools"

// The "Device network" tab: the tree of the attached device nodes on the left, the properties of
// the selected node on the right, with the actions to reload them, send the edits and update the
// node's firmware. Unsent edits of a node are kept in its temporary property dump while another
// node is shown and while its firmware is updated; after the update they are written back.
// The page holds the device network only while it is shown.
Item {
    id: root

    property real nameColumnWidth: 100
    property alias storage: updateClientCpp.storage
    property alias menuOpened: menu.isOpened
    property alias treeWidth: deviceTree.width
    // Where the menu's backdrop and the dialogs go: the main window's page stack.
    property Item pageStack: null
    // What every tab page is given; dialogs here have sizes of their own.
    property var calculateDialogWidth: null
    property var calculateDialogHeight: null

    // The four models of the page, for tests and tools.
    readonly property alias browser: mdnBrowserCpp
    readonly property alias editor: selectedNodeProperties
    readonly property alias dumps: mdnPropertyStorageDataModelCpp
    readonly property alias updater: updateClientCpp
    readonly property alias polling: mdnBrowserUpdateTimer
    // True from the firmware dialog's opening until it closes: the tree is not polled meanwhile.
    property bool pollingSuspended: false
    // Whether the page holds the device network, which it does exactly while it is shown.
    property bool networkHeld: false
    // True from an update's end until its node's settings are sent back: the node can still be
    // ending the update's last task, or on its way back, when the update reports its end.
    readonly property alias restorePending: restoreWait.pending
    // How long the restore waits for the node before it reports that it found none.
    property alias restoreWaitMs: restoreWait.waitLimitMs

    signal refreshingNameColumnWidth(var acc)
    // Every name and value field takes what it holds into its entry, as Return does.
    signal applyingFields()

    // Takes or releases the device network as the page is shown or hidden.
    function followVisibility() {
        if (visible && !networkHeld) {
            networkHeld = true
            mdnBrowserCpp.reloadNetwork()
            mdnBrowserCpp.refreshDevicesTree(true)
        } else if (!visible && networkHeld) {
            networkHeld = false
            mdnBrowserCpp.freeNetwork()
        }
    }

    function showError(loader, message) {
        loader.load(errorMessageDialog, { message: message })
    }

    function refreshNameColumnWidth() {
        nameWidthAccumulator.value = 100
        refreshingNameColumnWidth(nameWidthAccumulator)
        nameColumnWidth = nameWidthAccumulator.value
    }

    // A node's unsent edits, kept as its temporary dump. Ids shorter than 5 characters (the
    // tree's root) never get one.
    function saveTmpHostProperties(uniqueNodeId) {
        if (uniqueNodeId.length < 5)
            return
        mdnPropertyStorageDataModelCpp.savePropertyDump(selectedNodeProperties.getHostProperties(),
                                                        mdnPropertyStorageDataModelCpp.getDumpName(uniqueNodeId, true))
    }

    function deleteTmpNodeProperties(uniqueNodeId) {
        mdnPropertyStorageDataModelCpp.deleteDump(mdnPropertyStorageDataModelCpp.getDumpName(uniqueNodeId, true))
    }

    function loadTmpNodeProperties(uniqueNodeId) {
        if (uniqueNodeId.length < 5)
            return
        var dumpName = mdnPropertyStorageDataModelCpp.getDumpName(uniqueNodeId, true)
        if (mdnPropertyStorageDataModelCpp.dumpExists(dumpName))
            selectedNodeProperties.setHostProperties(mdnPropertyStorageDataModelCpp.loadPropertyDump(dumpName))
    }

    // The node gets back the settings it had when "flash" was pressed: the saved values over a
    // fresh read, sent again, once restoreWait found the node usable or gave up waiting. A
    // restore the node refuses is shown, or the update would look complete with the settings
    // lost; the values stay in the editor to be sent again.
    function restoreAfterUpdate() {
        loadTmpNodeProperties(mdnBrowserCpp.selectedNodeUniqueId)
        var result = selectedNodeProperties.sendToDevice()
        if (result !== "")
            showError(errorMessageDialogLoader, result)
    }

    function onMenuItemClicked(name) {
        if (name === "Reload settings from device") {
            mdnBrowserCpp.refreshDevicesTree(true)
            selectedNodeProperties.reloadFromDevice()
        } else if (name === "Send settings to device") {
            var result = selectedNodeProperties.sendToDevice()
            if (result !== "")
                showError(dialogLoader, result)
        } else if (name === "Reflash firmware") {
            dialogLoader.load(reflashFirmwareDialog, {})
        }
    }

    onRefreshingNameColumnWidth: acc.value = 100
    onVisibleChanged: followVisibility()
    Component.onCompleted: {
        updateClientCpp.setMdnBrowser(mdnBrowserCpp)
        selectedNodeProperties.setMdnBrowser(mdnBrowserCpp)
        // Once the page has its place: a page made hidden takes no network at all.
        Qt.callLater(followVisibility)
    }
    Component.onDestruction: {
        if (networkHeld)
            mdnBrowserCpp.freeNetwork()
    }

    QtObject {
        id: nameWidthAccumulator

        property real value: 100
    }

    MdnBrowserCpp {
        id: mdnBrowserCpp
    }

    MdnNodeProperties {
        id: selectedNodeProperties

        onBeforeSwitchNode: {
            // A text typed and not yet confirmed is kept with the node's other edits: the node's
            // rows go with the switch, and the text with them.
            root.applyingFields()
            if (selectedNodeProperties.edited)
                root.saveTmpHostProperties(uniqueNodeId)
            else
                root.deleteTmpNodeProperties(uniqueNodeId)
        }
        onAfterSwitchNode: {
            root.loadTmpNodeProperties(uniqueNodeId)
            root.refreshNameColumnWidth()
        }
    }

    MdnPropertyStorageDataModelCpp {
        id: mdnPropertyStorageDataModelCpp
    }

    UpdateClientCpp {
        id: updateClientCpp

        onErrorMessageChanged: {
            if (errorMessage !== "")
                root.showError(errorMessageDialogLoader, errorMessage)
        }
        onFlashFinished: restoreWait.start()
    }

    RestoreAfterUpdateCpp {
        id: restoreWait

        browser: mdnBrowserCpp
        onRestoreDue: root.restoreAfterUpdate()
    }

    Timer {
        id: mdnBrowserUpdateTimer

        interval: 333
        repeat: true
        running: root.visible && !root.pollingSuspended
        onTriggered: mdnBrowserCpp.refreshDevicesTree(false)
    }

    DialogLoader {
        id: dialogLoader
        objectName: "deviceDialogLoader"

        parent: root.pageStack ? root.pageStack : root
        anchors.centerIn: parent
    }

    DialogLoader {
        id: errorMessageDialogLoader
        objectName: "deviceErrorDialogLoader"

        parent: root.pageStack ? root.pageStack : root
        anchors.centerIn: parent
    }

    SplitView {
        id: splitView

        anchors.fill: parent
        anchors.margins: 10
        orientation: Qt.Horizontal

        Flickable {
            id: deviceTree
            objectName: "deviceTree"

            SplitView.preferredWidth: 200
            SplitView.minimumWidth: 100
            SplitView.maximumWidth: 400
            SplitView.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: treeColumn.height + 10
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: treeColumn

                x: 5
                y: 5
                width: deviceTree.width - 10

                Repeater {
                    model: mdnBrowserCpp.deviceTree ? [mdnBrowserCpp.deviceTree] : []
                    delegate: mdnTreeNodeDelegate
                }
            }
        }

        Item {
            id: selectedDevicePropertySplitPart
            objectName: "selectedDevicePropertySplitPart"

            SplitView.minimumWidth: 200
            SplitView.fillWidth: true
            SplitView.fillHeight: true

            // A click beside the fields takes the focus from an open field, which applies its text.
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                propagateComposedEvents: true
                onClicked: {
                    propertiesDivider.forceActiveFocus()
                    mouse.accepted = false
                }
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 5
                spacing: 0

                ScrollView {
                    id: propertiesScroll

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentWidth: availableWidth

                    Column {
                        width: propertiesScroll.availableWidth

                        Repeater {
                            id: propertyRows
                            objectName: "propertyRows"

                            model: selectedNodeProperties.data
                            delegate: devicePropertyDelegate
                        }

                        Item {
                            width: parent.width
                            height: 3 + 1
                            visible: mdnBrowserCpp.editEnabled

                            Rectangle {
                                id: propertiesDivider
                                objectName: "propertiesDivider"

                                y: 3
                                width: parent.width - 16
                                height: 1
                                color: "#cccccccc"
                                activeFocusOnTab: false
                            }
                        }

                        Item {
                            width: parent.width
                            height: 6 + 22
                            visible: mdnBrowserCpp.editEnabled

                            Rectangle {
                                id: addNewPropertyButton
                                objectName: "addNewPropertyButton"

                                y: 6
                                width: 22
                                height: 22
                                radius: 2
                                color: addMouseArea.containsMouse ? "#dddddd" : "#eeeeee"
                                Accessible.role: Accessible.Button
                                Accessible.name: "Add property"

                                Text {
                                    anchors.centerIn: parent
                                    text: MaterialDesignIcons.plus
                                    font.family: MaterialDesignIcons.fontFamily
                                    font.pixelSize: 22
                                }

                                MouseArea {
                                    id: addMouseArea

                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: selectedNodeProperties.addEmptyProperty()
                                }
                            }
                        }

                        Item {
                            width: 1
                            height: 20
                        }
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 35

                    FloatingActionButtonMenu {
                        id: menu
                        objectName: "menu"

                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.rightMargin: 8
                        anchors.bottomMargin: 8
                        icon: MaterialDesignIcons.pen
                        toolTipText: "Device actions"
                        target: root.pageStack
                        menuItemsModel: menuItems
                        visible: root.visible && mdnBrowserCpp.editEnabled
                        onMenuItemClicked: root.onMenuItemClicked(menuItemName)
                    }
                }
            }
        }
    }

    ListModel {
        id: menuItems

        readonly property bool sendToDeviceEnabled: selectedNodeProperties.edited && selectedNodeProperties.consistent
        readonly property bool reflashEnabled: !selectedNodeProperties.edited

        function refreshEnabled() {
            if (count < 3)
                return
            setProperty(1, "menuItemEnabled", sendToDeviceEnabled)
            setProperty(2, "menuItemEnabled", reflashEnabled)
        }

        function appendItem(name, glyph) {
            append({
                menuItemName: name,
                menuItemIcon: glyph,
                menuItemEnabled: true,
                menuItemBackgroundColor: String(StyleConstants.fabMenuItemBackgroundColor),
                menuItemForegroundColor: String(StyleConstants.fabMenuItemForegroundColor)
            })
        }

        onSendToDeviceEnabledChanged: refreshEnabled()
        onReflashEnabledChanged: refreshEnabled()
        Component.onCompleted: {
            appendItem("Reload settings from device", MaterialDesignIcons.download)
            appendItem("Send settings to device", MaterialDesignIcons.upload)
            appendItem("Reflash firmware", MaterialDesignIcons.chip)
            refreshEnabled()
        }
    }

    // One row of the editor.
    Component {
        id: devicePropertyDelegate

        MdnPropertyRow {
            entry: modelData
            rowIndex: index
            editEnabled: mdnBrowserCpp.editEnabled
            nameColumnWidth: root.nameColumnWidth
            page: root
            onNameResized: Qt.callLater(root.refreshNameColumnWidth)
        }
    }

    // One node of the tree with its children, which this component makes too.
    Component {
        id: mdnTreeNodeDelegate

        MdnTreeRow {
            node: modelData
            browser: mdnBrowserCpp
            childDelegate: mdnTreeNodeDelegate
            treeWidth: root.treeWidth
        }
    }

    // The firmware update of the selected node. The tree is not polled while the dialog is open;
    // "flash" keeps the node's settings as its temporary dump, to be sent back after the update.
    Component {
        id: reflashFirmwareDialog

        FirmwareDialog {
            updater: updateClientCpp
            browser: mdnBrowserCpp
            onBegan: root.pollingSuspended = true
            onAboutToFlash: {
                root.saveTmpHostProperties(mdnBrowserCpp.selectedNodeUniqueId)
                // Selection changes during the update keep the dump instead of dropping it.
                selectedNodeProperties.edited = true
            }
            onEnded: root.pollingSuspended = false
        }
    }

    // A failure's text, selectable, in red.
    Component {
        id: errorMessageDialog

        CustomDialog {
            id: errorDialog
            objectName: "errorMessageDialog"

            readonly property string message: errorDialog.arguments && errorDialog.arguments.message !== undefined
                                              ? String(errorDialog.arguments.message) : ""

            signal positiveButtonClicked()

            dialogHeader: "Error"
            width: 400
            height: 300
            // In front of whatever dialog is open when the failure comes.
            Component.onCompleted: errorDialog.dialog.z = 1

            content: ScrollView {
                clip: true

                TextArea {
                    objectName: "errorText"
                    Accessible.name: errorDialog.message
                    text: errorDialog.message
                    color: "red"
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                    background: null
                }
            }

            buttons: RowLayout {
                Item {
                    Layout.fillWidth: true
                }

                Button {
                    objectName: "okButton"
                    text: "ok"
                    flat: true
                    onClicked: {
                        errorDialog.dialog.close()
                        errorDialog.positiveButtonClicked()
                    }
                }

                Item {
                    Layout.fillWidth: true
                }
            }
        }
    }
}
