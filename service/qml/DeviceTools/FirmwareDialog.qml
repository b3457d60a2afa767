import QtQuick 2.12
import QtQuick.Controls 2.13
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0
import StyleConstants 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "../Components/Dialogs"

// The versions the update server offers for the selected node; "flash" builds, downloads and
// writes the chosen one. The dialog opens at once and shows that it waits while the server
// answers (off the GUI thread); "back" and Escape stop the wait, except while the device is
// written. The page stops polling its tree between `began` and `ended`, and keeps the node's
// settings on `aboutToFlash` to send them back after the update.
CustomDialog {
    id: firmwareDialog
    objectName: "reflashFirmwareDialog"

    property UpdateClientCpp updater: null
    property MdnBrowserCpp browser: null

    readonly property int updateState: updater.state
    readonly property bool busy: updateState === UpdateClientCpp.DOWNLOADING
                                 || updateState === UpdateClientCpp.FLASHING
    readonly property bool listActive: !updater.busy
                                       && (updateState === UpdateClientCpp.DONE
                                           || updateState === UpdateClientCpp.READY_TO_DOWNLOAD)
    readonly property bool flashing: updateState === UpdateClientCpp.FLASHING
    // The version list is asked for and not in yet.
    readonly property bool listWaiting: updater.busy && !busy

    // The dialog is made: the server is asked, the tree is not polled from now on.
    signal began()
    // "flash" was pressed; the download begins once the handlers return.
    signal aboutToFlash()
    // The dialog closed and the tree was read again: it may be polled again.
    signal ended()

    function flash() {
        aboutToFlash()
        updater.beginDownloadFirmware()
    }

    dialogHeader: "Select firmware"
    width: 400
    height: 300
    closePolicy: Popup.NoAutoClose

    Component.onCompleted: {
        began()
        updater.refreshDeviceProperties()
        updater.refreshFirmwareList()
        browser.writeFiles()
    }

    // The list is in: its first version is chosen, none of an empty list.
    Connections {
        target: firmwareDialog.updater
        function onFirmwareListRefreshed() {
            firmwareDialog.updater.selectedFirmwareId = firmwareDialog.updater.firmwareCount > 0 ? 0 : -1
        }
    }

    // However the dialog closes (its "back" button, or Escape while the device is not
    // written), the tree is read again and polled from then on.
    Connections {
        target: firmwareDialog.dialog
        // A wait for the server ends as the dialog starts closing; its late answer is
        // dropped.
        function onAboutToHide() {
            firmwareDialog.updater.cancel()
        }
        function onClosed() {
            firmwareDialog.browser.refreshDevicesTree(true)
            firmwareDialog.browser.refreshSelectedNodeHandle()
            firmwareDialog.ended()
        }
    }

    Timer {
        id: updateProgressTimer

        interval: 300
        repeat: true
        running: firmwareDialog.busy
        onTriggered: firmwareDialog.updater.refreshProgress()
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
            model: firmwareDialog.updater.firmwareVersions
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

                readonly property bool installed: index === firmwareDialog.updater.installedFirmwareId

                function choose() {
                    if (firmwareDialog.listActive)
                        firmwareDialog.updater.selectedFirmwareId = index
                }

                width: firmwareList.width
                height: 18
                Accessible.role: Accessible.ListItem
                Accessible.name: "Firmware " + modelData + (installed ? ", installed" : "")
                Accessible.selectable: true
                Accessible.selected: index === firmwareDialog.updater.selectedFirmwareId
                Accessible.onPressAction: choose()
                Accessible.onToggleAction: choose()
                color: index === firmwareDialog.updater.selectedFirmwareId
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
            visible: !firmwareDialog.busy && firmwareDialog.updater.errorMessage === ""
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
                value: firmwareDialog.updater.progress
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
