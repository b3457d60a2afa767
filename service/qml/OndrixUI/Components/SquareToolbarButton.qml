import QtQuick 2.12
import QtQuick.Controls 2.12
import "."

// A toolbar button whose square background fades in while the pointer is over it. Its text is
// mostly an icon: the tooltip's text names it for assistive technologies.
Button {
    id: control

    property real opacityK: 0

    hoverEnabled: true
    Accessible.name: ToolTip.text !== "" ? ToolTip.text : text

    background: Rectangle {
        radius: 3
        color: KUIStyleConstants.hoveredColor
        opacity: control.opacityK
    }

    NumberAnimation {
        id: hoverAnimation

        target: control
        property: "opacityK"
        duration: 100
    }

    onHoveredChanged: {
        hoverAnimation.stop()
        hoverAnimation.from = hovered ? 0 : 1
        hoverAnimation.to = hovered ? 1 : 0
        hoverAnimation.start()
    }
}
