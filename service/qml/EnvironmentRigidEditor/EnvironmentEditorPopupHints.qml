pragma Singleton
import QtQuick 2.12

// The tooltips of the rigid editor's tools and menu items, one per tool.
QtObject {
    readonly property string panButton: "Pan, zoom and common actions"
    readonly property string editButton: "Edit bars"
    readonly property string barsSelectionButton: "Select multiple bars"
    readonly property string routingButton: "Evaluate routing"
    readonly property string viewModeComboBox: "Select field display mode"
    readonly property string showFeatures: "Hold to display unique combinations of bars. These used for tracking initialization. Hotkey: f"
    readonly property string environmentSettings: "Edit environment settings"
    readonly property string simulationSettings: "Edit virtual vunt parameters"
    readonly property string optimizeTracking: "Optimize tracking quality"
    readonly property string optimizeFeatures: "Optimize features density"
    readonly property string editRouting: "Edit bars interconnection"
    readonly property string clearEnvironment: "Remove all bars"
    readonly property string clearRouting: "Remove all connections"
    readonly property string rotateClockwise: "Rotate environment clockwise"
    readonly property string rotateCounterClockwise: "Rotate environment counterclockwise"
    readonly property string evaluateRouting: "Evaluate routing."
    readonly property string togglePowerSockets: "Toggle power sockets placement mode. Double click to place/remove socket when this highlighted"
    readonly property string saveRouting: "Save routing for this environment. Will become not available once environment is modified"
    readonly property string loadRouting: "Load routing"
    readonly property string removeSelectedBars: "Remove selected bars. Hotkey: delete"
    readonly property string switchLockState: "Switch lock state for selected bars"
    readonly property string inverseSelection: "Inverse selection. Hotkey: i"
    readonly property string selectAll: "Select all. Hotkey: a"
    readonly property string clearSelection: "Clear selection. Hotkey: space"
    readonly property string undo: "Undo. Hotkey: ctrl+z"
    readonly property string redo: "Redo. Hotkey: ctrl+shift+z"
}
