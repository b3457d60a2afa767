import QtQuick 2.12
import QtTest 1.2
import OndrixService 1.0

// The optimiser models as their pages use them: a tracking generation followed to its end by
// ticks, and the field editor and a model destroyed in either order while a run goes on.
Item {
    id: window

    width: 100
    height: 100

    VuntEnvironmentRigidSerializer_cpp {
        id: recordSerializer
    }

    SimulationSettingsSerializer {
        id: settingsSerializer
    }

    Float4x2dArrayBackgroundCpp {
        id: background
    }

    Component {
        id: editComponent
        RigidFieldEditCpp {}
    }

    Component {
        id: trackingComponent
        TrackingGeneratorCpp {}
    }

    Component {
        id: featuresComponent
        FeaturesGeneratorCpp {}
    }

    Component {
        id: settingsComponent
        SimulationSettingsEditorCpp {}
    }

    TestCase {
        name: "GeneratorModels"

        function settings() {
            return settingsSerializer.serialize({ sphereD: 0.1, cameraHeight: 1.5, cameraPitch: 25, upWeight: 0.001,
                                                  markerAngle: 60 })
        }

        function editor() {
            var edit = editComponent.createObject(window)
            edit.serializedEnvironment = recordSerializer.serializeFromScheme(
                        { schemeName: "yellow", size: { x: 8, y: 8 }, bars: [], ceiling: false, height: 0 })
            return edit
        }

        function tracking(edit) {
            var model = trackingComponent.createObject(window, { fieldEdit: edit,
                                                                 trackingVisibilityBackground: background })
            model.serializedSimulationSettings = settings()
            model.onComponentCompleted()
            model.requestedBarsCount = 4
            return model
        }

        function test_trackingRunToItsEnd() {
            var edit = editor()
            var model = tracking(edit)
            verify(model.optimizeTracking(2))
            verify(model.busy)
            tryVerify(function() { model.tick(); return !model.busy }, 60000)
            compare(model.attemptsCounter, 2)
            compare(edit.barsCount, 4)
            compare(background.textureSize, Qt.size(8, 8))
            model.destroy()
            edit.destroy()
        }

        function test_destroyedWhileRunning_data() {
            return [ { tag: "editor first", editorFirst: true }, { tag: "model first", editorFirst: false } ]
        }

        function test_destroyedWhileRunning(data) {
            var edit = editor()
            var model = tracking(edit)
            var features = featuresComponent.createObject(window, { fieldEdit: edit })
            features.serializedSimulationSettings = settings()
            features.onComponentCompleted()
            verify(model.optimizeTracking(1000))
            verify(features.optimize(95, 200, 0.2, 0.1))
            model.tick()
            features.tick()
            if (data.editorFirst) {
                edit.destroy()
                wait(0)
                model.tick()
                features.tick()
                model.destroy()
                features.destroy()
            } else {
                model.destroy()
                features.destroy()
                wait(0)
                edit.destroy()
            }
            wait(0)
        }

        function test_settingsPreview() {
            var model = settingsComponent.createObject(window)
            model.serializedSimulationSettings = settings()
            compare(model.textureSize, Qt.size(101, 101))
            compare(model.textureData.length, 40804)
            model.destroy()
        }
    }
}
