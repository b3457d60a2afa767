import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import EnvironmentEditorResourcesConstants 1.0
import EnvironmentEditorPopupHints 1.0
import "qrc:/OpenGlEngine/imports/"
import "qrc:/OpenGlEngine/imports/Meshes"
import "qrc:/OpenGlEngine/imports/Materials"
import "qrc:/OndrixUI"
import "qrc:/MaterialDesignIcons/MaterialDesignIcons.js" as MaterialDesignIcons

// "Features generator": rearranges the bars for more distinct bar combinations (features) while
// keeping the tracking quality above a share of the one the editor had, on worker threads.
// Set before the push:
//   serializedSimulationSettings  the simulation settings record (the editor model's)
//   serializedEnvironment         the rigid environment record (the editor field's)
//   bestTrackingQuality           the editor's tracking quality: the floor is relative to it
//   currentTrackingQuality, currentFeaturesQuality  the editor's qualities, shown until a result
//   returnResultDelegate(record)  receives the arrangement shown, as a rigid environment record
//   discardDelegate()             called when the user leaves without it
// Back cancels a running optimisation first; "check" returns the arrangement shown.
TemplateEditorTab {
    id: root
    objectName: "featuresGenerator"

    property var serializedSimulationSettings
    property var serializedEnvironment
    property real bestTrackingQuality: 0
    property real currentTrackingQuality: 0
    property real currentFeaturesQuality: 0

    property alias fieldView: fieldView
    property alias generator: generator
    property alias featuresEditor: featuresEditor
    property alias featuresMesh: featuresMesh
    property alias minTrackingQualityPercent: qualityEdit.value
    property alias populationSize: populationEdit.value
    property alias survivalRate: survivalEdit.value
    property alias mutability: mutabilityEdit.value

    readonly property var geneColours: ["#FFC300", "#B6FF00", "#00FFB2", "#00A1FF", "#C300FF", "#FF00A1"]
    // A value a field marks as out of its range is not used: nothing runs until every field is
    // within its range.
    readonly property bool fieldsValid: !qualityEdit.outOfRange && !populationEdit.outOfRange
                                        && !survivalEdit.outOfRange && !mutabilityEdit.outOfRange

    caption: qsTr("Features generator")
    model: generator
    state: fieldView.serializedEnvironment
    showCheckButton: true

    function start() {
        if (generator.busy || !root.fieldsValid)
            return false
        var values = [qualityEdit.value, populationEdit.value, survivalEdit.value, mutabilityEdit.value]
        for (var i = 0; i < values.length; ++i) {
            if (typeof values[i] !== "number" || isNaN(values[i])) {
                root.logMessage(qsTr("Fill in every field first"))
                return false
            }
        }
        generator.optimize(qualityEdit.value, Math.round(populationEdit.value), survivalEdit.value,
                           mutabilityEdit.value)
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

    function showFeatures(show) {
        featuresEditor.displayFeaturesMode = show
        if (show)
            featuresEditor.drawFeatures()
    }

    FeaturesGeneratorCpp {
        id: generator
    }

    // Draws the features of the arrangement shown; its lines constructor stays its own.
    RigidEnvironmentEditorCpp {
        id: featuresEditor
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
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2 - 0.01
        }

        Float4x2dArrayBackground {
            id: featuresLayer
            fieldEdit: fieldView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.arcBackgroundShader
            useNormalization: false
            myOpacity: 1
            blendState: true
            enabled: true
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2
        }

        // The features: a fader over the field and the lines on it.
        Transform {
            localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zFader)
            MeshRenderer {
                enabled: featuresEditor.displayFeaturesMode && fieldView.fieldWidth > 0
                mesh: QuadMesh {
                    width: fieldView.fieldWidth
                    height: fieldView.fieldHeight
                }
                material: SolidColorMaterial {
                    color: EnvironmentRigidEditorStyleConstants.fieldFaderColor
                }
            }
        }

        Transform {
            localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zFeatures)
            MeshRenderer {
                enabled: featuresEditor.displayFeaturesMode
                mesh: Mesh {
                    id: featuresMesh
                    constructor: featuresEditor.featuresConstructor
                }
                material: VertexColorMaterial {}
            }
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
            objectName: "standardLabel"
            Layout.fillWidth: true
            text: qsTr("Standard:") + " " + generator.bestTrackingQuality.toFixed(0)
        }
        Label {
            objectName: "trackingQualityLabel"
            Layout.fillWidth: true
            text: qsTr("Tracking quality:") + " " + generator.currentTrackingQuality.toFixed(2)
        }
        Label {
            objectName: "featuresQualityLabel"
            Layout.fillWidth: true
            text: qsTr("Features quality:") + " " + generator.currentFeaturesQuality.toFixed(2)
        }

        KUITextEdit {
            id: qualityEdit
            objectName: "trackingQualityEdit"
            Layout.fillWidth: true
            enabled: !generator.busy
            name: qsTr("Tracking quality")
            suffix: "%"
            type: 1
            maximumDecimalDigits: 1
            minValue: 0
            maxValue: 100
            value: 95
            onValueEdited: qualityEdit.value = value
        }
        KUITextEdit {
            id: populationEdit
            objectName: "populationSizeEdit"
            Layout.fillWidth: true
            enabled: !generator.busy
            name: qsTr("Population size")
            type: 0
            minValue: 100
            maxValue: 5000
            value: 500
            onValueEdited: populationEdit.value = value
        }
        KUITextEdit {
            id: survivalEdit
            objectName: "survivalRateEdit"
            Layout.fillWidth: true
            enabled: !generator.busy
            name: qsTr("Survival rate")
            type: 1
            minValue: 0
            maxValue: 1
            value: 0.2
            onValueEdited: survivalEdit.value = value
        }
        KUITextEdit {
            id: mutabilityEdit
            objectName: "mutabilityEdit"
            Layout.fillWidth: true
            enabled: !generator.busy
            name: qsTr("Mutability")
            type: 1
            minValue: 0
            maxValue: 1
            value: 0.1
            onValueEdited: mutabilityEdit.value = value
        }

        Button {
            objectName: "showFeaturesButton"
            Layout.fillWidth: true
            text: qsTr("Show features")
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: EnvironmentEditorPopupHints.showFeatures
            onPressedChanged: root.showFeatures(pressed)
        }

        ProgressBar {
            objectName: "initializationBar"
            Layout.fillWidth: true
            visible: generator.optimizerInitializing
            from: 0
            to: 1
            value: generator.optimizerInitializationProgress
        }
        Label {
            Layout.fillWidth: true
            visible: generator.optimizerInitializing
            text: qsTr("Initializing...")
        }

        // The best units of the population, best first: their genes (one square per bar) over
        // their features quality.
        Row {
            objectName: "units"
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            spacing: 2

            Repeater {
                model: generator.optimizationProgress

                delegate: Item {
                    id: unitColumn
                    width: 8
                    height: 120

                    // The model replaces its unit objects at every report; a delegate may
                    // outlive its unit for a moment.
                    readonly property var unit: modelData
                    readonly property var genes: unit ? unit.genes : []
                    readonly property real quality: unit ? unit.featuresQuality : 0
                    readonly property real best: {
                        var units = generator.optimizationProgress
                        return units && units.length > 0 && units[0] ? units[0].featuresQuality : 0
                    }
                    readonly property real plotHeight: {
                        var variation = generator.featuresQualityVariation
                        if (!(variation > 0))
                            return 50
                        return 50 * Math.max(0, Math.min(1, 1 - (best - quality) / variation))
                    }

                    Column {
                        anchors.top: parent.top
                        Repeater {
                            model: unitColumn.genes
                            Rectangle {
                                width: 8
                                height: Math.max(1, Math.min(8, 70 / Math.max(1, unitColumn.genes.length)))
                                color: root.geneColours[Number(modelData) % root.geneColours.length]
                            }
                        }
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: 8
                        height: unitColumn.plotHeight
                        color: "#FFBB56"
                    }
                }
            }
        }
    }

    // F held down shows the features, as the button does.
    keyPressHook: function(event) {
        if (event.key !== Qt.Key_F)
            return false
        if (!event.isAutoRepeat)
            root.showFeatures(true)
        return true
    }
    keyReleaseHook: function(event) {
        if (event.key !== Qt.Key_F)
            return false
        if (!event.isAutoRepeat)
            root.showFeatures(false)
        return true
    }

    Component.onCompleted: {
        if (root.serializedSimulationSettings !== undefined) {
            generator.serializedSimulationSettings = root.serializedSimulationSettings
            featuresEditor.serializedSimulationSettings = root.serializedSimulationSettings
        }
        generator.bestTrackingQuality = root.bestTrackingQuality
        generator.currentTrackingQuality = root.currentTrackingQuality
        generator.currentFeaturesQuality = root.currentFeaturesQuality
        generator.fieldEdit = fieldView.cpp
        generator.trackingVisibilityBackground = trackingLayer.cpp
        generator.featuresVisibilityBackground = featuresLayer.cpp
        generator.onComponentCompleted()
        featuresEditor.fieldEdit = fieldView.cpp
        featuresEditor.onComponentCompleted()
    }
}
