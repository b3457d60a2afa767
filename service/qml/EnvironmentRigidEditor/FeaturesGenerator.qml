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

// "Features generator": rearranges the bars for more distinct bar combinations (features) while
// keeping the tracking quality above a share of the one the editor had, on worker threads.
// The run button, the field and the rest of what is set before the push are GeneratorPage's;
// also set before the push:
//   bestTrackingQuality           the editor's tracking quality: the floor is relative to it
//   currentTrackingQuality, currentFeaturesQuality  the editor's qualities, shown until a result
GeneratorPage {
    id: root
    objectName: "featuresGenerator"

    property real bestTrackingQuality: 0
    property real currentTrackingQuality: 0
    property real currentFeaturesQuality: 0

    property alias featuresEditor: featuresEditor
    property alias featuresMesh: featuresMesh
    property alias minTrackingQualityPercent: qualityEdit.value
    property alias populationSize: populationEdit.value
    property alias survivalRate: survivalEdit.value
    property alias mutability: mutabilityEdit.value

    readonly property var geneColours: ["#FFC300", "#B6FF00", "#00FFB2", "#00A1FF", "#C300FF", "#FF00A1"]
    // A value a field marks as out of its range is not used: nothing runs until every field is
    // within its range.
    fieldsValid: !qualityEdit.outOfRange && !populationEdit.outOfRange
                 && !survivalEdit.outOfRange && !mutabilityEdit.outOfRange

    caption: qsTr("Features generator")
    generator: featuresModel
    // Under the features map.
    trackingLayerZShift: EnvironmentRigidEditorStyleConstants.zBackground2 - 0.01

    function start() {
        if (featuresModel.busy || !root.fieldsValid)
            return false
        var values = [qualityEdit.value, populationEdit.value, survivalEdit.value, mutabilityEdit.value]
        for (var i = 0; i < values.length; ++i) {
            if (typeof values[i] !== "number" || isNaN(values[i])) {
                root.logMessage(qsTr("Fill in every field first"))
                return false
            }
        }
        featuresModel.optimize(qualityEdit.value, Math.round(populationEdit.value), survivalEdit.value,
                               mutabilityEdit.value)
        root.logMessage(qsTr("Optimising"))
        return true
    }

    function showFeatures(show) {
        featuresEditor.displayFeaturesMode = show
        if (show)
            featuresEditor.drawFeatures()
    }

    FeaturesGeneratorCpp {
        id: featuresModel
    }

    // Draws the features of the arrangement shown; its lines constructor stays its own.
    RigidEnvironmentEditorCpp {
        id: featuresEditor
    }

    fieldLayers: [
        Float4x2dArrayBackground {
            id: featuresLayer
            fieldEdit: root.fieldView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.arcBackgroundShader
            blankCell: Qt.vector4d(0, 0, 0, 0)
            useNormalization: false
            myOpacity: 1
            blendState: true
            enabled: true
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2
        },

        // The features: a fader over the field and the lines on it.
        Transform {
            localPosition: Qt.vector3d(0, 0, EnvironmentRigidEditorStyleConstants.zFader)
            MeshRenderer {
                enabled: featuresEditor.displayFeaturesMode && root.fieldView.fieldWidth > 0
                mesh: QuadMesh {
                    width: root.fieldView.fieldWidth
                    height: root.fieldView.fieldHeight
                }
                material: SolidColorMaterial {
                    color: EnvironmentRigidEditorStyleConstants.fieldFaderColor
                }
            }
        },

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
    ]

    menuItems: [
        Label {
            objectName: "standardLabel"
            Layout.fillWidth: true
            text: qsTr("Standard:") + " " + featuresModel.bestTrackingQuality.toFixed(0)
        },
        Label {
            objectName: "trackingQualityLabel"
            Layout.fillWidth: true
            text: qsTr("Tracking quality:") + " " + featuresModel.currentTrackingQuality.toFixed(2)
        },
        Label {
            objectName: "featuresQualityLabel"
            Layout.fillWidth: true
            text: qsTr("Features quality:") + " " + featuresModel.currentFeaturesQuality.toFixed(2)
        },

        KUITextEdit {
            id: qualityEdit
            objectName: "trackingQualityEdit"
            Layout.fillWidth: true
            enabled: !featuresModel.busy
            name: qsTr("Tracking quality")
            suffix: "%"
            type: 1
            maximumDecimalDigits: 1
            minValue: 0
            maxValue: 100
            value: 95
            onValueEdited: qualityEdit.value = value
        },
        KUITextEdit {
            id: populationEdit
            objectName: "populationSizeEdit"
            Layout.fillWidth: true
            enabled: !featuresModel.busy
            name: qsTr("Population size")
            type: 0
            minValue: 100
            maxValue: 5000
            value: 500
            onValueEdited: populationEdit.value = value
        },
        KUITextEdit {
            id: survivalEdit
            objectName: "survivalRateEdit"
            Layout.fillWidth: true
            enabled: !featuresModel.busy
            name: qsTr("Survival rate")
            type: 1
            minValue: 0
            maxValue: 1
            value: 0.2
            onValueEdited: survivalEdit.value = value
        },
        KUITextEdit {
            id: mutabilityEdit
            objectName: "mutabilityEdit"
            Layout.fillWidth: true
            enabled: !featuresModel.busy
            name: qsTr("Mutability")
            type: 1
            minValue: 0
            maxValue: 1
            value: 0.1
            onValueEdited: mutabilityEdit.value = value
        },

        Button {
            objectName: "showFeaturesButton"
            Layout.fillWidth: true
            text: qsTr("Show features")
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: EnvironmentEditorPopupHints.showFeatures
            onPressedChanged: root.showFeatures(pressed)
        },

        ProgressBar {
            objectName: "initializationBar"
            Layout.fillWidth: true
            visible: featuresModel.optimizerInitializing
            from: 0
            to: 1
            value: featuresModel.optimizerInitializationProgress
        },
        Label {
            Layout.fillWidth: true
            visible: featuresModel.optimizerInitializing
            text: qsTr("Initializing...")
        },

        // The best units of the population, best first: their genes (one square per bar) over
        // their features quality.
        Row {
            objectName: "units"
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            spacing: 2

            Repeater {
                model: featuresModel.optimizationProgress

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
                        var units = featuresModel.optimizationProgress
                        return units && units.length > 0 && units[0] ? units[0].featuresQuality : 0
                    }
                    readonly property real plotHeight: {
                        var variation = featuresModel.featuresQualityVariation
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
    ]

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
            featuresModel.serializedSimulationSettings = root.serializedSimulationSettings
            featuresEditor.serializedSimulationSettings = root.serializedSimulationSettings
        }
        featuresModel.bestTrackingQuality = root.bestTrackingQuality
        featuresModel.currentTrackingQuality = root.currentTrackingQuality
        featuresModel.currentFeaturesQuality = root.currentFeaturesQuality
        featuresModel.fieldEdit = root.fieldView.cpp
        featuresModel.trackingVisibilityBackground = root.trackingLayer.cpp
        featuresModel.featuresVisibilityBackground = featuresLayer.cpp
        featuresModel.onComponentCompleted()
        featuresEditor.fieldEdit = root.fieldView.cpp
        featuresEditor.onComponentCompleted()
    }
}
