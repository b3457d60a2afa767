import QtQuick 2.12
import OndrixService 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// One node of the device tree with its children below it; the first one is the tree's root.
// The children are made by `childDelegate`, the component that makes this row: a file cannot
// name its own type inside itself.
Column {
    id: recursiveColumn

    // The node (level, name, content, handle, uniqueNodeId) and the browser that selects nodes.
    property var node: null
    property MdnBrowserCpp browser: null
    property Component childDelegate: null
    property real treeWidth: 0

    property int nodeLevel: node ? node.level : 0
    property string nodeName: node ? node.name : ""
    property var nodeContent: node ? node.content : []
    property int nodeHandle: node ? node.handle : 0
    property string uniqueNodeId: node ? node.uniqueNodeId : ""
    property bool expanded: true
    // The line and the repeater are always there; more children are child nodes.
    readonly property bool hasChildren: children.length > 2

    objectName: "treeNode:" + uniqueNodeId
    width: treeWidth - 10
    clip: true
    spacing: 0

    Row {
        id: nodeLine

        // Wide enough for the root's expander too.
        Item {
            width: Math.max(recursiveColumn.nodeLevel * 18 + 10, 18)
            height: 24
        }

        Rectangle {
            id: nodeBar
            objectName: "nodeBar"

            readonly property bool selected: recursiveColumn.browser !== null
                                             && recursiveColumn.uniqueNodeId === recursiveColumn.browser.selectedNodeUniqueId

            width: recursiveColumn.width - x
            height: 24
            color: selected ? "#22000000" : (barMouseArea.containsMouse ? "#110000FF" : "#00000000")
            Accessible.role: Accessible.ListItem
            Accessible.name: recursiveColumn.nodeName

            MouseArea {
                id: barMouseArea

                anchors.fill: parent
                hoverEnabled: true
                onClicked: recursiveColumn.browser.selectedNodeUniqueId = recursiveColumn.uniqueNodeId
            }

            // The expander sits in the indent, left of the bar; a childless node below the
            // root has none.
            Item {
                id: expanderBox

                x: -width
                width: recursiveColumn.hasChildren || recursiveColumn.nodeLevel === 0 ? 18 : 0
                height: parent.height

                Text {
                    anchors.centerIn: parent
                    visible: recursiveColumn.hasChildren
                    text: recursiveColumn.expanded ? MaterialDesignIcons.chevron_down : MaterialDesignIcons.chevron_right
                    color: expanderMouseArea.containsMouse ? "blue" : "black"
                    font.family: MaterialDesignIcons.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                }

                MouseArea {
                    id: expanderMouseArea

                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: {
                        recursiveColumn.expanded = !recursiveColumn.expanded
                        for (var i = 1; i < recursiveColumn.children.length; ++i)
                            recursiveColumn.children[i].visible = recursiveColumn.expanded
                    }
                }
            }

            Text {
                x: 3
                anchors.verticalCenter: parent.verticalCenter
                text: recursiveColumn.nodeName
                font.pixelSize: 16
            }
        }
    }

    Repeater {
        model: recursiveColumn.nodeContent
        delegate: recursiveColumn.childDelegate
    }
}
