import QtQuick 2.12
import QtTest 1.12
import OndrixService 1.0
import "qrc:/EnvironmentRigidEditor"
import "FieldViewTestSupport.js" as Support

// The field view holding "FenrikX4" in a real window: pointer gestures become clicks and drags
// on cells, pan mode reports nothing, the camera zooms within its limits about the pointer and
// returns on a right double click, and a view laid out after creation at size 0 shows its field.
// The view is 600 x 500 pixels right of a 100 pixel strip; the 8 x 8 field of 0.6 m cells with
// a cell of margin fits 6 m into 500 pixels: one cell is 50 pixels.
Item {
    id: root
    width: 700
    height: 500

    VuntEnvironmentSerializer_cpp {
        id: containers
    }

    VuntEnvironmentRigidSerializer_cpp {
        id: records
    }

    RigidFieldEdit {
        id: fieldView
        anchors.fill: parent
        cameraControlZoomOnly: true
    }

    SignalSpy { id: clickedSpy; target: fieldView; signalName: "clicked" }
    SignalSpy { id: outsideSpy; target: fieldView; signalName: "clickedOutsideField" }
    SignalSpy { id: doubleClickedSpy; target: fieldView; signalName: "doubleClicked" }
    SignalSpy { id: dragStartedSpy; target: fieldView; signalName: "dragStarted" }
    SignalSpy { id: dragTargetSpy; target: fieldView; signalName: "dragTargetChanged" }
    SignalSpy { id: dragStoppedSpy; target: fieldView; signalName: "dragStopped" }

    Component {
        id: lateView
        RigidFieldEdit {
            width: 0
            height: 0
        }
    }

    TestCase {
        id: test
        name: "FieldViewGestures"
        when: windowShown

        readonly property var spies: [clickedSpy, outsideSpy, doubleClickedSpy, dragStartedSpy, dragTargetSpy,
            dragStoppedSpy]

        function initTestCase() {
            var container = containers.deserialize(Support.decodeBase64(Support.fenrikX4))
            compare(container.kind, "Rigid")
            fieldView.serializedEnvironment = container.data
            compare(fieldView.fieldSize, Qt.size(8, 8))
            fuzzyCompare(fieldView.cellSize, 0.6, 1e-6)
        }

        function init() {
            fieldView.cameraControlEnabled = true
            fieldView.cameraControlZoomOnly = true
            fieldView.cameraController.reset()
            for (var i = 0; i < spies.length; ++i)
                spies[i].clear()
        }

        // Pixel of the viewport at the centre of a cell.
        function pixelOf(view, cell) {
            return Support.pixelOfCell(view, cell)
        }

        function gesture(from, dx, dy) {
            mousePress(fieldView.viewport, from.x, from.y)
            mouseMove(fieldView.viewport, from.x + dx / 2, from.y + dy / 2, -1, Qt.LeftButton)
            mouseMove(fieldView.viewport, from.x + dx, from.y + dy, -1, Qt.LeftButton)
            mouseRelease(fieldView.viewport, from.x + dx, from.y + dy)
        }

        function test_1_fittedView() {
            fuzzyCompare(fieldView.cameraController.scale, 6 / 500, 1e-6)
            compare(pixelOf(fieldView, Qt.point(0, 0)), Qt.point(125, 425))
            compare(pixelOf(fieldView, Qt.point(7, 7)), Qt.point(475, 75))
        }

        function test_2_clickOrDrag_data() {
            return [
                { tag: "19 px right", dx: 19, dy: 0, drag: false },
                { tag: "21 px right", dx: 21, dy: 0, drag: true },
                { tag: "19 px up", dx: 0, dy: -19, drag: false },
                { tag: "21 px up", dx: 0, dy: -21, drag: true },
                { tag: "13, 14 px (19.1)", dx: 13, dy: 14, drag: false },
                { tag: "15, 15 px (21.2)", dx: 15, dy: 15, drag: true }
            ]
        }

        function test_2_clickOrDrag(data) {
            var from = pixelOf(fieldView, Qt.point(3, 4))
            gesture(from, data.dx, data.dy)
            if (data.drag) {
                compare(clickedSpy.count, 0)
                compare(dragStartedSpy.count, 1)
                compare(dragStartedSpy.signalArguments[0][0], Qt.point(3, 4))
                compare(dragTargetSpy.count, 1)
                compare(dragTargetSpy.signalArguments[0][0], Qt.point(3, 4))
                compare(dragStoppedSpy.count, 1)
            } else {
                compare(clickedSpy.count, 1)
                compare(clickedSpy.signalArguments[0][0], Qt.point(3, 4))
                compare(dragStartedSpy.count, 0)
                compare(dragTargetSpy.count, 0)
                compare(dragStoppedSpy.count, 0)
            }
            compare(doubleClickedSpy.count, 0)
            verify(!fieldView.isDragging)
            verify(!fieldView.pressed)
        }

        function test_3_aDragFollowsTheCells() {
            var from = pixelOf(fieldView, Qt.point(2, 2))
            mousePress(fieldView.viewport, from.x, from.y)
            // 30 px: the drag starts on the pressed cell; then one cell right, then two up.
            mouseMove(fieldView.viewport, from.x + 30, from.y, -1, Qt.LeftButton)
            mouseMove(fieldView.viewport, from.x + 50, from.y, -1, Qt.LeftButton)
            mouseMove(fieldView.viewport, from.x + 55, from.y, -1, Qt.LeftButton)
            mouseMove(fieldView.viewport, from.x + 50, from.y - 100, -1, Qt.LeftButton)
            mouseRelease(fieldView.viewport, from.x + 50, from.y - 100)
            compare(dragStartedSpy.count, 1)
            compare(dragStartedSpy.signalArguments[0][0], Qt.point(2, 2))
            var targets = dragTargetSpy.signalArguments.map(function (a) { return a[0] })
            compare(targets, [Qt.point(2, 2), Qt.point(3, 2), Qt.point(3, 4)])
            compare(dragStoppedSpy.count, 1)
            compare(clickedSpy.count, 0)
        }

        // A busy window delivers a quick hand's moves merged: the first move it reports may
        // already lie cells away, and the release may come where no move was reported. Both
        // count as moves of the drag.
        function test_3_aDragWhoseMovesCameMerged_data() {
            return [
                { tag: "one move, released there", moves: [150], release: 150,
                  targets: [Qt.point(2, 2), Qt.point(5, 2)] },
                { tag: "released beyond the last move", moves: [30], release: 150,
                  targets: [Qt.point(2, 2), Qt.point(3, 2), Qt.point(5, 2)] },
                { tag: "one move back onto the pressed cell", moves: [150], release: 0,
                  targets: [Qt.point(2, 2), Qt.point(5, 2), Qt.point(2, 2)] }
            ]
        }

        function test_3_aDragWhoseMovesCameMerged(data) {
            var from = pixelOf(fieldView, Qt.point(2, 2))
            mousePress(fieldView.viewport, from.x, from.y)
            for (var i = 0; i < data.moves.length; ++i)
                mouseMove(fieldView.viewport, from.x + data.moves[i], from.y, -1, Qt.LeftButton)
            mouseRelease(fieldView.viewport, from.x + data.release, from.y)
            compare(dragStartedSpy.count, 1)
            compare(dragStartedSpy.signalArguments[0][0], Qt.point(2, 2))
            var targets = dragTargetSpy.signalArguments.map(function (a) { return a[0] })
            compare(targets, data.targets)
            compare(dragStoppedSpy.count, 1)
            compare(clickedSpy.count, 0)
            verify(!fieldView.isDragging)
        }

        function test_4_outsideTheField() {
            // Pixel (20, 20) is world (-3.36, 2.76): cell (-2, 8), left of and above the field.
            mousePress(fieldView.viewport, 20, 20)
            mouseMove(fieldView.viewport, 45, 20, -1, Qt.LeftButton)
            mouseRelease(fieldView.viewport, 45, 20)
            compare(dragStartedSpy.count, 1)
            compare(dragStartedSpy.signalArguments[0][0], Qt.point(-2, 8))
            compare(dragTargetSpy.signalArguments[0][0], Qt.point(-2, 8))

            mouseClick(fieldView.viewport, 20, 20)
            compare(clickedSpy.count, 0)
            compare(outsideSpy.count, 1)
        }

        function test_5_doubleClickOnACell() {
            var at = pixelOf(fieldView, Qt.point(5, 1))
            mouseDoubleClickSequence(fieldView.viewport, at.x, at.y)
            compare(doubleClickedSpy.count, 1)
            compare(doubleClickedSpy.signalArguments[0][0], Qt.point(5, 1))
            mouseDoubleClickSequence(fieldView.viewport, 20, 20)
            compare(doubleClickedSpy.count, 1)
        }

        function test_6_panModeMovesTheCameraAndReportsNothing() {
            fieldView.cameraControlZoomOnly = false
            var from = pixelOf(fieldView, Qt.point(3, 4))
            gesture(from, 40, 0)
            mouseClick(fieldView.viewport, from.x, from.y)
            for (var i = 0; i < spies.length; ++i)
                compare(spies[i].count, 0, spies[i].signalName)
            // 40 px at 0.012 m per pixel, within the 0.6 m the 7.2 m wide view may move.
            fuzzyCompare(fieldView.cameraController.cameraPosition.x, -0.48, 1e-4)
            // Further than allowed: the field stays inside the view.
            gesture(from, 200, 0)
            fuzzyCompare(fieldView.cameraController.cameraPosition.x, -0.6, 1e-4)
        }

        function test_7_rightDoubleClickResetsTheCamera() {
            fieldView.cameraControlZoomOnly = false
            mouseWheel(fieldView.viewport, 200, 200, 0, 360)
            gesture(Qt.point(300, 250), 30, 30)
            verify(fieldView.cameraController.scale < 0.0119)
            verify(fieldView.cameraController.cameraPosition.x !== 0)
            mouseDoubleClickSequence(fieldView.viewport, 300, 250, Qt.RightButton)
            compare(fieldView.cameraController.cameraPosition, Qt.vector3d(0, 0, 0))
            fuzzyCompare(fieldView.cameraController.scale, 0.012, 1e-6)
            compare(pixelOf(fieldView, Qt.point(0, 0)), Qt.point(125, 425))
        }

        function test_8_wheelZoomsWithinLimitsAboutThePointer() {
            var controller = fieldView.cameraController
            // The fitted view is the largest: zooming out stays there.
            mouseWheel(fieldView.viewport, 300, 250, 0, -120)
            fuzzyCompare(controller.scale, controller.maxScale, 1e-9)
            fuzzyCompare(controller.maxScale, 0.012, 1e-9)

            // One step in about a pixel inside the field: the world point under it stays.
            var pointer = Qt.point(300, 325)
            var before = fieldView.camera.pixelToWorld(pointer.x, pointer.y)
            var cellBefore = fieldView.cellAt(pointer.x, pointer.y)
            mouseWheel(fieldView.viewport, pointer.x, pointer.y, 0, 120)
            // Zoom steps are whole quarter octaves: the fitted scale lies between two of them.
            fuzzyCompare(controller.scale, controller.scaleOf(controller.stepsOf(0.012) + 1), 1e-9)
            var after = (function () {
                fieldView.updateCamera()
                return fieldView.camera.pixelToWorld(pointer.x, pointer.y)
            })()
            fuzzyCompare(after.x, before.x, 1e-4)
            fuzzyCompare(after.y, before.y, 1e-4)
            compare(fieldView.cellAt(pointer.x, pointer.y), cellBefore)

            // Twenty steps in reach the smallest scale, a fifth of the fitted one.
            for (var i = 0; i < 20; ++i)
                mouseWheel(fieldView.viewport, 200, 150, 0, 120)
            fuzzyCompare(controller.scale, controller.minScale, 1e-9)
            fuzzyCompare(controller.minScale, 0.0024, 1e-9)
            compare(controller.zoomSteps, controller.stepsOf(0.0024))
            // The camera keeps the field covering the view.
            verify(Math.abs(controller.cameraPosition.x) <= (600 * 0.0024 - 6) / -2 + 1e-6)
            // One step out from the limit is a quarter octave again.
            mouseWheel(fieldView.viewport, 200, 150, 0, -120)
            fuzzyCompare(controller.scale, 1 / Math.pow(2, (controller.stepsOf(0.0024) - 1) / 4), 1e-9)
        }

        function test_9_aViewLaidOutAfterCreationShowsItsField() {
            var view = lateView.createObject(root)
            view.serializedEnvironment = records.serializeFromScheme({ schemeName: "yellow", size: { x: 4, y: 4 },
                                                                       bars: [], ceiling: false, height: 0 })
            var controller = view.cameraController
            verify(controller.scale > 0 && isFinite(controller.scale), "scale " + controller.scale)
            verify(isFinite(controller.minScale) && isFinite(controller.maxScale))
            view.width = 700
            view.height = 500
            // 4 cells and two of margin, 3.6 m, across 500 pixels.
            tryVerify(function () { return Math.abs(controller.scale - 3.6 / 500) < 1e-9 }, 2000,
                      "scale " + controller.scale)
            fuzzyCompare(controller.maxScale, 3.6 / 500, 1e-9)
            // Cell (1, 1), centred 100 + 300 - 42 px across and 250 + 42 px down, shows the field.
            var image = null
            var centre = null
            for (var attempt = 0; attempt < 100; ++attempt) {
                view.viewport.markDirty()
                image = grabImage(view)
                centre = image.pixel(100 + 300 - 42, 250 + 42)
                if (Support.near(centre, "#fafafa", 6))
                    break
                wait(50)
            }
            screenshots.save(image, "field-laid-out-late.png")
            verify(Support.near(centre, "#fafafa", 6), "field colour at a cell's centre, found " + Support.describe(centre))
            verify(Support.near(image.pixel(110, 10), "#424242", 6), "clear colour outside the field")
            view.destroy()
        }
    }
}
