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

    // One row of the editor: state mark, name, value and the remove mark.
    Component {
        id: devicePropertyDelegate

        Item {
            id: row
            objectName: "propertyRow"

            readonly property var entry: modelData
            readonly property int entryState: entry ? entry.state : MdnEditableProperty.NON_EXISTENT
            readonly property bool editEnabled: mdnBrowserCpp.editEnabled

            width: parent ? parent.width : 0
            height: 24

            Rectangle {
                anchors.fill: parent
                anchors.rightMargin: 15
                color: index % 2 === 0 ? "#10000000" : "#00000000"
            }

            Row {
                anchors.fill: parent
                anchors.rightMargin: 15

                Item {
                    id: stateMark
                    objectName: "stateMark"

                    readonly property var look: ({
                        0: { glyph: MaterialDesignIcons.equal, color: "gray" },
                        1: { glyph: MaterialDesignIcons.pen, color: "orange" },
                        2: { glyph: MaterialDesignIcons.minus, color: "red" },
                        3: { glyph: MaterialDesignIcons.plus, color: "green" },
                        4: { glyph: "", color: "#00000000" }
                    })[row.entryState]

                    width: row.height
                    height: row.height

                    Text {
                        anchors.centerIn: parent
                        text: stateMark.look.glyph
                        color: stateMark.look.color
                        font.family: MaterialDesignIcons.fontFamily
                        font.pixelSize: stateMark.width - (row.entryState === MdnEditableProperty.MODIFIED ? 6 : 2)
                        font.bold: row.entryState !== MdnEditableProperty.MODIFIED
                    }
                }

                TextInput {
                    id: nameText
                    objectName: "nameText"

                    // An untouched field changes nothing.
                    function apply() {
                        if (row.entry && row.entry.state === MdnEditableProperty.ADDED && row.entry.name !== text)
                            row.entry.name = text
                    }

                    width: root.nameColumnWidth
                    height: row.height
                    verticalAlignment: TextInput.AlignVCenter
                    font.pixelSize: 16
                    selectByMouse: true
                    clip: true
                    text: row.entry ? row.entry.name : ""
                    readOnly: row.entryState !== MdnEditableProperty.ADDED
                    color: row.entry && !row.entry.nameAcceptable ? "#FF0000" : (row.editEnabled ? "#000000" : "#AAAAAA")
                    Accessible.name: "property name"

                    onEditingFinished: apply()
                    onContentWidthChanged: Qt.callLater(root.refreshNameColumnWidth)

                    Connections {
                        target: root
                        function onMenuOpenedChanged() {
                            nameText.apply()
                        }
                        function onApplyingFields() {
                            nameText.apply()
                        }
                        function onRefreshingNameColumnWidth(acc) {
                            if (nameText.contentWidth > acc.value)
                                acc.value = nameText.contentWidth
                        }
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        color: nameText.activeFocus && !nameText.readOnly ? "#FF0000" : "#00000000"
                    }
                }

                Rectangle {
                    width: 1
                    height: row.height
                    color: "#aadddddd"
                }

                TextInput {
                    id: valueText
                    objectName: "valueText"

                    // An untouched field changes nothing: a value shown up to its first zero byte
                    // would otherwise be cut there.
                    function apply() {
                        if (row.entry && row.entry.state !== MdnEditableProperty.NON_EXISTENT
                                && row.entry.state !== MdnEditableProperty.REMOVED && row.entry.value !== text)
                            row.entry.value = text
                    }

                    width: 20000
                    height: row.height
                    verticalAlignment: TextInput.AlignVCenter
                    font.pixelSize: 16
                    selectByMouse: true
                    text: row.entry ? (row.entry.binary ? "<binary>" : row.entry.value) : ""
                    readOnly: !(row.entry && row.entry.editable)
                    enabled: row.editEnabled && row.entry && !row.entry.binary
                             && row.entryState !== MdnEditableProperty.REMOVED
                    color: enabled && !readOnly ? "#000000" : "#AAAAAA"
                    Accessible.name: "property value"

                    onEditingFinished: apply()

                    Connections {
                        target: root
                        function onMenuOpenedChanged() {
                            valueText.apply()
                        }
                        function onApplyingFields() {
                            valueText.apply()
                        }
                    }

                    // Under the row's visible part only: the field itself runs on far past it.
                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: Math.max(0, Math.min(parent.width, row.width - 15 - parent.x))
                        height: 2
                        color: valueText.activeFocus && !valueText.readOnly ? "#FF0000" : "#00000000"
                    }
                }
            }

            Text {
                id: removePropertyIcon
                objectName: "removePropertyIcon"

                anchors.right: parent.right
                anchors.rightMargin: 15 + 3
                anchors.verticalCenter: parent.verticalCenter
                visible: row.editEnabled && row.entry && row.entry.editable
                text: MaterialDesignIcons.close_box
                font.family: MaterialDesignIcons.fontFamily
                font.pixelSize: 18
                color: row.entryState === MdnEditableProperty.REMOVED ? "#FF0000" : "#000000"
                Accessible.role: Accessible.Button
                Accessible.name: row.entryState === MdnEditableProperty.REMOVED ? "Keep property" : "Remove property"

                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        if (!row.entry)
                            return
                        if (row.entry.state === MdnEditableProperty.REMOVED)
                            row.entry.syncDeviceToHost(true)
                        else
                            row.entry.remove()
                    }
                }
            }
        }
    }

    // One node of the tree with its children below it; the first one is the tree's root.
    Component {
        id: mdnTreeNodeDelegate

        Column {
            id: recursiveColumn

            property int nodeLevel: modelData ? modelData.level : 0
            property string nodeName: modelData ? modelData.name : ""
            property var nodeContent: modelData ? modelData.content : []
            property int nodeHandle: modelData ? modelData.handle : 0
            property string uniqueNodeId: modelData ? modelData.uniqueNodeId : ""
            property bool expanded: true
            // The line and the repeater are always there; more children are child nodes.
            readonly property bool hasChildren: children.length > 2

            objectName: "treeNode:" + uniqueNodeId
            width: root.treeWidth - 10
            clip: true
            spacing: 0

            Row {
                id: nodeLine

                // Wide enough for the root's expander too.
                Item {
                    width: Math.max(recursiveColumn.nodeLevel * 18 + 10, 18)
                    height: 24
                }

                Rectangle {
                    id: nodeBar
                    objectName: "nodeBar"

                    readonly property bool selected: recursiveColumn.uniqueNodeId === mdnBrowserCpp.selectedNodeUniqueId

                    width: recursiveColumn.width - x
                    height: 24
                    color: selected ? "#22000000" : (barMouseArea.containsMouse ? "#110000FF" : "#00000000")
                    Accessible.role: Accessible.ListItem
                    Accessible.name: recursiveColumn.nodeName

                    MouseArea {
                        id: barMouseArea

                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: mdnBrowserCpp.selectedNodeUniqueId = recursiveColumn.uniqueNodeId
                    }

                    // The expander sits in the indent, left of the bar; a childless node below the
                    // root has none.
                    Item {
                        id: expanderBox

                        x: -width
                        width: recursiveColumn.hasChildren || recursiveColumn.nodeLevel === 0 ? 18 : 0
                        height: parent.height

                        Text {
                            anchors.centerIn: parent
                            visible: recursiveColumn.hasChildren
                            text: recursiveColumn.expanded ? MaterialDesignIcons.chevron_down : MaterialDesignIcons.chevron_right
                            color: expanderMouseArea.containsMouse ? "blue" : "black"
                            font.family: MaterialDesignIcons.fontFamily
                            font.pixelSize: 20
                            font.bold: true
                        }

                        MouseArea {
                            id: expanderMouseArea

                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: {
                                recursiveColumn.expanded = !recursiveColumn.expanded
                                for (var i = 1; i < recursiveColumn.children.length; ++i)
                                    recursiveColumn.children[i].visible = recursiveColumn.expanded
                            }
                        }
                    }

                    Text {
                        x: 3
                        anchors.verticalCenter: parent.verticalCenter
                        text: recursiveColumn.nodeName
                        font.pixelSize: 16
                    }
                }
            }

            Repeater {
                model: recursiveColumn.nodeContent
                delegate: mdnTreeNodeDelegate
            }
        }
    }

    // The versions the update server offers for the selected node; "flash" builds, downloads and
    // writes the chosen one. The tree is not polled while the dialog is open. The dialog opens at
    // once and shows that it waits while the server answers (off the GUI thread); "back" and
    // Escape stop the wait, except while the device is written.
    Component {
        id: reflashFirmwareDialog

        CustomDialog {
            id: firmwareDialog
            objectName: "reflashFirmwareDialog"

            readonly property int updateState: updateClientCpp.state
            readonly property bool busy: updateState === UpdateClientCpp.DOWNLOADING
                                         || updateState === UpdateClientCpp.FLASHING
            readonly property bool listActive: !updateClientCpp.busy
                                               && (updateState === UpdateClientCpp.DONE
                                                   || updateState === UpdateClientCpp.READY_TO_DOWNLOAD)
            readonly property bool flashing: updateState === UpdateClientCpp.FLASHING
            // The version list is asked for and not in yet.
            readonly property bool listWaiting: updateClientCpp.busy && !busy

            function flash() {
                root.saveTmpHostProperties(mdnBrowserCpp.selectedNodeUniqueId)
                // Selection changes during the update keep the dump instead of dropping it.
                selectedNodeProperties.edited = true
                updateClientCpp.beginDownloadFirmware()
            }

            dialogHeader: "Select firmware"
            width: 400
            height: 300
            closePolicy: Popup.NoAutoClose

            Component.onCompleted: {
                root.pollingSuspended = true
                updateClientCpp.refreshDeviceProperties()
                updateClientCpp.refreshFirmwareList()
                mdnBrowserCpp.writeFiles()
            }

            // The list is in: its first version is chosen, none of an empty list.
            Connections {
                target: updateClientCpp
                function onFirmwareListRefreshed() {
                    updateClientCpp.selectedFirmwareId = updateClientCpp.firmwareCount > 0 ? 0 : -1
                }
            }

            // However the dialog closes (its "back" button, or Escape while the device is not
            // written), the tree is read again and polled from then on.
            Connections {
                target: firmwareDialog.dialog
                // A wait for the server ends as the dialog starts closing; its late answer is
                // dropped.
                function onAboutToHide() {
                    updateClientCpp.cancel()
                }
                function onClosed() {
                    mdnBrowserCpp.refreshDevicesTree(true)
                    mdnBrowserCpp.refreshSelectedNodeHandle()
                    root.pollingSuspended = false
                }
            }

            Timer {
                id: updateProgressTimer

                interval: 300
                repeat: true
                running: firmwareDialog.busy
                onTriggered: updateClientCpp.refreshProgress()
            }

            content: Rectangle {
                color: "transparent"
                implicitHeight: 100
                focus: true
                // Nothing closes the dialog while the device is written.
                Keys.onEscapePressed: event.accepted = firmwareDialog.flashing

                BusyIndicator {
                    objectName: "listBusy"
                    anchors.centerIn: parent
                    running: firmwareDialog.listWaiting
                    visible: running
                    Accessible.name: "Asking the update server for the versions"
                }

                ListView {
                    id: firmwareList
                    objectName: "firmwareList"

                    anchors.fill: parent
                    clip: true
                    enabled: firmwareDialog.listActive
                    model: updateClientCpp.firmwareVersions
                    Accessible.role: Accessible.List
                    Accessible.name: "Firmware versions"
                    ScrollBar.vertical: ScrollBar {}
                    footer: Item {
                        width: 1
                        height: 20
                    }

                    delegate: Rectangle {
                        id: firmwareRow
                        objectName: "firmwareRow"

                        readonly property bool installed: index === updateClientCpp.installedFirmwareId

                        function choose() {
                            if (firmwareDialog.listActive)
                                updateClientCpp.selectedFirmwareId = index
                        }

                        width: firmwareList.width
                        height: 18
                        Accessible.role: Accessible.ListItem
                        Accessible.name: "Firmware " + modelData + (installed ? ", installed" : "")
                        Accessible.selectable: true
                        Accessible.selected: index === updateClientCpp.selectedFirmwareId
                        Accessible.onPressAction: choose()
                        Accessible.onToggleAction: choose()
                        color: index === updateClientCpp.selectedFirmwareId
                               ? (firmwareDialog.listActive ? "#5500ccff" : "#55cccccc") : "#00000000"

                        Row {
                            anchors.fill: parent
                            spacing: 4

                            Text {
                                objectName: "installedMark"
                                anchors.verticalCenter: parent.verticalCenter
                                text: MaterialDesignIcons.arrow_right_thick
                                font.family: MaterialDesignIcons.fontFamily
                                font.pixelSize: 16
                                color: firmwareRow.installed ? "#ff0000" : "#00000000"
                            }

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData
                            }
                        }

                        MouseArea {
                            anchors.fill: parent
                            onClicked: firmwareRow.choose()
                        }
                    }
                }
            }

            buttons: RowLayout {
                spacing: 0

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    visible: !firmwareDialog.busy && updateClientCpp.errorMessage === ""
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    visible: firmwareDialog.busy

                    Label {
                        objectName: "progressLabel"
                        text: firmwareDialog.updateState === UpdateClientCpp.FLASHING ? "Flashing..." : "Downloading firmware..."
                    }

                    ProgressBar {
                        objectName: "progressBar"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 20
                        from: 0
                        to: 1
                        value: updateClientCpp.progress
                    }
                }

                Button {
                    objectName: "flashButton"
                    text: "flash"
                    flat: true
                    visible: firmwareDialog.updateState === UpdateClientCpp.READY_TO_DOWNLOAD
                    Material.foreground: StyleConstants.baseForegroundColor
                    onClicked: firmwareDialog.flash()
                }

                Button {
                    objectName: "backButton"
                    text: "back"
                    flat: true
                    enabled: !firmwareDialog.flashing
                    Material.foreground: StyleConstants.baseForegroundColor
                    onClicked: firmwareDialog.dialog.close()
                }
            }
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
