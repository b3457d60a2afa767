import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.12
import OndrixService 1.0
import "qrc:/EnvironmentRigidEditor"
import "../qml/FieldViewTestSupport.js" as Support

// The rigid editor's sub-pages in a real window, each loading its own field view from the record
// it is given: the tracking generator's Repeat rule, a run with its thread bars and attempts,
// stop and accept; a busy model cancelled by Back; the routing page's sockets, cables drawn by
// dragging and their map, evaluation, save and load; the simulation settings' ranges and
// result; the features generator's run and features lines. Screenshots of every page go to the
// test output folder.
Item {
    id: window

    width: 1000
    height: 700

    VuntEnvironmentSerializer_cpp {
        id: containers
    }

    VuntEnvironmentRigidSerializer_cpp {
        id: records
    }

    SimulationSettingsSerializer {
        id: settingsSerializer
    }

    Component {
        id: trackingPage
        TrackingGenerator {
            anchors.fill: parent
        }
    }

    Component {
        id: featuresPage
        FeaturesGenerator {
            anchors.fill: parent
        }
    }

    Component {
        id: routingPage
        RoutingEvaluator {
            anchors.fill: parent
        }
    }

    Component {
        id: settingsPage
        SimulationSettingsEditor {
            anchors.fill: parent
        }
    }

    TestCase {
        id: test

        name: "SubPages"
        when: windowShown

        property var page: null
        property var results: []
        property int discards: 0

        function settings() {
            return settingsSerializer.serialize({ sphereD: 0.1, cameraHeight: 1.5, cameraPitch: 25, upWeight: 0.001,
                                                  markerAngle: 60 })
        }

        function fenrikX4() {
            return containers.deserialize(Support.decodeBase64(Support.fenrikX4)).data
        }

        function emptyField(width, height) {
            return records.serializeFromScheme({ schemeName: "yellow", size: { x: width, y: height }, bars: [],
                                                 ceiling: false, height: 0 })
        }

        function open(component, properties) {
            properties.returnResultDelegate = function(state) { test.results.push(state) }
            properties.discardDelegate = function() { test.discards += 1 }
            page = component.createObject(window, properties)
            verify(page !== null)
            page.forceActiveFocus()
            waitForRendering(page)
            return page
        }

        function init() {
            // Away from every page's controls: a pointer resting on a button would show its tooltip.
            mouseMove(window, 0, 0)
            results = []
            discards = 0
        }

        function cleanup() {
            if (page)
                page.destroy()
            page = null
            wait(0)
        }

        function screenshot(name) {
            waitForRendering(page)
            verify(screenshots.save(page, name + ".png"))
        }

        // The glyph of the only socket: an anchor the view holds among its visual children.
        function socketGlyph() {
            var found = null
            var children = page.fieldView.viewport.children
            for (var i = 0; i < children.length; ++i) {
                if (children[i].objectName === "powerSocket")
                    found = children[i]
            }
            return found
        }

        function checkButton() {
            return page.toolBar.actionButtons
        }

        function colourAt(cell, dx, dy) {
            var view = page.fieldView
            waitForRendering(page)
            var p = Support.pixelOfCell(view, cell, dx, dy)
            var origin = view.viewport.mapToItem(page, 0, 0)
            return grabImage(page).pixel(Math.round(origin.x + p.x), Math.round(origin.y + p.y))
        }

        function clickCell(cell, twice) {
            var p = Support.pixelOfCell(page.fieldView, cell)
            if (twice)
                mouseDoubleClickSequence(page.fieldView.viewport, p.x, p.y)
            else
                mouseClick(page.fieldView.viewport, p.x, p.y)
        }

        function dragCells(from, to) {
            var view = page.fieldView.viewport
            var a = Support.pixelOfCell(page.fieldView, from)
            var b = Support.pixelOfCell(page.fieldView, to)
            mousePress(view, a.x, a.y)
            var steps = 8
            for (var i = 1; i <= steps; ++i)
                mouseMove(view, a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps, -1, Qt.LeftButton)
            mouseRelease(view, b.x, b.y)
        }

        // Tracking generator

        function test_tracking_1_repeatGivesTheIterations_data() {
            return [
                { tag: "Repeat off", repeat: false, until: 10, iterations: 1 },
                { tag: "Repeat off ignores until", repeat: false, until: 0, iterations: 1 },
                { tag: "Repeat on", repeat: true, until: 10, iterations: 10 },
                { tag: "Repeat on, 3", repeat: true, until: 3, iterations: 3 },
                { tag: "Repeat on, 0", repeat: true, until: 0, iterations: 0 }
            ]
        }

        function test_tracking_1_repeatGivesTheIterations(data) {
            open(trackingPage, { serializedSimulationSettings: settings(), serializedEnvironment: emptyField(6, 6) })
            // The page starts with Repeat on, until 10.
            verify(page.repeat)
            compare(page.untilFaults, 10)
            page.repeat = data.repeat
            page.untilFaults = data.until
            compare(page.iterationsCount, data.iterations)
        }

        function test_tracking_2_nothingToOptimiseIsSaid() {
            open(trackingPage, { serializedSimulationSettings: settings(), serializedEnvironment: emptyField(6, 6) })
            page.generator.requestedBarsCount = 3
            page.untilFaults = 0
            verify(!page.start())
            verify(!page.generator.busy)
            verify(page.statusText.indexOf("Nothing to optimise") === 0, page.statusText)
            compare(page.fieldView.cpp.barsCount, 0)
            verify(!page.stateChanged)
        }

        // A value a field marks as out of its range is not used: the run stays disabled (and
        // start refuses) until the field is back in range; "until" counts only with Repeat on.
        function test_tracking_2a_outOfRangeFieldsKeepTheRunDisabled_data() {
            return [
                { tag: "until 1000", field: "untilEdit", bad: 1000, good: 100, repeat: true, blocks: true },
                { tag: "until -1", field: "untilEdit", bad: -1, good: 0, repeat: true, blocks: true },
                { tag: "until 1000 without Repeat", field: "untilEdit", bad: 1000, good: 10, repeat: false, blocks: false },
                { tag: "bars 101", field: "barsCountEdit", bad: 101, good: 3, repeat: true, blocks: true }
            ]
        }

        function test_tracking_2a_outOfRangeFieldsKeepTheRunDisabled(data) {
            open(trackingPage, { serializedSimulationSettings: settings(), serializedEnvironment: emptyField(6, 6) })
            page.generator.requestedBarsCount = 3
            page.repeat = data.repeat
            var run = findChild(page, "runButton")
            var edit = findChild(page, data.field)
            edit.textInput.text = String(data.bad)
            compare(edit.value, data.bad)
            compare(edit.outOfRange, true)
            compare(run.enabled, !data.blocks)
            if (data.blocks) {
                mouseClick(run)
                verify(!page.generator.busy)
                verify(!page.start())
                compare(page.fieldView.cpp.barsCount, 0)
            }
            edit.textInput.text = String(data.good)
            verify(run.enabled)
        }

        function test_features_0_outOfRangeFieldsKeepTheRunDisabled() {
            open(featuresPage, { serializedSimulationSettings: settings(), serializedEnvironment: emptyField(6, 6) })
            var run = findChild(page, "runButton")
            var edit = findChild(page, "populationSizeEdit")
            verify(run.enabled)
            edit.textInput.text = "10000"
            verify(edit.outOfRange)
            verify(!run.enabled)
            verify(!page.start())
            verify(!page.generator.busy)
            edit.textInput.text = "500"
            verify(run.enabled)
        }

        function test_tracking_3_runStopAccept() {
            open(trackingPage, { serializedSimulationSettings: settings(), serializedEnvironment: emptyField(8, 8) })
            compare(page.caption, "Tracking generator")
            verify(!page.stateChanged)
            page.generator.requestedBarsCount = 8
            page.untilFaults = 100
            var run = findChild(page, "runButton")
            mouseClick(run)
            verify(page.generator.busy)
            verify(!checkButton().enabled)
            // The attempts count down and one bar per worker thread shows its progress.
            var attempts = findChild(page, "attemptsLabel")
            tryVerify(function() { return page.generator.attemptsCounter > 0 }, 60000)
            tryVerify(function() { return attempts.text !== "Attempts left: 100" }, 10000)
            verify(attempts.text.indexOf("Attempts left: ") === 0)
            tryVerify(function() { return page.generator.threadProgress.length > 0 }, 10000)
            var bars = findChild(page, "threadBars")
            compare(bars.count, page.generator.threadProgress.length)
            screenshot("TrackingGenerator")

            // A fast machine may have done the hundred attempts already.
            if (page.generator.busy) {
                mouseClick(run)
                // Said at once; the run winds down on its threads and a tick sees it end.
                compare(page.statusText, "Stopped")
                tryVerify(function() { return !page.generator.busy }, 60000)
                compare(page.statusText, "Stopped")
            } else {
                compare(page.statusText, "Finished")
            }
            verify(checkButton().enabled)
            compare(page.fieldView.cpp.barsCount, 8)
            verify(page.stateChanged)

            mouseClick(checkButton())
            compare(results.length, 1)
            compare(discards, 0)
            var decoded = records.deserialize(results[0])
            compare(decoded.bars.length, 8)
        }

        function anyPopupOpen() {
            var overlay = page.Overlay.overlay
            for (var i = 0; overlay && i < overlay.children.length; ++i) {
                if (overlay.children[i].visible)
                    return true
            }
            return false
        }

        function test_tracking_4_backCancelsABusyModelFirst() {
            // Large enough that a hundred attempts outlast the key press.
            open(trackingPage, { serializedSimulationSettings: settings(), serializedEnvironment: emptyField(8, 8) })
            page.generator.requestedBarsCount = 8
            page.untilFaults = 100
            verify(page.start())
            verify(page.generator.busy)
            // The pointer still rests where the last test pressed "run", over this page's run
            // button: its tooltip, shown after a while, takes the first Escape for itself.
            mouseMove(page, page.width / 2, page.height / 2)
            tryVerify(function() { return !anyPopupOpen() })
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return !page.generator.busy }, 60000)
            // The random start changed the field: the close question comes before leaving.
            verify(page.dialogLoader.item !== null)
            compare(page.dialogLoader.item.objectName, "closeEditorDialog")
            compare(discards, 0)
            compare(results.length, 0)
        }

        // Routing evaluator

        // The routing starts from the sockets: without one "Evaluate" says in the footer how to
        // place one, and nothing runs.
        function test_routing_0_evaluateWithoutSocketsSaysWhy() {
            open(routingPage, { serializedEnvironment: fenrikX4(), environmentName: "FenrikX4" })
            compare(page.routing.powerSocketsCount, 0)
            mouseClick(findChild(page, "evaluateButton"))
            verify(!page.routing.busy)
            compare(page.statusText, "Place a socket first: turn on Sockets and double-click a border cell")
            verify(!page.stateChanged)
            screenshot("RoutingEvaluator-no-socket")
        }

        function test_routing_1_unchangedEscapeLeaves() {
            open(routingPage, { serializedEnvironment: fenrikX4(), environmentName: "FenrikX4" })
            compare(page.caption, "Routing evaluator")
            compare(page.fieldView.cpp.barsCount, 13)
            verify(page.fieldView.cameraControlZoomOnly)
            screenshot("RoutingEvaluator-open")
            keyClick(Qt.Key_Escape)
            compare(discards, 1)
            compare(results.length, 0)
        }

        function test_routing_2_socketsCablesAndTheirMap() {
            open(routingPage, { serializedEnvironment: emptyField(6, 6), environmentName: "routing-map" })
            var routing = page.routing
            var field = "#FAFAFA"
            verify(Support.near(colourAt(Qt.point(2, 2)), field, 6), Support.describe(colourAt(Qt.point(2, 2))))

            // A cable drawn by a drag, in no network: grey strokes through the cells' centres.
            dragCells(Qt.point(1, 2), Qt.point(4, 2))
            var grey = "#9E9E9E"
            verify(Support.near(colourAt(Qt.point(2, 2)), grey, 8), Support.describe(colourAt(Qt.point(2, 2))))
            // Off the stroke the field shows.
            verify(Support.near(colourAt(Qt.point(2, 2), 0.3, 0.35), field, 8),
                   Support.describe(colourAt(Qt.point(2, 2), 0.3, 0.35)))
            // Nothing was drawn in the row above.
            verify(Support.near(colourAt(Qt.point(2, 3)), field, 8), Support.describe(colourAt(Qt.point(2, 3))))

            // "Sockets" is highlighted while on; a double click on a border cell places one.
            var sockets = findChild(page, "socketsButton")
            mouseClick(sockets)
            verify(routing.powerSocketsPlacingMode)
            verify(sockets.highlighted)
            clickCell(Qt.point(0, 2), true)
            compare(routing.powerSocketsCount, 1)
            compare(routing.getPowerSocket(0), Qt.point(0, 2))
            // An inner cell takes no socket.
            clickCell(Qt.point(3, 3), true)
            compare(routing.powerSocketsCount, 1)
            mouseClick(sockets)
            verify(!routing.powerSocketsPlacingMode)
            verify(!sockets.highlighted)

            // The glyph stands over its cell.
            var glyph = socketGlyph()
            verify(glyph)
            var centre = Support.pixelOfCell(page.fieldView, Qt.point(0, 2))
            waitForRendering(page)
            tryVerify(function() {
                return Math.abs(glyph.x + glyph.width / 2 - centre.x) < 2
                        && Math.abs(glyph.y + glyph.height / 2 - centre.y) < 2
            }, 5000)

            // Joined to the socket, the cable takes the first network's colour.
            dragCells(Qt.point(0, 2), Qt.point(1, 2))
            var red = "#E63836"
            verify(Support.near(colourAt(Qt.point(3, 2)), red, 8), Support.describe(colourAt(Qt.point(3, 2))))
            screenshot("RoutingEvaluator-cables")

            // Undo takes the last cable back, redo returns it.
            verify(routing.canUndo)
            mouseClick(findChild(page, "undoButton"))
            verify(Support.near(colourAt(Qt.point(3, 2)), grey, 8), Support.describe(colourAt(Qt.point(3, 2))))
            mouseClick(findChild(page, "redoButton"))
            verify(Support.near(colourAt(Qt.point(3, 2)), red, 8), Support.describe(colourAt(Qt.point(3, 2))))

            // Clear keeps the socket.
            mouseClick(findChild(page, "clearButton"))
            compare(routing.powerSocketsCount, 1)
            verify(Support.near(colourAt(Qt.point(2, 2)), field, 8), Support.describe(colourAt(Qt.point(2, 2))))
        }

        function test_routing_3_evaluateSaveAndLoad() {
            open(routingPage, { serializedEnvironment: fenrikX4(), environmentName: "FenrikX4" })
            var routing = page.routing
            routing.powerSocketsPlacingMode = true
            // The first free cell of the bottom row.
            for (var x = 0; x < 8 && routing.powerSocketsCount === 0; ++x)
                clickCell(Qt.point(x, 0), true)
            compare(routing.powerSocketsCount, 1)
            routing.powerSocketsPlacingMode = false

            var maxBars = findChild(page, "maxBarsForSocket")
            compare(maxBars.value, 7)
            mouseClick(findChild(page, "evaluateButton"))
            tryVerify(function() { return !routing.busy }, 60000)
            var joints = routing.straightJoints + routing.cornerJoints + routing.tJoints + routing.crossJoints
            verify(joints > 0)
            var jointsLabel = findChild(page, "jointsLabel")
            compare(jointsLabel.text, "Joints: \nstraight: " + routing.straightJoints + ", corner: "
                    + routing.cornerJoints + ",\nT: " + routing.tJoints + ", cross: " + routing.crossJoints)
            compare(findChild(page, "patchesLabel").text, "Patches: x0: " + routing.x0 + ", x1: " + routing.x1)
            screenshot("RoutingEvaluator-evaluated")

            mouseClick(findChild(page, "saveButton"))
            compare(page.statusText, "Routing saved")

            mouseClick(findChild(page, "clearButton"))
            compare(routing.straightJoints + routing.cornerJoints + routing.tJoints + routing.crossJoints, 0)
            mouseClick(findChild(page, "loadButton"))
            compare(routing.straightJoints + routing.cornerJoints + routing.tJoints + routing.crossJoints, joints)
            compare(routing.powerSocketsCount, 1)

            // A new page of the same environment finds its routing.
            page.destroy()
            page = null
            wait(0)
            open(routingPage, { serializedEnvironment: fenrikX4(), environmentName: "FenrikX4" })
            compare(page.routing.powerSocketsCount, 1)
            compare(page.routing.straightJoints + page.routing.cornerJoints + page.routing.tJoints
                    + page.routing.crossJoints, joints)
        }

        function test_routing_4_progressAndStopWhileBusy() {
            open(routingPage, { serializedEnvironment: fenrikX4(), environmentName: "busy" })
            var routing = page.routing
            routing.powerSocketsPlacingMode = true
            for (var x = 0; x < 8 && routing.powerSocketsCount === 0; ++x)
                clickCell(Qt.point(x, 7), true)
            routing.powerSocketsPlacingMode = false
            routing.evaluateRouting2()
            if (!routing.busy)
                skip("the routing finished before it could be looked at")
            verify(findChild(page, "routingProgress").visible)
            verify(!findChild(page, "evaluateButton").enabled)
            verify(!checkButton().enabled)
            mouseClick(findChild(page, "stopButton"))
            verify(!routing.busy)
            verify(findChild(page, "evaluateButton").enabled)
        }

        // Simulation settings

        function test_settings_1_editsWithinTheRangesAndReturnsThem() {
            open(settingsPage, { serializedSimulationSettings: settings() })
            compare(page.caption, "Simulation settings")
            compare(page.settingsModel.textureSize, Qt.size(101, 101))
            verify(!page.stateChanged)
            var height = findChild(page, "cameraHeightEdit")
            fuzzyCompare(height.value, 1.5, 1e-6)
            compare(height.suffix, "m")
            screenshot("SimulationSettingsEditor")

            verify(!page.edit("cameraHeight", 2.5))
            verify(!page.edit("sphereD", -0.1))
            verify(!page.stateChanged)
            var previews = 0
            page.settingsModel.textureDataChanged.connect(function() { previews += 1 })

            // Typed into its field.
            mouseClick(height.textInput)
            keySequence(StandardKey.SelectAll)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Period)
            keyClick(Qt.Key_8)
            keyClick(Qt.Key_Return)
            fuzzyCompare(page.settings.cameraHeight, 1.8, 1e-5)
            verify(page.stateChanged)
            verify(previews > 0)

            mouseClick(checkButton())
            compare(results.length, 1)
            fuzzyCompare(settingsSerializer.deserialize(results[0]).cameraHeight, 1.8, 1e-5)
        }

        // Features generator

        function test_features_1_runStopAndFeaturesLines() {
            open(featuresPage, { serializedSimulationSettings: settings(), serializedEnvironment: fenrikX4(),
                                 bestTrackingQuality: 12, currentTrackingQuality: 12, currentFeaturesQuality: 3 })
            compare(page.caption, "Features generator")
            compare(page.generator.bestTrackingQuality, 12)
            compare(findChild(page, "standardLabel").text, "Standard: 12")

            // Held down, "Show features" draws the features with the editor model's constructor.
            var show = findChild(page, "showFeaturesButton")
            mousePress(show)
            verify(page.featuresEditor.displayFeaturesMode)
            verify(page.featuresEditor.featuresConstructor !== null)
            verify(page.featuresMesh.constructor === page.featuresEditor.featuresConstructor)
            screenshot("FeaturesGenerator-features")
            mouseRelease(show)
            verify(!page.featuresEditor.displayFeaturesMode)
            page.forceActiveFocus()
            keyPress(Qt.Key_F)
            verify(page.featuresEditor.displayFeaturesMode)
            keyRelease(Qt.Key_F)
            verify(!page.featuresEditor.displayFeaturesMode)

            page.populationSize = 100
            mouseClick(findChild(page, "runButton"))
            verify(page.generator.busy)
            verify(!checkButton().enabled)
            tryVerify(function() { return page.generator.optimizationProgress.length > 0
                                   || page.generator.optimizerInitializationProgress > 0 }, 60000)
            screenshot("FeaturesGenerator-running")
            mouseClick(findChild(page, "runButton"))
            verify(!page.generator.busy)
            verify(checkButton().enabled)
        }
    }
}
