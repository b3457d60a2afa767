import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import EnvironmentRigidEditorStyleConstants 1.0
import EnvironmentEditorResourcesConstants 1.0
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// What the two generator pages share: the field with its tracking map, the generator model that
// runs on worker threads and is ticked while the page is open, and the right menu's run button.
// Back cancels a running optimisation first; "check" returns the arrangement shown.
// A page that fills this one gives:
//   generator     its model (busy, tick(), cancelCurrentTask())
//   start()       starts a run; answers whether one started and says so with "Optimising"
//   fieldsValid   false while a field the run takes is out of its range
//   menuItems     its own items of the right menu, under the run button
//   fieldLayers   further layers over the field's tracking map
// Set before the push:
//   serializedSimulationSettings  the simulation settings record (the editor model's)
//   serializedEnvironment         the rigid environment record (the editor field's)
//   returnResultDelegate(record)  receives the arrangement shown, as a rigid environment record
//   discardDelegate()             called when the user leaves without it
TemplateEditorTab {
    id: root

    property var serializedSimulationSettings
    property var serializedEnvironment

    property QtObject generator: null
    property bool fieldsValid: true
    property real trackingLayerZShift: EnvironmentRigidEditorStyleConstants.zBackground2

    property alias fieldView: fieldView
    property alias trackingLayer: trackingLayer
    property alias fieldLayers: fieldView.content
    property alias menuItems: menuColumn.data

    model: root.generator
    state: fieldView.serializedEnvironment
    showCheckButton: true

    function start() {
        return false
    }

    function toggleRun() {
        if (root.generator.busy) {
            // Said first: a cancel that ends the run at once must not read as a finish.
            root.logMessage(qsTr("Stopped"))
            root.generator.cancelCurrentTask()
        } else {
            root.start()
        }
    }

    // A run that ends by itself says so; a stopped one has said it already.
    Connections {
        target: root.generator
        function onBusyChanged() {
            if (!root.generator.busy && root.statusText === qsTr("Optimising"))
                root.logMessage(qsTr("Finished"))
        }
    }

    Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: root.generator.tick()
    }

    RigidFieldEdit {
        id: fieldView

        anchors.fill: parent
        // Loaded while the page is made, so that it is not counted as a change.
        serializedEnvironment: root.serializedEnvironment

        Float4x2dArrayBackground {
            id: trackingLayer
            fieldEdit: fieldView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.pieBackgroundShader
            useNormalization: false
            myOpacity: 1
            blendState: true
            enabled: true
            zShift: root.trackingLayerZShift
        }
    }

    ColumnLayout {
        id: menuColumn
        parent: root.menuPlaceholder
        Layout.fillWidth: true
        Layout.margins: 8
        spacing: 6

        RoundButton {
            objectName: "runButton"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 56
            implicitHeight: 56
            highlighted: true
            // Stopping is always possible.
            enabled: root.generator.busy || root.fieldsValid
            text: root.generator.busy ? MaterialDesignIcons.stop : MaterialDesignIcons.play
            font.family: MaterialDesignIcons.fontFamily
            font.pixelSize: 28
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: root.generator.busy ? qsTr("Stop") : qsTr("Run")
            Accessible.name: ToolTip.text
            onClicked: root.toggleRun()
        }
    }
}
