import QtQuick 2.12
import QtQuick.Controls.Material 2.12
import "qrc:/OndrixUI/Components"

// A dialog body that scrolls when its content is taller than the room it gets; the accent
// dividers above and below show that there is more to scroll.
Item {
    id: root

    default property alias content: contentFlickable.flickableData
    property alias contentFlickable: contentFlickable

    width: 400
    height: 400

    Rectangle {
        id: topDivider

        anchors.top: parent.top
        width: parent.width
        height: 2
        color: contentFlickable.isFlickable ? KUIStyleConstants.baseAccentColor : "#00000000"
    }

    Flickable {
        id: contentFlickable

        readonly property bool isFlickable: contentHeight > height

        anchors.top: topDivider.bottom
        anchors.bottom: bottomDivider.top
        width: parent.width
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragOverBounds
        contentWidth: width
        // The bottom edge of the lowest child (childrenRect would loop through contentItem's size).
        contentHeight: {
            var bottom = 0
            var items = contentItem.children
            for (var i = 0; i < items.length; ++i)
                bottom = Math.max(bottom, items[i].y + items[i].height)
            return bottom
        }
        interactive: isFlickable
    }

    Rectangle {
        id: bottomDivider

        anchors.bottom: parent.bottom
        width: parent.width
        height: 2
        color: contentFlickable.isFlickable ? KUIStyleConstants.baseAccentColor : "#00000000"
    }
}
