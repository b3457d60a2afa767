import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Controls.Material 2.12 as ControlsMaterial
import "qrc:/OndrixUI/Components"
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// A tool of the editor's tool strip: an icon (`text`) that stays down while its tool is chosen.
SquareToolbarButton {
    id: root

    width: 48
    height: 48
    checkable: true
    ControlsMaterial.Material.foreground: "white"
    font.family: MaterialDesignIcons.fontFamily
    font.pixelSize: 24
    ToolTip.visible: hovered

    Rectangle {
        anchors.fill: parent
        z: -1
        radius: 3
        color: "#757575"
        visible: root.checked
    }
}
