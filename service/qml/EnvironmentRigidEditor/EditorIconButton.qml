import QtQuick 2.12
import QtQuick.Controls 2.12
import "qrc:/OndrixUI/Components"
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// A small icon action of the editor's right menu: `text` is the icon, the tooltip says what it does.
SquareToolbarButton {
    font.family: MaterialDesignIcons.fontFamily
    font.pixelSize: 20
    ToolTip.visible: hovered
}
