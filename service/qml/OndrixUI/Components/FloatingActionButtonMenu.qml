import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import OndrixService 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "."

// A round action button that unfolds a column of actions over a dimmed target.
// The column itself only holds the button's place in the page's layout: the button, its
// entries and the backdrop live on a layer that is a child of target, one level above the
// target's own children, so that the backdrop covers the whole target and the entries stay above it.
Column {
    id: root

    // Entries: menuItemName, menuItemIcon, menuItemEnabled, menuItemBackgroundColor,
    // menuItemForegroundColor.
    property var menuItemsModel
    // The item the backdrop covers; the menu's own parent when not set.
    property Item target: null
    readonly property bool isOpened: mainButton.isToggled
    property alias icon: mainButton.text
    property alias mainButton: mainButton
    property alias entries: entries
    property alias backdrop: backdrop
    // Names the main button, whose face is an icon.
    property string toolTipText: qsTr("Add")

    signal menuItemClicked(string menuItemName)

    function close() {
        mainButton.isToggled = false
    }

    Item {
        id: placeholder

        width: mainButton.width
        height: mainButton.height
    }

    FocusScope {
        id: layer

        readonly property Item host: root.target ? root.target : root.parent
        // Where the placeholder appears on the layer; re-read whenever something it depends on moves.
        readonly property point anchorPoint: {
            root.x; root.y; root.width; root.height; width; height; visible
            return layer.parent ? placeholder.mapToItem(layer, 0, 0) : Qt.point(0, 0)
        }

        parent: host
        anchors.fill: parent
        z: host ? host.z + 1 : 1
        visible: root.visible

        Keys.onEscapePressed: {
            if (root.isOpened) {
                event.accepted = true
                root.close()
            }
        }
        Keys.onBackPressed: {
            if (root.isOpened) {
                event.accepted = true
                root.close()
            }
        }

        Rectangle {
            id: backdrop

            anchors.fill: parent
            visible: root.isOpened
            color: Qt.rgba(0, 0, 0, 0)

            ColorAnimation {
                id: backdropAnimation

                target: backdrop
                property: "color"
                duration: 100
            }

            // Takes every press while the menu is open, so nothing beneath reacts.
            MouseArea {
                anchors.fill: parent
                enabled: root.isOpened
                hoverEnabled: root.isOpened
                onWheel: wheel.accepted = true
            }
        }

        Column {
            id: entries

            x: layer.anchorPoint.x + mainButton.width / 2 - width / 2
            y: layer.anchorPoint.y - height
            spacing: 4
            scale: 0
            transformOrigin: Item.Bottom
            visible: scale > 0

            NumberAnimation {
                id: entriesAnimation

                target: entries
                property: "scale"
                duration: 100
            }

            Repeater {
                model: root.menuItemsModel

                delegate: Item {
                    id: entry

                    readonly property var source: model.modelData !== undefined && model.modelData !== null ? model.modelData : model
                    readonly property bool entryEnabled: source.menuItemEnabled === true && entries.scale !== 0

                    width: 56
                    height: 56

                    RoundButton {
                        id: entryButton

                        anchors.centerIn: parent
                        width: 48
                        height: 48
                        enabled: entry.entryEnabled
                        text: entry.source.menuItemIcon !== undefined ? entry.source.menuItemIcon : ""
                        font.family: MaterialDesignIcons.fontFamily
                        font.pixelSize: 18
                        // The label beside the icon names the entry.
                        Accessible.name: entryLabel.text
                        Material.background: entry.source.menuItemBackgroundColor !== undefined
                                             ? entry.source.menuItemBackgroundColor : KUIStyleConstants.fabMenuItemBackgroundColor
                        Material.foreground: entry.source.menuItemForegroundColor !== undefined
                                             ? entry.source.menuItemForegroundColor : KUIStyleConstants.fabMenuItemForegroundColor
                        onClicked: root.entryClicked(entry.source.menuItemName)
                    }

                    Button {
                        id: entryLabel

                        anchors.right: entryButton.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: entryButton.verticalCenter
                        enabled: entry.entryEnabled
                        text: entry.source.menuItemName !== undefined ? entry.source.menuItemName : ""
                        font.family: "Helvetica"
                        font.pixelSize: 14
                        font.capitalization: Font.MixedCase
                        // The round button beside it is the entry's one control for assistive
                        // tools, named by this label: listed twice, every action was read twice.
                        // Set once the button is complete: a control makes itself accessible
                        // again when it completes.
                        Component.onCompleted: Accessible.ignored = true
                        Material.background: "white"
                        Material.foreground: Material.Grey
                        Material.elevation: 6
                        onClicked: root.entryClicked(entry.source.menuItemName)
                    }
                }
            }
        }

        RoundButton {
            id: mainButton

            property bool isToggled: false

            x: layer.anchorPoint.x
            y: layer.anchorPoint.y
            width: 64
            height: 64
            padding: 0
            // Only the circle takes presses: a card's menu button may lie under a corner.
            RoundMask {
                target: mainButton
                shape: mainButton.background
            }
            Material.background: Material.Blue
            Material.foreground: "white"
            text: MaterialDesignIcons.plus
            hoverEnabled: true
            ToolTip.visible: hovered && !isToggled
            ToolTip.delay: 600
            ToolTip.text: root.toolTipText
            Accessible.name: ToolTip.text

            contentItem: Text {
                id: glyph

                text: mainButton.text
                font.family: MaterialDesignIcons.fontFamily
                font.pixelSize: 24
                color: mainButton.Material.foreground
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            RotationAnimation {
                id: glyphAnimation

                target: glyph
                duration: 100
                direction: RotationAnimation.Numerical
            }

            onClicked: isToggled = !isToggled

            onIsToggledChanged: {
                glyphAnimation.stop()
                glyphAnimation.from = isToggled ? 0 : 45
                glyphAnimation.to = isToggled ? 45 : 0
                glyphAnimation.start()
                entriesAnimation.stop()
                entriesAnimation.from = isToggled ? 0 : 1
                entriesAnimation.to = isToggled ? 1 : 0
                entriesAnimation.start()
                backdropAnimation.stop()
                backdropAnimation.from = isToggled ? Qt.rgba(0, 0, 0, 0) : Qt.rgba(0, 0, 0, 0.5)
                backdropAnimation.to = isToggled ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(0, 0, 0, 0)
                backdropAnimation.start()
                if (isToggled) {
                    layer.forceActiveFocus()
                } else {
                    layer.focus = false
                    if (root.parent)
                        root.parent.forceActiveFocus()
                }
            }
        }
    }

    function entryClicked(name) {
        root.menuItemClicked(name)
        root.close()
    }
}
