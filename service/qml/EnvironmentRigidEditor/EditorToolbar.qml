import QtQuick 2.12
import QtQuick.Controls 2.12
import EnvironmentEditorPopupHints 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// The editor's three tools, in the strip left of the field: pan, edit bars, select bars. One is
// always chosen; `mode` names it.
Column {
    id: root

    readonly property string mode: panButton.checked ? "pan" : (editButton.checked ? "edit" : "selection")

    function setMode(name) {
        if (name === "pan")
            panButton.checked = true
        else if (name === "edit")
            editButton.checked = true
        else if (name === "selection")
            selectionButton.checked = true
    }

    spacing: 8

    ButtonGroup {
        id: toolGroup
        exclusive: true
    }

    EditorToolButton {
        id: panButton
        objectName: "panButton"
        ButtonGroup.group: toolGroup
        checked: true
        text: MaterialDesignIcons.cursor_move
        ToolTip.text: EnvironmentEditorPopupHints.panButton
    }
    EditorToolButton {
        id: editButton
        objectName: "editButton"
        ButtonGroup.group: toolGroup
        text: MaterialDesignIcons.square_edit_outline
        ToolTip.text: EnvironmentEditorPopupHints.editButton
    }
    EditorToolButton {
        id: selectionButton
        objectName: "selectionButton"
        ButtonGroup.group: toolGroup
        text: MaterialDesignIcons.selection
        ToolTip.text: EnvironmentEditorPopupHints.barsSelectionButton
    }
}
