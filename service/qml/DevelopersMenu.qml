import QtQuick 2.9
import QtQuick.Layouts 1.3
import QtQuick.Controls 2.3
import QtQuick.Controls.Material 2.3
import OndrixService 1.0
import OndrixQt3DEngine 1.0
import StyleConstants 1.0
import QtGraphicalEffects 1.0
import "qrc:/OndrixUI/Components"
import "Components"
import "Components/Dialogs"

// The hidden developers tab: which of the stored update servers the firmware update talks to.
// The model writes the choice as the store's default update server; the firmware update reads it
// at its next request.
Item {
    id: root

    property var contentWidth: width > 1 ? Math.min(0.8 * width, 500) : 500
    property alias storage: cpp.storage
    readonly property alias model: cpp
    // What every tab page is given; this page has no dialogs of its own.
    property Item pageStack: null
    property var calculateDialogWidth: null
    property var calculateDialogHeight: null

    DevelopersMenuCpp {
        id: cpp

        // The two sides move each other only when they differ, so neither echoes the other.
        onSelectedUpdateServerIdChanged: {
            OndrixLog.debug("devicetools", "onSelectedUpdateServerIdChanged: " + selectedUpdateServerId)
            if (selectUpdateServerCombobox.currentIndex !== selectedUpdateServerId)
                selectUpdateServerCombobox.currentIndex = selectedUpdateServerId
        }

        Component.onCompleted: {
        }
    }

    Item {
        width: root.contentWidth
        height: parent.height
        anchors.horizontalCenter: parent.horizontalCenter

        ColumnLayout {
            Item {
                Layout.preferredHeight: 30
            }

            Label {
                Layout.alignment: Qt.AlignLeft
                text: "Device update"
                font.pixelSize: 16
            }

            // The setting's card with its shadow over it; the shadow draws the card again.
            Item {
                Layout.preferredWidth: updateServerSelectionBackground.width
                Layout.preferredHeight: updateServerSelectionBackground.height

                Rectangle {
                    id: updateServerSelectionBackground

                    color: "#ffffffff"
                    radius: 2
                    width: root.contentWidth
                    // The row's own height: its bounding box would move with its centring.
                    height: settingRow.implicitHeight + 10

                    RowLayout {
                        id: settingRow

                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter

                        Item {
                            width: 15
                            Layout.preferredWidth: 15
                        }

                        Label {
                            text: "update server: "
                            font.pixelSize: 16
                        }

                        Item {
                            Layout.fillWidth: true
                        }

                        ComboBox {
                            id: selectUpdateServerCombobox
                            objectName: "selectUpdateServerCombobox"

                            model: cpp.updateServersList
                            Accessible.name: "update server"

                            // Only the user's choice is stored: the box also moves by itself when
                            // its list is replaced, which must not overwrite the stored choice.
                            onActivated: {
                                OndrixLog.debug("devicetools", "onCurrentIndexChanged: " + currentIndex)
                                if (currentIndex !== cpp.selectedUpdateServerId)
                                    cpp.selectedUpdateServerId = currentIndex
                            }
                        }

                        Item {
                            width: 15
                            Layout.preferredWidth: 15
                        }
                    }
                }

                DropShadow {
                    anchors.fill: updateServerSelectionBackground
                    radius: 3
                    samples: 8
                    color: "#80000000"
                    source: updateServerSelectionBackground
                }
            }
        }
    }
}
