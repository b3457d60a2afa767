import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import QtQuick.Window 2.12
import "qrc:/OndrixUI/Components"

// The frame of every dialog: an optional header, the content and a row of buttons. Return asks
// the buttons to act (enterPressed on the buttons loader); Escape closes the dialog.
Item {
    id: root

    property string dialogHeader: ""
    // Whatever the opener handed to DialogLoader.load. Inside a binding or function the bare name
    // is the function's own arguments object: read it through the dialog's id.
    property var arguments: null

    property alias dialog: dialog
    property alias dialogContentLoader: dialogContentLoader
    property alias dialogContentItem: dialogContentLoader.item
    property alias dialogButtonsItem: buttonsLoader.item
    property alias content: dialogContentLoader.sourceComponent
    property alias buttons: buttonsLoader.sourceComponent
    property alias closePolicy: dialog.closePolicy
    property alias dialogHeaderItem: headerLabel
    property alias buttonsLoader: buttonsLoader

    width: 400
    height: 710
    x: (Window.width - width) / 2
    y: (Window.height - height) / 2

    FocusScope {
        anchors.fill: parent

        Dialog {
            id: dialog

            // Shown over the whole window, centred in it, wherever the loader sits.
            parent: Overlay.overlay
            x: parent ? (parent.width - width) / 2 : 0
            y: parent ? (parent.height - height) / 2 : 0
            width: root.width
            height: root.height
            modal: true
            dim: true
            focus: true
            padding: 0
            topPadding: 0
            bottomPadding: 0
            leftPadding: 0
            rightPadding: 0
            spacing: 0
            closePolicy: Popup.CloseOnPressOutside
            Material.elevation: 10

            contentItem: Item {
                // What a screen reader announces as the dialog opens: its header.
                Accessible.role: Accessible.Dialog
                Accessible.name: root.dialogHeader

                ColumnLayout {
                    id: column

                    anchors.fill: parent
                    anchors.leftMargin: KUIMetricConstants.leftRightDialogContentMargin
                    anchors.rightMargin: KUIMetricConstants.leftRightDialogContentMargin
                    spacing: 0
                    focus: true

                    Keys.onEscapePressed: {
                        event.accepted = true
                        dialog.close()
                    }
                    Keys.onReturnPressed: {
                        event.accepted = true
                        buttonsLoader.enterPressed()
                    }

                    Label {
                        id: headerLabel

                        visible: root.dialogHeader !== ""
                        Layout.fillWidth: true
                        Layout.topMargin: KUIMetricConstants.dialogHeaderBottomMargin
                        Layout.bottomMargin: KUIMetricConstants.dialogHeaderBottomMargin
                        text: qsTr(root.dialogHeader)
                        font.bold: true
                        font.pixelSize: KUIStyleConstants.dialogHeaderFontPixelSize
                        color: KUIStyleConstants.darkTextColor
                        wrapMode: Text.Wrap
                        verticalAlignment: Text.AlignTop
                    }

                    Loader {
                        id: dialogContentLoader

                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        focus: true
                    }

                    Loader {
                        id: buttonsLoader

                        signal enterPressed()

                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}
