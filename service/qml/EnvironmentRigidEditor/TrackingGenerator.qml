import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixService 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import "qrc:/OndrixUI"

// "Tracking generator": places the requested number of bars at random around the locked ones and
// improves their tracking quality on worker threads, showing each better arrangement. The run
// button, the field and what is set before the push are GeneratorPage's.
GeneratorPage {
    id: root
    objectName: "trackingGenerator"

    property alias repeat: repeatCheck.value
    property alias untilFaults: untilEdit.value
    // What the run button passes to optimizeTracking: one attempt, or the "until" count of them.
    readonly property int iterationsCount: repeatCheck.value ? Math.round(untilEdit.value) : 1
    // The count the running optimisation was started with.
    property int runIterationsCount: 1
    readonly property int attemptsLeft: Math.max(0, runIterationsCount - trackingModel.attemptsCounter)

    caption: qsTr("Tracking generator")
    generator: trackingModel
    // A value a field marks as out of its range is not used: nothing runs until the fields the
    // run takes are all within theirs ("until" only counts while Repeat is on).
    fieldsValid: !barsEdit.outOfRange && !(repeatCheck.value && untilEdit.outOfRange)

    function start() {
        if (trackingModel.busy || !root.fieldsValid)
            return false
        var iterations = root.iterationsCount
        if (trackingModel.requestedBarsCount < 1 || isNaN(iterations) || iterations < 1) {
            root.logMessage(qsTr("Nothing to optimise: ask for at least one bar and one attempt"))
            return false
        }
        trackingModel.randomInitialization()
        root.runIterationsCount = iterations
        if (!trackingModel.optimizeTracking(iterations)) {
            root.logMessage(qsTr("The optimisation did not start"))
            return false
        }
        root.logMessage(qsTr("Optimising"))
        return true
    }

    TrackingGeneratorCpp {
        id: trackingModel
    }

    menuItems: [
        Label {
            objectName: "qualityLabel"
            Layout.fillWidth: true
            text: qsTr("Tracking quality:") + " " + trackingModel.currentTrackingQuality.toFixed(2)
        },

        KUITextEdit {
            id: barsEdit
            objectName: "barsCountEdit"
            Layout.fillWidth: true
            enabled: !trackingModel.busy
            name: qsTr("Bars count")
            type: 0
            minValue: 0
            maxValue: 100
            value: trackingModel.requestedBarsCount
            onValueEdited: {
                if (!isNaN(value) && value >= 0 && value <= 100)
                    trackingModel.requestedBarsCount = Math.round(value)
            }
        },

        KUICheckbox {
            id: repeatCheck
            objectName: "repeatCheck"
            Layout.fillWidth: true
            enabled: !trackingModel.busy
            name: qsTr("Repeat")
            value: true
            onValueEdited: repeatCheck.value = value
        },

        KUITextEdit {
            id: untilEdit
            objectName: "untilEdit"
            Layout.fillWidth: true
            enabled: !trackingModel.busy && repeatCheck.value
            name: qsTr("until")
            suffix: qsTr("faults")
            type: 0
            minValue: 0
            maxValue: 100
            value: 10
            onValueEdited: untilEdit.value = value
        },

        Label {
            objectName: "attemptsLabel"
            Layout.fillWidth: true
            text: qsTr("Attempts left: ") + root.attemptsLeft
        },

        ProgressBar {
            objectName: "attemptsBar"
            Layout.fillWidth: true
            from: 0
            to: Math.max(1, root.runIterationsCount)
            value: Math.min(root.runIterationsCount, trackingModel.attemptsCounter)
        },

        // One bar per worker thread: how far it climbed from its start towards the best.
        Repeater {
            objectName: "threadBars"
            model: trackingModel.threadProgress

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
    ]

    Component.onCompleted: {
        trackingModel.fieldEdit = root.fieldView.cpp
        trackingModel.trackingVisibilityBackground = root.trackingLayer.cpp
        if (root.serializedSimulationSettings !== undefined)
            trackingModel.serializedSimulationSettings = root.serializedSimulationSettings
        trackingModel.onComponentCompleted()
    }
}
