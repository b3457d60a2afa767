import QtQuick 2.12
import OndrixService 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// One row of the property editor: state mark, name, value and the remove mark. A name or value
// typed and not yet confirmed is taken into the entry as Return does when the page's menu opens
// or closes and when the page asks for it (applyingFields); the name takes part in the width of
// the page's name column (nameResized asks the page to measure it again).
Item {
    id: row
    objectName: "propertyRow"

    // The row's MdnEditableProperty, or null.
    property var entry: null
    // Where the row stands in the editor: every other row is shaded.
    property int rowIndex: 0
    property bool editEnabled: false
    property real nameColumnWidth: 100
    // The page, whose signals menuOpenedChanged, applyingFields and refreshingNameColumnWidth the
    // row answers.
    property Item page: null

    // The width of the name's text changed.
    signal nameResized()

    readonly property int entryState: entry ? entry.state : MdnEditableProperty.NON_EXISTENT

    width: parent ? parent.width : 0
    height: 24

    Rectangle {
        anchors.fill: parent
        anchors.rightMargin: 15
        color: row.rowIndex % 2 === 0 ? "#10000000" : "#00000000"
    }

    Row {
        anchors.fill: parent
        anchors.rightMargin: 15

        Item {
            id: stateMark
            objectName: "stateMark"

            readonly property var look: ({
                0: { glyph: MaterialDesignIcons.equal, color: "gray" },
                1: { glyph: MaterialDesignIcons.pen, color: "orange" },
                2: { glyph: MaterialDesignIcons.minus, color: "red" },
                3: { glyph: MaterialDesignIcons.plus, color: "green" },
                4: { glyph: "", color: "#00000000" }
            })[row.entryState]

            width: row.height
            height: row.height

            Text {
                anchors.centerIn: parent
                text: stateMark.look.glyph
                color: stateMark.look.color
                font.family: MaterialDesignIcons.fontFamily
                font.pixelSize: stateMark.width - (row.entryState === MdnEditableProperty.MODIFIED ? 6 : 2)
                font.bold: row.entryState !== MdnEditableProperty.MODIFIED
            }
        }

        TextInput {
            id: nameText
            objectName: "nameText"

            // An untouched field changes nothing.
            function apply() {
                if (row.entry && row.entry.state === MdnEditableProperty.ADDED && row.entry.name !== text)
                    row.entry.name = text
            }

            width: row.nameColumnWidth
            height: row.height
            verticalAlignment: TextInput.AlignVCenter
            font.pixelSize: 16
            selectByMouse: true
            clip: true
            text: row.entry ? row.entry.name : ""
            readOnly: row.entryState !== MdnEditableProperty.ADDED
            color: row.entry && !row.entry.nameAcceptable ? "#FF0000" : (row.editEnabled ? "#000000" : "#AAAAAA")
            Accessible.name: "property name"

            onEditingFinished: apply()
            onContentWidthChanged: row.nameResized()

            Connections {
                target: row.page
                function onMenuOpenedChanged() {
                    nameText.apply()
                }
                function onApplyingFields() {
                    nameText.apply()
                }
                function onRefreshingNameColumnWidth(acc) {
                    if (nameText.contentWidth > acc.value)
                        acc.value = nameText.contentWidth
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2
                color: nameText.activeFocus && !nameText.readOnly ? "#FF0000" : "#00000000"
            }
        }

        Rectangle {
            width: 1
            height: row.height
            color: "#aadddddd"
        }

        TextInput {
            id: valueText
            objectName: "valueText"

            // An untouched field changes nothing: a value shown up to its first zero byte
            // would otherwise be cut there.
            function apply() {
                if (row.entry && row.entry.state !== MdnEditableProperty.NON_EXISTENT
                        && row.entry.state !== MdnEditableProperty.REMOVED && row.entry.value !== text)
                    row.entry.value = text
            }

            width: 20000
            height: row.height
            verticalAlignment: TextInput.AlignVCenter
            font.pixelSize: 16
            selectByMouse: true
            text: row.entry ? (row.entry.binary ? "<binary>" : row.entry.value) : ""
            readOnly: !(row.entry && row.entry.editable)
            enabled: row.editEnabled && row.entry && !row.entry.binary
                     && row.entryState !== MdnEditableProperty.REMOVED
            color: enabled && !readOnly ? "#000000" : "#AAAAAA"
            Accessible.name: "property value"

            onEditingFinished: apply()

            Connections {
                target: row.page
                function onMenuOpenedChanged() {
                    valueText.apply()
                }
                function onApplyingFields() {
                    valueText.apply()
                }
            }

            // Under the row's visible part only: the field itself runs on far past it.
            Rectangle {
                anchors.bottom: parent.bottom
                width: Math.max(0, Math.min(parent.width, row.width - 15 - parent.x))
                height: 2
                color: valueText.activeFocus && !valueText.readOnly ? "#FF0000" : "#00000000"
            }
        }
    }

    Text {
        id: removePropertyIcon
        objectName: "removePropertyIcon"

        anchors.right: parent.right
        anchors.rightMargin: 15 + 3
        anchors.verticalCenter: parent.verticalCenter
        visible: row.editEnabled && row.entry && row.entry.editable
        text: MaterialDesignIcons.close_box
        font.family: MaterialDesignIcons.fontFamily
        font.pixelSize: 18
        color: row.entryState === MdnEditableProperty.REMOVED ? "#FF0000" : "#000000"
        Accessible.role: Accessible.Button
        Accessible.name: row.entryState === MdnEditableProperty.REMOVED ? "Keep property" : "Remove property"

        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (!row.entry)
                    return
                if (row.entry.state === MdnEditableProperty.REMOVED)
                    row.entry.syncDeviceToHost(true)
                else
                    row.entry.remove()
            }
        }
    }
}
