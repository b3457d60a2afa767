import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import EnvironmentEditorResourcesConstants 1.0
import "qrc:/OndrixUI"
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// "Tracking generator": places the requested number of bars at random around the locked ones and
// improves their tracking quality on worker threads, showing each better arrangement.
// Set before the push:
//   serializedSimulationSettings  the simulation settings record (the editor model's)
//   serializedEnvironment         the rigid environment record (the editor field's)
//   returnResultDelegate(record)  receives the arrangement shown, as a rigid environment record
//   discardDelegate()             called when the user leaves without it
// Back cancels a running optimisation first; "check" returns the arrangement shown.
TemplateEditorTab {
    id: root
    objectName: "trackingGenerator"

    property var serializedSimulationSettings
    property var serializedEnvironment

    property alias fieldView: fieldView
    property alias generator: generator
    property alias repeat: repeatCheck.value
    property alias untilFaults: untilEdit.value
    // What the run button passes to optimizeTracking: one attempt, or the "until" count of them.
    readonly property int iterationsCount: repeatCheck.value ? Math.round(untilEdit.value) : 1
    // The count the running optimisation was started with.
    property int runIterationsCount: 1
    readonly property int attemptsLeft: Math.max(0, runIterationsCount - generator.attemptsCounter)
    // A value a field marks as out of its range is not used: nothing runs until the fields the
    // run takes are all within theirs ("until" only counts while Repeat is on).
    readonly property bool fieldsValid: !barsEdit.outOfRange && !(repeatCheck.value && untilEdit.outOfRange)

    caption: qsTr("Tracking generator")
    model: generator
    state: fieldView.serializedEnvironment
    showCheckButton: true

    function start() {
        if (generator.busy || !root.fieldsValid)
            return false
        var iterations = root.iterationsCount
        if (generator.requestedBarsCount < 1 || isNaN(iterations) || iterations < 1) {
            root.logMessage(qsTr("Nothing to optimise: ask for at least one bar and one attempt"))
            return false
        }
        generator.randomInitialization()
        root.runIterationsCount = iterations
        if (!generator.optimizeTracking(iterations)) {
            root.logMessage(qsTr("The optimisation did not start"))
            return false
        }
        root.logMessage(qsTr("Optimising"))
        return true
    }

    // A run that ends by itself says so; a stopped one has said it already.
    Connections {
        target: generator
        function onBusyChanged() {
            if (!generator.busy && root.statusText === qsTr("Optimising"))
                root.logMessage(qsTr("Finished"))
        }
    }

    function toggleRun() {
        if (generator.busy) {
            generator.cancelCurrentTask()
            root.logMessage(qsTr("Stopped"))
        } else {
            start()
        }
    }

    TrackingGeneratorCpp {
        id: generator
    }

    Timer {
        interval: 200
        repeat: true
        running: true
        onTriggered: generator.tick()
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
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2
        }
    }

    ColumnLayout {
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
            enabled: generator.busy || root.fieldsValid
            text: generator.busy ? MaterialDesignIcons.stop : MaterialDesignIcons.play
            font.family: MaterialDesignIcons.fontFamily
            font.pixelSize: 28
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: generator.busy ? qsTr("Stop") : qsTr("Run")
            Accessible.name: ToolTip.text
            onClicked: root.toggleRun()
        }

        Label {
            objectName: "qualityLabel"
            Layout.fillWidth: true
            text: qsTr("Tracking quality:") + " " + generator.currentTrackingQuality.toFixed(2)
        }

        KUITextEdit {
            id: barsEdit
            objectName: "barsCountEdit"
            Layout.fillWidth: true
            enabled: !generator.busy
            name: qsTr("Bars count")
            type: 0
            minValue: 0
            maxValue: 100
            value: generator.requestedBarsCount
            onValueEdited: {
                if (!isNaN(value) && value >= 0 && value <= 100)
                    generator.requestedBarsCount = Math.round(value)
            }
        }

        KUICheckbox {
            id: repeatCheck
            objectName: "repeatCheck"
            Layout.fillWidth: true
            enabled: !generator.busy
            name: qsTr("Repeat")
            value: true
            onValueEdited: repeatCheck.value = value
        }

        KUITextEdit {
            id: untilEdit
            objectName: "untilEdit"
            Layout.fillWidth: true
            enabled: !generator.busy && repeatCheck.value
            name: qsTr("until")
            suffix: qsTr("faults")
            type: 0
            minValue: 0
            maxValue: 100
            value: 10
            onValueEdited: untilEdit.value = value
        }

        Label {
            objectName: "attemptsLabel"
            Layout.fillWidth: true
            text: qsTr("Attempts left: ") + root.attemptsLeft
        }

        ProgressBar {
            objectName: "attemptsBar"
            Layout.fillWidth: true
            from: 0
            to: Math.max(1, root.runIterationsCount)
            value: Math.min(root.runIterationsCount, generator.attemptsCounter)
        }

        // One bar per worker thread: how far it climbed from its start towards the best.
        Repeater {
            objectName: "threadBars"
            model: generator.threadProgress

            delegate: ColumnLayout {
                Layout.fillWidth: true
                spacing: 0

                readonly property var entry: modelData
                readonly property bool leader: entry.z > 0.5

                Label {
                    Layout.fillWidth: true
                    font.pixelSize: 11
                    text: qsTr("Quality: ") + parent.entry.y.toFixed(2)
                }

                Rectangle {
                    objectName: "threadBar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 8
                    color: "#E0E0E0"

                    // A thread that has not climbed yet (or any thread while all stand at the
                    // start) shows an empty bar.
                    readonly property real fraction: isNaN(parent.entry.x) ? 0 : Math.max(0, Math.min(1, parent.entry.x))

                    Rectangle {
                        width: parent.width * parent.fraction
                        height: parent.height
                        color: parent.parent.leader ? "#E6FFBF" : EnvironmentRigidEditorStyleConstants.editorGridColor
                    }
                }
            }
        }
    }

    Component.onCompleted: {
        generator.fieldEdit = fieldView.cpp
        generator.trackingVisibilityBackground = trackingLayer.cpp
        if (root.serializedSimulationSettings !== undefined)
            generator.serializedSimulationSettings = root.serializedSimulationSettings
        generator.onComponentCompleted()
    }
}
