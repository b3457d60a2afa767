import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12
import QtQuick.Layouts 1.12
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons
import "."

// A page's toolbar: main action (an icon glyph), title, custom content, action buttons and an
// overflow menu that appears only when there are menu entries.
ToolBar {
    id: toolbar

    property var menuItems
    readonly property int menuItemsCount: {
        if (!menuItems)
            return 0
        if (menuItems.count !== undefined)
            return menuItems.count
        if (menuItems.length !== undefined)
            return menuItems.length
        return 0
    }

    property alias mainActionButtonText: mainActionButton.text
    // Names the main action, whose face is an icon.
    property string mainActionToolTip: qsTr("Back")
    property alias label: titleLabel.text
    property alias menuComponent: menuCreator
    property alias menuButton: menuButton
    property alias actionButtonsComponent: actionButtonsLoader.sourceComponent
    property alias actionButtons: actionButtonsLoader.item
    property alias contentComponent: contentLoader.sourceComponent
    property alias content: contentLoader.item

    signal mainActionButtonClicked()
    signal menuItemClicked(string menuItem)

    implicitHeight: KUIMetricConstants.toolBarHeight
    Material.primary: KUIStyleConstants.basePrimaryColor

    RowLayout {
        width: toolbar.width
        height: toolbar.height
        spacing: 0

        ToolButton {
            id: mainActionButton

            visible: text !== ""
            Layout.preferredWidth: toolbar.height
            Layout.preferredHeight: toolbar.height
            Layout.leftMargin: 4
            font.family: MaterialDesignIcons.fontFamily
            font.pixelSize: 24
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: toolbar.mainActionToolTip
            Accessible.name: ToolTip.text
            onClicked: toolbar.mainActionButtonClicked()
        }

        Label {
            id: titleLabel

            Layout.alignment: Qt.AlignVCenter
            Layout.leftMargin: mainActionButton.visible ? 0 : 16
            font.pixelSize: KUIStyleConstants.toolBarLabelFontPixelSize
            color: KUIStyleConstants.darkTextColor
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }

        Loader {
            id: contentLoader

            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        Loader {
            id: actionButtonsLoader

            Layout.fillHeight: true
            Layout.rightMargin: 8
        }

        ToolButton {
            id: menuButton

            visible: toolbar.menuItemsCount > 0
            Layout.preferredWidth: toolbar.height
            Layout.preferredHeight: toolbar.height
            Layout.alignment: Qt.AlignRight
            Layout.leftMargin: -8
            text: MaterialDesignIcons.dots_vertical
            font.family: MaterialDesignIcons.fontFamily
            font.pixelSize: 24
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: qsTr("More")
            Accessible.name: ToolTip.text
            onClicked: {
                if (menuCreator.menu.opened)
                    return
                menuCreator.forceActiveFocus()
                menuCreator.menu.open()
            }

            MenuCreator {
                id: menuCreator

                anchors.fill: parent
                menuItems: toolbar.menuItems
                // The menu unfolds from the button's right edge.
                menu.x: width - menu.width
                menu.y: 0
                onMenuItemTriggered: toolbar.menuItemClicked(menuItemName)
            }
        }
    }
}
