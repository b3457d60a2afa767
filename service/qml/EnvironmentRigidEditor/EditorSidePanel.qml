import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import EnvironmentEditorPopupHints 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// The editor's right menu; its items follow the tool. Panning: the view mode, the features and
// the pages that open above the editor. Editing: clear, undo and redo, rotate. Selecting: remove,
// the selected bars' lock state and the selection's own buttons.
ColumnLayout {
    id: root

    // The editor page: its tool, field, model and selection, and the pages it opens.
    property var editor: null
    property alias viewModeIndex: viewModeBox.currentIndex

    readonly property var lockStateNames: ["free", "free along", "flip only", "locked"]
    property bool rebuildingLockChoice: false

    // The model answers 4 for a selection of several lock states, 5 for no bar selected.
    function rebuildLockChoice() {
        root.rebuildingLockChoice = true
        var lockState = root.editor.editorModel.selectedBarsLockState
        if (lockState === 4) {
            lockStateBox.model = root.lockStateNames.concat(["mixed"])
            lockStateBox.currentIndex = 4
        } else {
            lockStateBox.model = root.lockStateNames
            lockStateBox.currentIndex = lockState >= 0 && lockState < 4 ? lockState : -1
        }
        root.rebuildingLockChoice = false
    }

    function chooseLockState(index) {
        if (root.rebuildingLockChoice || index < 0 || index >= root.lockStateNames.length)
            return
        if (index !== root.editor.editorModel.selectedBarsLockState)
            root.editor.editorModel.setSelectedBarsLockState(index)
    }

    spacing: 4

    Connections {
        target: root.editor.editorModel
        function onSelectedBarsLockStateChanged() { root.rebuildLockChoice() }
    }

    Label {
        text: qsTr("View mode: ")
    }
    ComboBox {
        id: viewModeBox
        objectName: "viewModeBox"
        Layout.fillWidth: true
        model: ["default", "visibility", "estimations"]
        currentIndex: 0
        ToolTip.visible: hovered
        ToolTip.text: EnvironmentEditorPopupHints.viewModeComboBox
    }
    Button {
        objectName: "showFeaturesButton"
        Layout.fillWidth: true
        text: qsTr("Show features")
        onPressed: root.editor.showFeatures(true)
        onReleased: root.editor.editorModel.displayFeaturesMode = false
        onCanceled: root.editor.editorModel.displayFeaturesMode = false
        ToolTip.visible: hovered
        ToolTip.text: EnvironmentEditorPopupHints.showFeatures
    }

    Button {
        objectName: "parametersButton"
        visible: root.editor.mode === "pan"
        Layout.fillWidth: true
        text: qsTr("Parameters")
        onClicked: root.editor.openParametersDialog()
        ToolTip.visible: hovered
        ToolTip.text: EnvironmentEditorPopupHints.environmentSettings
    }
    Button {
        objectName: "simulationButton"
        visible: root.editor.mode === "pan"
        Layout.fillWidth: true
        text: qsTr("Simulation")
        onClicked: root.editor.openSimulationSettings()
        ToolTip.visible: hovered
        ToolTip.text: EnvironmentEditorPopupHints.simulationSettings
    }
    Button {
        objectName: "optTrackingButton"
        visible: root.editor.mode === "pan"
        Layout.fillWidth: true
        text: qsTr("Opt tracking")
        onClicked: root.editor.openTrackingOptimiser()
        ToolTip.visible: hovered
        ToolTip.text: EnvironmentEditorPopupHints.optimizeTracking
    }
    Button {
        objectName: "optFeaturesButton"
        visible: root.editor.mode === "pan"
        Layout.fillWidth: true
        text: qsTr("Opt features")
        onClicked: root.editor.openFeaturesOptimiser()
        ToolTip.visible: hovered
        ToolTip.text: EnvironmentEditorPopupHints.optimizeFeatures
    }
    Button {
        objectName: "routingButton"
        visible: root.editor.mode === "pan"
        Layout.fillWidth: true
        text: qsTr("Routing")
        onClicked: root.editor.openRouting()
        ToolTip.visible: hovered
        ToolTip.text: EnvironmentEditorPopupHints.editRouting
    }

    RowLayout {
        visible: root.editor.mode === "edit"
        spacing: 4

        EditorIconButton {
            objectName: "clearButton"
            text: MaterialDesignIcons.broom
            onClicked: root.editor.fieldView.cpp.clear()
            ToolTip.text: EnvironmentEditorPopupHints.clearEnvironment
        }
        EditorIconButton {
            objectName: "undoButton"
            text: MaterialDesignIcons.undo
            enabled: root.editor.fieldView.cpp.canUndo
            onClicked: root.editor.fieldView.cpp.undo()
            ToolTip.text: EnvironmentEditorPopupHints.undo
        }
        EditorIconButton {
            objectName: "redoButton"
            text: MaterialDesignIcons.redo
            enabled: root.editor.fieldView.cpp.canRedo
            onClicked: root.editor.fieldView.cpp.redo()
            ToolTip.text: EnvironmentEditorPopupHints.redo
        }
    }
    RowLayout {
        visible: root.editor.mode === "edit"
        spacing: 4

        EditorIconButton {
            objectName: "rotateClockwiseButton"
            text: MaterialDesignIcons.rotate_right
            onClicked: root.editor.fieldView.cpp.rotate(true)
            ToolTip.text: EnvironmentEditorPopupHints.rotateClockwise
        }
        EditorIconButton {
            objectName: "rotateCounterClockwiseButton"
            text: MaterialDesignIcons.rotate_left
            onClicked: root.editor.fieldView.cpp.rotate(false)
            ToolTip.text: EnvironmentEditorPopupHints.rotateCounterClockwise
        }
    }

    Button {
        objectName: "removeSelectedButton"
        visible: root.editor.mode === "selection"
        Layout.fillWidth: true
        text: qsTr("remove")
        enabled: root.editor.selectionTool.cpp.selectedCellsCount > 0
        onClicked: root.editor.editorModel.removeSelectedBars()
        ToolTip.visible: hovered
        ToolTip.text: EnvironmentEditorPopupHints.removeSelectedBars
    }
    Label {
        visible: root.editor.mode === "selection"
        text: qsTr("Lock state: ")
    }
    ComboBox {
        id: lockStateBox
        objectName: "lockStateBox"
        visible: root.editor.mode === "selection"
        Layout.fillWidth: true
        enabled: root.editor.editorModel.selectedBarsLockState !== 5
        model: root.lockStateNames
        onActivated: root.chooseLockState(index)
        ToolTip.visible: hovered
        ToolTip.text: EnvironmentEditorPopupHints.switchLockState
        // Shows nothing while no bar is selected: the hint names it.
        Accessible.name: ToolTip.text
    }
    RowLayout {
        visible: root.editor.mode === "selection"
        spacing: 4

        EditorIconButton {
            objectName: "invertSelectionButton"
            text: MaterialDesignIcons.select_inverse
            onClicked: root.editor.selectionTool.invert()
            ToolTip.text: EnvironmentEditorPopupHints.inverseSelection
        }
        EditorIconButton {
            objectName: "selectAllButton"
            text: MaterialDesignIcons.select_all
            onClicked: root.editor.selectionTool.selectAll()
            ToolTip.text: EnvironmentEditorPopupHints.selectAll
        }
        EditorIconButton {
            objectName: "clearSelectionButton"
            text: MaterialDesignIcons.select_off
            onClicked: {
                root.editor.selectionTool.selectAll()
                root.editor.selectionTool.invert()
            }
            ToolTip.text: EnvironmentEditorPopupHints.clearSelection
        }
    }
}
