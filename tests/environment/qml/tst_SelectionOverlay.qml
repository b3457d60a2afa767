import QtQuick 2.12
import QtTest 1.12
import OndrixService 1.0
import "qrc:/EnvironmentRigidEditor"
import "FieldViewTestSupport.js" as Support

// The selection overlay inside a field view of an empty 6 x 6 field: clicks pick cells, a drag
// from an unselected cell selects its rectangle, a drag from a selected cell is handed on as a
// move, and the keys Ctrl, I, A and Space act on the selection.
Item {
    id: root
    width: 700
    height: 500

    VuntEnvironmentRigidSerializer_cpp {
        id: records
    }

    RigidFieldEdit {
        id: fieldView
        anchors.fill: parent
        cameraControlZoomOnly: true

        SelectionTool {
            id: tool
            fieldEdit: fieldView
        }
    }

    SignalSpy { id: moveStartedSpy; target: tool; signalName: "dragStarted" }
    SignalSpy { id: moveTargetSpy; target: tool; signalName: "dragTargetChanged" }
    SignalSpy { id: moveStoppedSpy; target: tool; signalName: "dragStopped" }

    TestCase {
        name: "SelectionOverlay"
        when: windowShown

        function initTestCase() {
            fieldView.serializedEnvironment = records.serializeFromScheme({ schemeName: "yellow", size: { x: 6, y: 6 },
                                                                            bars: [], ceiling: false, height: 0 })
            compare(fieldView.fieldSize, Qt.size(6, 6))
        }

        function init() {
            tool.clear()
            tool.enabled = true
            moveStartedSpy.clear()
            moveTargetSpy.clear()
            moveStoppedSpy.clear()
        }

        function pixelOf(cell) {
            return Support.pixelOfCell(fieldView, cell)
        }

        function drag(fromCell, toCell) {
            var from = pixelOf(fromCell)
            var to = pixelOf(toCell)
            mousePress(fieldView.viewport, from.x, from.y)
            mouseMove(fieldView.viewport, from.x + 25, from.y, -1, Qt.LeftButton)
            mouseMove(fieldView.viewport, to.x, to.y, -1, Qt.LeftButton)
            mouseRelease(fieldView.viewport, to.x, to.y)
        }

        function selected(cells) {
            return cells.map(function (c) { return tool.cpp.isCellSelected(Qt.point(c[0], c[1])) })
        }

        function test_click() {
            var at = pixelOf(Qt.point(1, 2))
            mouseClick(fieldView.viewport, at.x, at.y)
            compare(tool.cpp.selectedCellsCount, 1)
            verify(tool.cpp.isCellSelected(Qt.point(1, 2)))
            // Another click replaces the selection; a click outside the field clears it.
            at = pixelOf(Qt.point(4, 4))
            mouseClick(fieldView.viewport, at.x, at.y)
            compare(selected([[1, 2], [4, 4]]), [false, true])
            mouseClick(fieldView.viewport, 20, 20)
            compare(tool.cpp.selectedCellsCount, 0)
        }

        function test_regionDrag() {
            drag(Qt.point(4, 1), Qt.point(2, 3))
            compare(tool.cpp.selectedCellsCount, 9)
            compare(selected([[2, 1], [4, 3], [3, 2], [1, 1], [5, 3]]), [true, true, true, false, false])
            verify(!tool.selectionActive)
            verify(!tool.cpp.selectionActive)
            compare(moveStartedSpy.count, 0)
            // With Ctrl held a region from an unselected cell is taken away: (4, 2) and (4, 3).
            tool.forceActiveFocus()
            keyPress(Qt.Key_Control)
            drag(Qt.point(5, 3), Qt.point(4, 2))
            keyRelease(Qt.Key_Control)
            compare(tool.cpp.selectedCellsCount, 7)
            compare(selected([[4, 2], [4, 3], [4, 1], [3, 3]]), [false, false, true, true])
        }

        function test_movingDrag() {
            drag(Qt.point(1, 1), Qt.point(2, 2))
            compare(tool.cpp.selectedCellsCount, 4)
            drag(Qt.point(2, 2), Qt.point(4, 3))
            compare(moveStartedSpy.count, 1)
            compare(moveStartedSpy.signalArguments[0][0], Qt.point(2, 2))
            var targets = moveTargetSpy.signalArguments.map(function (a) { return a[0] })
            compare(targets[0], Qt.point(2, 2))
            compare(targets[targets.length - 1], Qt.point(4, 3))
            compare(moveStoppedSpy.count, 1)
            // Moving is the page's business: the selection itself is unchanged.
            compare(tool.cpp.selectedCellsCount, 4)
            verify(tool.cpp.isCellSelected(Qt.point(1, 1)))
        }

        function test_keys() {
            tool.forceActiveFocus()
            verify(tool.activeFocus)
            keyPress(Qt.Key_Control)
            verify(tool.subtractMode)
            keyRelease(Qt.Key_Control)
            verify(!tool.subtractMode)

            keyClick(Qt.Key_A)
            compare(tool.cpp.selectedCellsCount, 36)
            keyClick(Qt.Key_I)
            compare(tool.cpp.selectedCellsCount, 0)
            var at = pixelOf(Qt.point(0, 0))
            mouseClick(fieldView.viewport, at.x, at.y)
            tool.forceActiveFocus()
            keyClick(Qt.Key_I)
            compare(tool.cpp.selectedCellsCount, 35)
            keyClick(Qt.Key_Space)
            compare(tool.cpp.selectedCellsCount, 0)
        }

        function test_disabledToolIgnoresTheView() {
            tool.enabled = false
            var at = pixelOf(Qt.point(1, 2))
            mouseClick(fieldView.viewport, at.x, at.y)
            compare(tool.cpp.selectedCellsCount, 0)
        }

        function test_zDrawnRegionAndSelection() {
            drag(Qt.point(0, 0), Qt.point(1, 1))
            // The selected cells carry the mark (a translucent blue); the others stay plain.
            var image = null
            var marked = null
            var plain = null
            for (var attempt = 0; attempt < 100; ++attempt) {
                fieldView.viewport.markDirty()
                image = grabImage(root)
                var m = pixelOf(Qt.point(0, 0))
                var p = pixelOf(Qt.point(3, 3))
                marked = image.pixel(100 + m.x, m.y)
                plain = image.pixel(100 + p.x, p.y)
                if (marked.b > marked.r + 0.1 && Math.abs(plain.r - plain.b) < 0.03)
                    break
                wait(50)
            }
            screenshots.save(image, "selection-overlay.png")
            verify(marked.b > marked.r + 0.1, "selected cell " + marked)
            verify(Math.abs(plain.r - plain.b) < 0.03, "plain cell " + plain)
        }
    }
}
