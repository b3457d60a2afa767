import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtGraphicalEffects 1.0
import StyleConstants 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// The entity pages' grid of cards: one card per row of the page's storage model, spread evenly
// over the width. A card shows the page's picture of its entity (cardContentComponent, given
// cardName, cardData and cardShown, whether the card can be seen now) above its name and a menu button that opens the page's card menu
// (cardMenuComponent, given cardName and cardData, opened through its open()).
GridView {
    id: grid

    property Component cardMenuComponent
    property Component cardContentComponent
    property real itemWidth: 172
    property real itemHeight: 205
    // The card drawn with the default mark.
    property string defaultEntry: ""
    readonly property real itemMargin: marginFor(width)

    signal cardPressAndHold(string name, var data)

    // Half the room left beside the cards that fit, per card; 0 when no card fits (a narrow
    // grid would otherwise get an infinite margin, and one of width 0 no number at all).
    function marginFor(gridWidth) {
        if (!(itemWidth > 0) || !(gridWidth > 0))
            return 0
        var count = Math.floor(gridWidth / itemWidth)
        if (count < 1)
            return 0
        var margin = (gridWidth - count * itemWidth) / count / 2
        return isFinite(margin) ? margin : 0
    }

    cellWidth: itemWidth + 2 * itemMargin
    cellHeight: itemHeight + itemMargin
    cacheBuffer: 10 * Math.max(width, height)
    clip: true
    footer: Item {
        width: grid.width
        height: 72
    }

    add: Transition {
        NumberAnimation { properties: "opacity,scale"; from: 0; to: 1; duration: 200 }
    }
    remove: Transition {
        NumberAnimation { properties: "opacity,scale"; to: 0; duration: 200 }
    }
    displaced: Transition {
        NumberAnimation { properties: "x,y"; duration: 200 }
    }

    delegate: Item {
        id: cell

        readonly property string cardName: model.name !== undefined && model.name !== null ? model.name : ""
        readonly property var cardData: model.modelData
        readonly property bool isDefault: cardName !== "" && cardName === grid.defaultEntry
        // In the grid's visible part of a grid that shows: the grid keeps cards well beyond it.
        readonly property bool shown: grid.visible && y + height > grid.contentY && y < grid.contentY + grid.height

        width: grid.cellWidth
        height: grid.cellHeight

        Item {
            id: card
            objectName: "card"

            readonly property alias cardName: cell.cardName
            property alias menuLoader: menuLoader
            property alias contentLoader: contentLoader

            x: grid.itemMargin
            y: grid.itemMargin
            width: grid.itemWidth
            height: grid.itemHeight
            transformOrigin: Item.Center

            NumberAnimation on scale {
                from: 0
                to: 1
                duration: 150
            }

            DropShadow {
                anchors.fill: picture
                source: picture
                radius: 6
                samples: 17
                color: "#80000000"
            }

            Rectangle {
                id: picture

                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: footer.top
                color: StyleConstants.basePrimaryColor
            }

            // Beside the picture, not in it: the shadow draws a copy of its source.
            Item {
                anchors.fill: picture

                Loader {
                    id: contentLoader

                    anchors.fill: parent
                    sourceComponent: grid.cardContentComponent
                    onLoaded: {
                        if ("cardName" in item)
                            item.cardName = Qt.binding(function() { return cell.cardName })
                        if ("cardData" in item)
                            item.cardData = Qt.binding(function() { return cell.cardData })
                        if ("cardShown" in item)
                            item.cardShown = Qt.binding(function() { return cell.shown })
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    // A plain click does nothing; holding makes the entry the default.
                    onPressAndHold: grid.cardPressAndHold(cell.cardName, cell.cardData)
                }

                Label {
                    objectName: "defaultMark"

                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.rightMargin: 5
                    text: MaterialDesignIcons.check_circle
                    font.family: MaterialDesignIcons.fontFamily
                    font.pixelSize: 35
                    color: StyleConstants.baseAccentColor
                    scale: cell.isDefault ? 1 : 0
                    visible: scale > 0

                    Behavior on scale {
                        NumberAnimation { duration: 150; easing.type: Easing.Linear }
                    }
                }
            }

            Item {
                id: footer

                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 40

                Label {
                    objectName: "cardNameLabel"

                    anchors.left: parent.left
                    anchors.leftMargin: 4
                    anchors.right: menuButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: cell.cardName
                    color: StyleConstants.lightTextColor
                    font.pixelSize: StyleConstants.baseFontPixelSize
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                }

                ToolButton {
                    id: menuButton
                    objectName: "cardMenuButton"

                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    text: MaterialDesignIcons.dots_vertical
                    font.family: MaterialDesignIcons.fontFamily
                    font.pixelSize: 20
                    enabled: grid.cardMenuComponent !== null
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: qsTr("Menu of \"%1\"").arg(cell.cardName)
                    Accessible.name: ToolTip.text
                    onClicked: {
                        menuLoader.active = true
                        if (!menuLoader.item)
                            return
                        menuLoader.item.cardName = cell.cardName
                        menuLoader.item.cardData = cell.cardData
                        menuLoader.item.open()
                    }

                    Loader {
                        id: menuLoader
                        objectName: "cardMenuLoader"

                        anchors.fill: parent
                        active: false
                        sourceComponent: grid.cardMenuComponent
                    }
                }
            }
        }
    }
}
