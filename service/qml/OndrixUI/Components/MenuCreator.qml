import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import "."

// A pop-up menu built from a model. Each entry has text and, optionally, enabled (true when
// absent), checkable and checked (false when absent); plain strings are entries with text only.
FocusScope {
    id: root

    property var menuItems
    property alias menu: menu

    signal menuItemTriggered(string menuItemName)

    function entryOf(modelEntry) {
        if (modelEntry === undefined || modelEntry === null)
            return {}
        if (typeof modelEntry === "string")
            return { text: modelEntry }
        return modelEntry
    }

    Menu {
        id: menu

        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        padding: 0
        topPadding: 0
        bottomPadding: 0
        leftPadding: 0
        rightPadding: 0
    }

    Instantiator {
        model: root.menuItems

        delegate: MenuItem {
            id: entry

            readonly property var source: root.entryOf(model.modelData !== undefined ? model.modelData : model)
            readonly property string entryText: source.text !== undefined && source.text !== null ? source.text : ""
            readonly property bool entryCheckable: source.checkable === true
            // Set on the first trigger of an opening; a fast double click must not act twice.
            property bool fired: false

            height: 48
            padding: 0
            // Not drawn (the content below draws the entry); it names the entry for assistive
            // technologies.
            text: entryText
            enabled: source.enabled === undefined || source.enabled === null || source.enabled === true

            contentItem: Item {
                implicitHeight: 48

                Label {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.right: checkBox.visible ? checkBox.left : parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.entryText
                    font.pixelSize: 16
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    enabled: entry.enabled
                }

                CheckBox {
                    id: checkBox

                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entry.entryCheckable
                    checked: entry.source.checked === true
                    focusPolicy: Qt.NoFocus
                    Material.accent: KUIStyleConstants.baseAccentColor
                }

                // A click on the box counts as a click on the entry, which toggles the box once.
                MouseArea {
                    anchors.fill: checkBox
                    enabled: checkBox.visible && entry.enabled
                    onClicked: entry.triggered()
                }
            }

            onVisibleChanged: {
                if (!visible)
                    fired = false
            }

            onTriggered: {
                if (fired)
                    return
                fired = true
                if (entryCheckable)
                    checkBox.toggle()
                menu.close()
                root.menuItemTriggered(entryText)
            }
        }

        onObjectAdded: menu.insertItem(index, object)
        onObjectRemoved: menu.removeItem(object)
    }
}
