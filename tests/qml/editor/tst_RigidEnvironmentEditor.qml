import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import OndrixService 1.0
import "qrc:/EnvironmentRigidEditor"
import "qrc:/Components"
import "../../environment/qml/FieldViewTestSupport.js" as Support

// The rigid environment editor page on "FenrikX4" in a real window, pushed on a page stack the
// way the environment page pushes it: bar placement by dragging, removal by double click, undo
// and redo keys, the lock choice, the parameters dialog's write order, leaving with and without
// changes, and saves the store takes or refuses.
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

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: Item {}
    }

    property var saved: []
    property bool storeAccepts: true
    property int discarded: 0
    property int returned: 0

    function fenrik() {
        return containers.deserialize(Support.decodeBase64(Support.fenrikX4)).data
    }

    // The card of the record the last editor opened.
    RigidEnvironmentPreview {
        id: card
        width: 100
        height: 100
    }

    function openEditor(isNew, record) {
        var editor = stack.push(Qt.resolvedUrl("qrc:/EnvironmentRigidEditor/RigidEnvironmentEditor.qml"), {
            environmentName: "FenrikX4",
            initialEnvironmentName: "FenrikX4",
            isNewEnvironment: isNew === true,
            serializedEnvironment: record !== undefined ? record : fenrik(),
            checkEnvironmentNameExisting: function(name) { return name === "Fenrik" || name === "FenrikX4" },
            saveFunction: function(data) {
                window.saved.push(data)
                return window.storeAccepts
            },
            returnResultDelegate: function(result) { window.returned += 1 },
            discardDelegate: function() { window.discarded += 1 }
        })
        return editor
    }

    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findByName(item.children[i], name)
            if (found)
                return found
        }
        if (item.contentItem && item.contentItem !== item) {
            var inContent = findByName(item.contentItem, name)
            if (inContent)
                return inContent
        }
        return null
    }

    TestCase {
        id: test
        name: "RigidEnvironmentEditor"
        when: windowShown

        property var editor: null

        function init() {
            window.saved = []
            window.storeAccepts = true
            window.discarded = 0
            window.returned = 0
            editor = openEditor(false)
            verify(editor)
            tryCompare(stack, "busy", false)
            compare(editor.fieldView.cpp.barsCount, 13)
            tryVerify(function() { return editor.fieldView.cameraController.width > 0 })
        }

        function cleanup() {
            if (editor && editor.dialogLoader.item)
                editor.dialogLoader.item.dialog.close()
            while (stack.depth > 1)
                stack.pop(null, StackView.Immediate)
            editor = null
            wait(0)
        }

        function pixelOf(cell, dx, dy) {
            return Support.pixelOfCell(editor.fieldView, cell, dx, dy)
        }

        // A left-button drag on the field from one cell to another, in small steps.
        function drag(from, to, release) {
            var view = editor.fieldView.viewport
            var a = pixelOf(from)
            var b = pixelOf(to)
            mousePress(view, a.x, a.y)
            for (var i = 1; i <= 4; ++i)
                mouseMove(view, a.x + (b.x - a.x) * i / 4, a.y + (b.y - a.y) * i / 4, -1, Qt.LeftButton)
            if (release !== false)
                mouseRelease(view, b.x, b.y)
        }

        // A free cell from which a bar of direction 0 fits.
        function freeCellForDirection0() {
            var cpp = editor.fieldView.cpp
            for (var y = 1; y < 7; ++y) {
                for (var x = 0; x < 5; ++x) {
                    if (barAt(Qt.point(x, y)) === null && cpp.isBarAcceptable(x, y, 0))
                        return Qt.point(x, y)
                }
            }
            return null
        }

        // A drag that places a bar somewhere on the field, in whichever direction fits: its start
        // and end cells.
        function freePlacement() {
            var cpp = editor.fieldView.cpp
            var steps = [Qt.point(2, 0), Qt.point(0, 2), Qt.point(-2, 0), Qt.point(0, -2)]
            for (var y = 0; y < cpp.fieldSize.height; ++y) {
                for (var x = 0; x < cpp.fieldSize.width; ++x) {
                    for (var d = 0; d < 4; ++d) {
                        if (cpp.isBarAcceptable(x, y, d))
                            return { from: Qt.point(x, y), to: Qt.point(x + steps[d].x, y + steps[d].y) }
                    }
                }
            }
            return null
        }

        function barAt(cell) {
            var cpp = editor.fieldView.cpp
            for (var i = 0; i < cpp.barsCount; ++i) {
                var bar = cpp.getBar(i)
                if (bar.x === cell.x && bar.y === cell.y)
                    return bar
            }
            return null
        }

        function sameBytes(a, b) {
            var x = new Uint8Array(a)
            var y = new Uint8Array(b)
            if (x.length !== y.length)
                return false
            for (var i = 0; i < x.length; ++i) {
                if (x[i] !== y[i])
                    return false
            }
            return true
        }

        function barCells() {
            var cpp = editor.fieldView.cpp
            var cells = []
            for (var i = 0; i < cpp.barsCount; ++i) {
                var bar = cpp.getBar(i)
                cells.push(Qt.point(bar.x, bar.y))
            }
            return cells
        }

        function test_direction_of_a_drag_data() {
            return [
                { tag: "+x", x: 3, y: 0, direction: 0 },
                { tag: "2 right 1 up", x: 2, y: 1, direction: 0 },
                { tag: "2 right 1 down", x: 2, y: -1, direction: 0 },
                { tag: "+y", x: 0, y: 2, direction: 1 },
                { tag: "-x", x: -1, y: 0, direction: 2 },
                { tag: "-y", x: 0, y: -4, direction: 3 },
                { tag: "diagonal +x +y", x: 2, y: 2, direction: 1 },
                { tag: "diagonal +x -y", x: 2, y: -2, direction: 3 },
                { tag: "diagonal -x -y", x: -1, y: -1, direction: 2 },
                { tag: "diagonal -x +y", x: -3, y: 3, direction: 2 }
            ]
        }

        function test_direction_of_a_drag(data) {
            compare(editor.getDirection(data.x, data.y), data.direction)
        }

        function test_a_drag_in_edit_mode_places_a_bar_and_back_to_the_start_places_none() {
            editor.setMode("edit")
            var start = freeCellForDirection0()
            verify(start !== null)

            drag(start, Qt.point(start.x, start.y), false)
            mouseRelease(editor.fieldView.viewport, pixelOf(start).x, pixelOf(start).y)
            compare(editor.fieldView.cpp.barsCount, 13)

            drag(start, Qt.point(start.x + 2, start.y + 1), false)
            compare(editor.workingBar.direction, 0)
            verify(editor.workingBar.shown)
            // Back to the start cell: the preview goes and nothing is placed.
            var view = editor.fieldView.viewport
            var a = pixelOf(start)
            mouseMove(view, a.x, a.y, -1, Qt.LeftButton)
            compare(editor.dragDirection, -1)
            mouseRelease(view, a.x, a.y)
            compare(editor.fieldView.cpp.barsCount, 13)
            verify(!editor.workingBar.shown)

            drag(start, Qt.point(start.x + 2, start.y + 1))
            compare(editor.fieldView.cpp.barsCount, 14)
            compare(barAt(start).z, 0)
            verify(editor.stateChanged)
        }

        function test_an_exact_diagonal_previews_direction_1() {
            editor.setMode("edit")
            drag(Qt.point(2, 2), Qt.point(4, 4), false)
            compare(editor.workingBar.direction, 1)
            mouseRelease(editor.fieldView.viewport, pixelOf(Qt.point(4, 4)).x, pixelOf(Qt.point(4, 4)).y)
            verify(!editor.workingBar.shown)
        }

        function test_a_double_click_removes_a_bar_in_edit_mode_only() {
            var cell = barCells()[0]
            var p = pixelOf(cell)
            mouseDoubleClickSequence(editor.fieldView.viewport, p.x, p.y)
            compare(editor.fieldView.cpp.barsCount, 13)
            verify(!editor.stateChanged)

            editor.setMode("edit")
            mouseDoubleClickSequence(editor.fieldView.viewport, p.x, p.y)
            compare(editor.fieldView.cpp.barsCount, 12)
            compare(barAt(cell), null)
        }

        function test_ctrl_z_undoes_in_edit_mode_only() {
            var cell = barCells()[0]
            editor.fieldView.cpp.removeBar(cell.x, cell.y)
            compare(editor.fieldView.cpp.barsCount, 12)

            editor.forceActiveFocus()
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(editor.fieldView.cpp.barsCount, 12)

            editor.setMode("selection")
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(editor.fieldView.cpp.barsCount, 12)

            editor.setMode("edit")
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(editor.fieldView.cpp.barsCount, 13)
            keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
            compare(editor.fieldView.cpp.barsCount, 12)
            // Escape still stands in for Back: the changed page asks first.
            keyClick(Qt.Key_Escape)
            verify(editor.dialogLoader.item)
            compare(editor.dialogLoader.item.objectName, "closeEditorDialog")
            compare(stack.depth, 2)
        }

        function test_lock_choice_shows_mixed_then_locks_all() {
            var cells = barCells()
            var first = cells[0]
            var second = cells[1]
            editor.setMode("selection")
            var tool = editor.selectionTool.cpp
            var model = editor.editorModel
            var box = findByName(editor, "lockStateBox")
            verify(!box.enabled)

            tool.clicked(first)
            compare(box.count, 4)
            verify(box.enabled)
            box.activated(3)
            compare(model.selectedBarsLockState, 3)
            compare(box.currentText, "locked")
            tool.clicked(second)
            verify(model.selectedBarsLockState !== 3)

            // Both, one locked and one not.
            tool.subtractMode = true
            tool.clicked(first)
            tool.subtractMode = false
            compare(model.selectedBarsLockState, 4)
            compare(box.count, 5)
            compare(box.currentText, "mixed")

            box.activated(3)
            compare(model.selectedBarsLockState, 3)
            compare(box.count, 4)
            compare(box.currentText, "locked")
            tool.clicked(second)
            compare(model.selectedBarsLockState, 3)
            compare(box.currentText, "locked")
        }

        function test_keep_editing_keeps_the_page_and_discard_leaves() {
            editor.fieldView.cpp.rotate(true)
            verify(editor.stateChanged)
            mouseClick(findByName(editor, "editorToolbar"), 30, 20)
            var dialog = editor.dialogLoader.item
            verify(dialog)
            tryCompare(dialog.dialog, "opened", true)
            mouseClick(findByName(dialog.dialogButtonsItem, "keepEditingButton"))
            tryCompare(dialog.dialog, "visible", false)
            compare(stack.depth, 2)
            compare(stack.currentItem, editor)
            compare(window.discarded, 0)

            editor.navigateBack(true)
            dialog = editor.dialogLoader.item
            tryCompare(dialog.dialog, "opened", true)
            mouseClick(findByName(dialog.dialogButtonsItem, "discardButton"))
            compare(stack.depth, 1)
            compare(window.discarded, 1)
            compare(window.saved.length, 0)
        }

        function test_apply_stores_before_leaving() {
            editor.fieldView.cpp.rotate(true)
            window.storeAccepts = false
            editor.navigateBack(true)
            var dialog = editor.dialogLoader.item
            tryCompare(dialog.dialog, "opened", true)
            mouseClick(findByName(dialog.dialogButtonsItem, "applyButton"))
            // The store refused: the page stays, still changed.
            compare(stack.depth, 2)
            verify(editor.stateChanged)
            compare(window.saved.length, 1)

            window.storeAccepts = true
            editor.navigateBack(true)
            dialog = editor.dialogLoader.item
            tryCompare(dialog.dialog, "opened", true)
            mouseClick(findByName(dialog.dialogButtonsItem, "applyButton"))
            compare(stack.depth, 1)
            compare(window.saved.length, 2)
            compare(window.returned, 1)
        }

        function test_an_unchanged_page_leaves_without_the_question() {
            verify(!editor.stateChanged)
            editor.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(stack.depth, 1)
            compare(window.discarded, 1)
        }

        function test_a_new_environment_counts_as_changed() {
            stack.pop(null, StackView.Immediate)
            editor = openEditor(true)
            verify(editor.stateChanged)
            verify(findByName(editor, "saveButton").enabled)
        }

        function test_parameters_keep_the_ceiling_through_undo_and_redo() {
            compare(editor.fieldView.ceiling, false)
            var height = editor.fieldView.markersHeight
            mouseClick(findByName(editor, "parametersButton"))
            var dialog = editor.dialogLoader.item
            verify(dialog)
            compare(dialog.objectName, "parametersDialog")
            tryCompare(dialog.dialog, "opened", true)
            compare(dialog.fieldSizeX, 8)
            compare(dialog.fieldSizeY, 8)
            compare(dialog.environmentName, "FenrikX4")
            // Its own name is accepted although it is taken; a name the store refuses is not.
            dialog.environmentName = "a/b"
            verify(!dialog.accept())
            compare(dialog.nameError, "Error: invalid name")
            dialog.environmentName = "FenrikX4"
            dialog.ceiling = true
            dialog.markersHeight = height + 1.5
            dialog.setSizeX(9)
            verify(dialog.accept())
            compare(editor.fieldView.ceiling, true)
            compare(editor.fieldView.fieldSize, Qt.size(9, 8))
            fuzzyCompare(editor.fieldView.markersHeight, height + 1.5, 1e-5)

            editor.fieldView.cpp.undo()
            compare(editor.fieldView.ceiling, false)
            compare(editor.fieldView.fieldSize, Qt.size(8, 8))
            editor.fieldView.cpp.redo()
            compare(editor.fieldView.ceiling, true)
            compare(editor.fieldView.fieldSize, Qt.size(9, 8))
            fuzzyCompare(editor.fieldView.markersHeight, height + 1.5, 1e-5)
        }

        function test_a_rename_in_the_parameters_moves_the_name_only_when_stored() {
            editor.openParametersDialog()
            var dialog = editor.dialogLoader.item
            tryCompare(dialog.dialog, "opened", true)
            dialog.environmentName = "Fenrik"
            verify(!dialog.accept())
            compare(dialog.nameError, "Error: this name is already exist")
            dialog.environmentName = "Hall"
            verify(dialog.accept())
            compare(editor.environmentName, "Hall")
            verify(editor.stateChanged)

            tryCompare(dialog.dialog, "visible", false)
            window.storeAccepts = false
            mouseClick(findByName(editor, "saveButton"))
            compare(window.saved.length, 1)
            verify(editor.stateChanged)
            compare(editor.initialEnvironmentName, "FenrikX4")
            compare(findByName(editor, "statusLabel").text, "Failed to save \"Hall\"")
            verify(findByName(editor, "saveButton").enabled)

            window.storeAccepts = true
            verify(editor.save())
            verify(!editor.stateChanged)
            compare(editor.initialEnvironmentName, "Hall")
            compare(window.saved.length, 2)
            compare(records.deserialize(window.saved[1]).size.x, 8)
            verify(!findByName(editor, "saveButton").enabled)
        }

        // A 100 x 100 "yellow" field with a bar of each rotation near its middle.
        function fullSizeRecord() {
            var bars = [[44, 44, 0], [56, 44, 1], [44, 56, 2], [56, 56, 3]]
            return records.serializeFromScheme({ schemeName: "yellow", size: { x: 100, y: 100 }, ceiling: false,
                                                 height: 0, bars: bars.map(function (b) {
                                                     return { _position: { x: b[0], y: b[1] }, _properties: b[2] } }) })
        }

        // Zoomed in about a cell with the wheel, as a hand would: the whole 100 x 100 field gives a
        // cell a few pixels, less than a drag needs.
        function zoomInAbout(cell) {
            var p = pixelOf(cell)
            for (var i = 0; i < 8; ++i)
                mouseWheel(editor.fieldView.viewport, p.x, p.y, 0, 120)
        }

        // Where the field view draws each bar's lock icon, in field coordinates: its record's ICON,
        // where the icons' shader centres it.
        function lockIconPositions() {
            var records = editor.fieldView.cpp.barInstances
            verify(records)
            var positions = []
            for (var k = 0; k < records.count; ++k) {
                var record = records.instance(k)
                positions.push(Qt.vector2d(record[3], record[4]))
            }
            return positions
        }

        // Where a bar's lock icon belongs: the scheme's bar offset from its cell's centre, turned
        // with the bar.
        function lockIconPlace(bar) {
            var cpp = editor.fieldView.cpp
            var centre = cpp.gridToWorld(Qt.point(bar.x, bar.y))
            var offset = cpp.barOffset
            var turns = [[1, 0], [0, 1], [-1, 0], [0, -1]][bar.z]
            return Qt.vector2d(centre.x + offset.x * turns[0] - offset.y * turns[1],
                               centre.y + offset.x * turns[1] + offset.y * turns[0])
        }

        // Every bar's icon where it belongs, those loaded and those placed alike.
        function compareLockIcons() {
            var cpp = editor.fieldView.cpp
            var positions = lockIconPositions()
            compare(positions.length, cpp.barsCount)
            for (var i = 0; i < cpp.barsCount; ++i) {
                var bar = cpp.getBar(i)
                var place = lockIconPlace(bar)
                var at = "bar " + i + " at (" + bar.x + ", " + bar.y + ") turned " + bar.z
                fuzzyCompare(positions[i].x, place.x, 1e-4, at)
                fuzzyCompare(positions[i].y, place.y, 1e-4, at)
            }
        }

        // A point given in picture pixels of a lock icon (64 a side, y down) from the icon's
        // centre, in pixels of the editor.
        function iconPixel(bar, px, py) {
            var view = editor.fieldView
            var place = lockIconPlace(bar)
            var perPicturePixel = 0.7 * view.cellSize / 64
            view.updateCamera()
            var p = view.camera.worldToPixel(Qt.vector3d(place.x + px * perPicturePixel,
                                                         place.y - py * perPicturePixel, 0))
            return view.viewport.mapToItem(editor, p.x, p.y)
        }

        // The free bar's icon: a round badge with four arrows. Between two arrows lies the badge's
        // ground, which no other layer of the field has.
        function iconDrawnOn(bar) {
            var ground = iconPixel(bar, 10, -10)
            var image = null
            var seen = null
            var drawn = function () {
                editor.fieldView.viewport.markDirty()
                image = grabImage(editor)
                seen = image.pixel(Math.round(ground.x), Math.round(ground.y))
                return Support.near(seen, "#ffffff", 40)
            }
            tryVerify(drawn, 5000, "badge ground at " + ground + ": " + (seen ? Support.describe(seen) : "nothing"))
            return image
        }

        // A bar placed by a drag shows its lock icon on itself, as a bar loaded from the record
        // does, on a small field and on the largest.
        function test_a_dragged_bar_has_its_lock_icon_where_a_loaded_one_has_it_data() {
            return [{ tag: "8 x 8" }, { tag: "100 x 100", fullSize: true }]
        }

        function test_a_dragged_bar_has_its_lock_icon_where_a_loaded_one_has_it(data) {
            if (data.fullSize) {
                stack.pop(null, StackView.Immediate)
                editor = openEditor(false, fullSizeRecord())
                tryCompare(stack, "busy", false)
                tryVerify(function() { return editor.fieldView.cameraController.width > 0 })
            }
            editor.setMode("edit")
            var cpp = editor.fieldView.cpp
            var start = data.fullSize ? Qt.point(50, 50) : freeCellForDirection0()
            verify(start !== null && cpp.isBarAcceptable(start.x, start.y, 0))
            if (data.fullSize)
                zoomInAbout(start)
            var loaded = cpp.barsCount
            compareLockIcons()

            drag(start, Qt.point(start.x + 2, start.y + 1))
            compare(cpp.barsCount, loaded + 1)
            compare(barAt(start).z, 0)
            compareLockIcons()
            // Offscreen (the kit's run) nothing is drawn.
            if (Qt.platform.pluginName === "offscreen")
                return
            var image = iconDrawnOn(barAt(start))
            // A loaded free bar of the same turn in view shows its badge the same way.
            for (var i = 0; i < loaded; ++i) {
                var bar = cpp.getBar(i)
                var ground = iconPixel(bar, 10, -10)
                if (bar.z === 0 && ground.x > 0 && ground.y > 0 && ground.x < editor.width && ground.y < editor.height)
                    verify(Support.near(image.pixel(Math.round(ground.x), Math.round(ground.y)), "#ffffff", 40))
            }
            screenshots.save(image, "editor-dragged-bar-" + (data.fullSize ? "full-size" : "small") + ".png")
        }

        // Twelve drags on the largest field, each from a cell that takes a bar of direction 0,
        // half of them with their moves merged into one as a busy window delivers them: each
        // places its bar.
        function test_twelve_drags_on_a_full_size_field_each_place_a_bar() {
            stack.pop(null, StackView.Immediate)
            editor = openEditor(false, fullSizeRecord())
            tryCompare(stack, "busy", false)
            tryVerify(function() { return editor.fieldView.cameraController.width > 0 })
            editor.setMode("edit")
            var cpp = editor.fieldView.cpp
            zoomInAbout(Qt.point(50, 50))
            var view = editor.fieldView.viewport
            var placed = 0
            for (var attempt = 0; attempt < 12; ++attempt) {
                var start = null
                for (var y = 46; y <= 54 && start === null; ++y) {
                    for (var x = 44; x <= 52 && start === null; ++x) {
                        if (cpp.isBarAcceptable(x, y, 0))
                            start = Qt.point(x, y)
                    }
                }
                verify(start !== null, "a free cell for drag " + attempt)
                var count = cpp.barsCount
                var to = Qt.point(start.x + 3, start.y)
                if (attempt % 2 === 0) {
                    drag(start, to)
                } else {
                    var a = pixelOf(start)
                    var b = pixelOf(to)
                    mousePress(view, a.x, a.y)
                    mouseMove(view, b.x, b.y, -1, Qt.LeftButton)
                    mouseRelease(view, b.x, b.y)
                }
                compare(cpp.barsCount, count + 1, "drag " + attempt + " from " + start)
                verify(barAt(start) !== null, "drag " + attempt + " from " + start)
                ++placed
            }
            compare(placed, 12)
            compareLockIcons()
        }

        // A drop that places nothing says why in the footer; the next bar placed takes the line
        // away.
        function test_a_refused_drop_says_why_data() {
            return [
                { tag: "from a cell another bar lies on", text: "No bar placed: another bar lies on this cell" },
                { tag: "turned towards a bar", text: "No bar placed: turned this way it would lie too close to another bar or to the field's edge" },
                { tag: "back onto the start cell", text: "No bar placed: the drag ended on the cell it started from" },
                { tag: "from outside the field", text: "No bar placed: the cell lies outside the field" }
            ]
        }

        function test_a_refused_drop_says_why(data) {
            editor.setMode("edit")
            var cpp = editor.fieldView.cpp
            var view = editor.fieldView.viewport
            var count = cpp.barsCount
            var taken = barCells()[0]
            if (data.tag === "from a cell another bar lies on") {
                drag(taken, Qt.point(taken.x + 2, taken.y))
            } else if (data.tag === "turned towards a bar") {
                // A free cell from which some direction is refused while the cell holds no bar.
                var from = null
                var direction = -1
                for (var y = 0; y < 8 && from === null; ++y) {
                    for (var x = 0; x < 8 && from === null; ++x) {
                        if (barAt(Qt.point(x, y)) !== null || cpp.barRefusal(x, y, 0).indexOf("another bar lies") >= 0)
                            continue
                        for (var d = 0; d < 4; ++d) {
                            if (!cpp.isBarAcceptable(x, y, d)) {
                                from = Qt.point(x, y)
                                direction = d
                                break
                            }
                        }
                    }
                }
                verify(from !== null)
                var steps = [Qt.point(2, 0), Qt.point(0, 2), Qt.point(-2, 0), Qt.point(0, -2)][direction]
                drag(from, Qt.point(from.x + steps.x, from.y + steps.y))
            } else if (data.tag === "back onto the start cell") {
                var start = freeCellForDirection0()
                drag(start, Qt.point(start.x + 2, start.y), false)
                var a = pixelOf(start)
                mouseMove(view, a.x, a.y, -1, Qt.LeftButton)
                mouseRelease(view, a.x, a.y)
            } else {
                // Left of the field's first column, dragged to the right.
                var outside = pixelOf(Qt.point(0, 3), -1.4, 0)
                var inside = pixelOf(Qt.point(1, 3))
                mousePress(view, outside.x, outside.y)
                mouseMove(view, (outside.x + inside.x) / 2, outside.y, -1, Qt.LeftButton)
                mouseMove(view, inside.x, inside.y, -1, Qt.LeftButton)
                mouseRelease(view, inside.x, inside.y)
            }
            compare(cpp.barsCount, count)
            compare(findByName(editor, "statusLabel").text, data.text)

            var free = freeCellForDirection0()
            drag(free, Qt.point(free.x + 2, free.y))
            compare(cpp.barsCount, count + 1)
            compare(findByName(editor, "statusLabel").text, "")
        }

        // SAVE and the footer's "Saved" stand while the page holds what was stored: an edit after
        // the save takes both away, undoing back to the saved bars brings them back, and undoing
        // further (to the bars as opened) takes them away again.
        function test_save_and_saved_follow_edits_undo_and_redo() {
            var cpp = editor.fieldView.cpp
            var saveButton = findByName(editor, "saveButton")
            var status = findByName(editor, "statusLabel")
            editor.setMode("edit")
            editor.forceActiveFocus()
            verify(!saveButton.enabled)

            var first = freePlacement()
            verify(first)
            drag(first.from, first.to)
            compare(cpp.barsCount, 14)
            verify(saveButton.enabled)
            mouseClick(saveButton)
            editor.forceActiveFocus()
            compare(window.saved.length, 1)
            verify(!saveButton.enabled)
            compare(status.text, "Saved \"FenrikX4\"")

            var second = freePlacement()
            verify(second)
            drag(second.from, second.to)
            compare(cpp.barsCount, 15)
            verify(saveButton.enabled, "an edit after the save")
            verify(status.text !== "Saved \"FenrikX4\"", "an edit after the save")

            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(cpp.barsCount, 14)
            verify(!saveButton.enabled, "undone back to the saved bars")
            compare(status.text, "Saved \"FenrikX4\"")
            verify(sameBytes(editor.serializedEnvironment, window.saved[0]))

            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(cpp.barsCount, 13)
            verify(saveButton.enabled, "undone past the save")
            verify(status.text !== "Saved \"FenrikX4\"", "undone past the save")

            keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
            compare(cpp.barsCount, 14)
            verify(!saveButton.enabled, "redone to the saved bars")
            compare(status.text, "Saved \"FenrikX4\"")
            keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
            verify(saveButton.enabled, "redone past the save")

            // Unchanged, as opened: leaving asks nothing.
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            keyClick(Qt.Key_Z, Qt.ControlModifier)
            compare(cpp.barsCount, 13)
            verify(saveButton.enabled, "the bars as opened differ from the saved ones")
        }

        // Offscreen (the kit's run) nothing is drawn and there is no picture to keep.
        function saveGrab(name) {
            if (editor.width > 0 && editor.height > 0)
                screenshots.save(editor, name + ".png")
        }

        // Every map layer and the features overlay get drawn once (a shader that does not build
        // fails the run); the pictures are kept for a person to look at.
        function test_view_modes_and_features_are_drawn() {
            var modes = ["default", "visibility", "estimations"]
            for (var i = 0; i < modes.length; ++i) {
                editor.viewModeIndex = i
                compare(editor.editorModel.displayPermission, i !== 1)
                compare(editor.editorModel.displayFeaturesVisibility, i === 1)
                compare(editor.editorModel.displayTrackingVisibility, i === 1)
                compare(editor.editorModel.displayEstimations, i === 2)
                wait(300)
                saveGrab("editor-view-" + modes[i])
            }
            editor.viewModeIndex = 0
            editor.forceActiveFocus()
            keyPress(Qt.Key_F)
            verify(editor.editorModel.displayFeaturesMode)
            wait(100)
            saveGrab("editor-features")
            keyRelease(Qt.Key_F)
            verify(!editor.editorModel.displayFeaturesMode)
        }

        function test_tools_switch_the_camera_and_the_selection() {
            verify(!editor.fieldView.cameraControlZoomOnly)
            mouseClick(findByName(editor, "selectionButton"))
            compare(editor.mode, "selection")
            verify(editor.fieldView.cameraControlZoomOnly)
            verify(editor.selectionTool.enabled)
            verify(editor.selectionTool.activeFocus)
            verify(!findByName(editor, "parametersButton").visible)
            mouseClick(findByName(editor, "panButton"))
            compare(editor.mode, "pan")
            verify(!editor.selectionTool.enabled)
            verify(findByName(editor, "parametersButton").visible)
        }

        // Records with bars the editor cannot hold: the page names them as it opens, the card
        // leaves out the same bars, and the record comes back byte for byte until an edit; a save
        // that would store it without them asks first.
        function test_refused_bars_data() {
            var fits = { _position: { x: 3, y: 3 }, _properties: 0 }
            var alsoFits = { _position: { x: 3, y: 6 }, _properties: 0 }
            return [
                { tag: "a bar outside the field", scheme: "yellow",
                  bars: [fits, alsoFits, { _position: { x: 9, y: 2 }, _properties: 0 }], held: 2,
                  text: "1 bar of this environment lies outside the field and is not shown" },
                { tag: "two bars on one cell", scheme: "yellow",
                  bars: [fits, alsoFits, { _position: { x: 3, y: 3 }, _properties: 1 }], held: 2,
                  text: "1 bar of this environment lies on a taken cell and is not shown" },
                // Laid out for a scheme with smaller footprints and a wider field: one bar right
                // beside another, one across the edge, one beyond it.
                { tag: "laid out for another scheme and size", scheme: "puzzle",
                  bars: [fits, { _position: { x: 4, y: 3 }, _properties: 0 }, { _position: { x: 3, y: 4 }, _properties: 0 },
                         { _position: { x: 0, y: 6 }, _properties: 0 }, { _position: { x: 11, y: 6 }, _properties: 0 }],
                  held: 2,
                  text: "3 bars of this environment lie outside the field or too close to another bar or to the field's edge and are not shown" }
            ]
        }

        function test_refused_bars(data) {
            var record = records.serializeFromScheme({ schemeName: data.scheme, size: { x: 8, y: 8 },
                                                       ceiling: false, height: 0, bars: data.bars })
            stack.pop(null, StackView.Immediate)
            editor = openEditor(false, record)
            tryCompare(stack, "busy", false)
            var cpp = editor.fieldView.cpp
            compare(cpp.barsCount, data.held)
            compare(findByName(editor, "statusLabel").text, data.text)
            saveGrab("editor-refused-" + data.tag.replace(/ /g, "-"))

            card.serializedEnvironment = record
            compare(card.barsCount, data.held)
            for (var i = 0; i < data.held; ++i)
                compare(card.barAt(i), cpp.getBar(i))

            // Saved unchanged: the record as it came, refused bars and all, and no question.
            verify(editor.save())
            compare(window.saved.length, 1)
            verify(sameBytes(window.saved[0], record))

            // Changed: the question first. "Keep editing" stores nothing.
            cpp.addBar(6, 6, 1)
            verify(!editor.save())
            var dialog = editor.dialogLoader.item
            tryCompare(dialog.dialog, "opened", true)
            compare(dialog.objectName, "saveWithoutRefusedBarsDialog")
            saveGrab("editor-refused-question")
            mouseClick(findByName(dialog.dialogButtonsItem, "keepEditingButton"))
            tryCompare(dialog.dialog, "visible", false)
            compare(window.saved.length, 1)
            verify(editor.stateChanged)

            // "Save without them" stores what the page holds; a later save does not ask again.
            mouseClick(findByName(editor, "saveButton"))
            dialog = editor.dialogLoader.item
            tryCompare(dialog.dialog, "opened", true)
            mouseClick(findByName(dialog.dialogButtonsItem, "saveWithoutThemButton"))
            compare(window.saved.length, 2)
            compare(records.deserialize(window.saved[1]).bars.length, cpp.barsCount)
            verify(!editor.stateChanged)
            compare(findByName(editor, "statusLabel").text, "Saved \"FenrikX4\"")
            cpp.removeBar(6, 6)
            verify(editor.save())
            compare(window.saved.length, 3)
            compare(stack.depth, 2)
        }

        // "Apply" of the close question asks about the refused bars too, and leaves once stored.
        function test_apply_with_refused_bars_asks_then_leaves() {
            var record = records.serializeFromScheme({ schemeName: "yellow", size: { x: 8, y: 8 }, ceiling: false,
                                                       height: 0, bars: [{ _position: { x: 3, y: 3 }, _properties: 0 },
                                                                         { _position: { x: 12, y: 3 }, _properties: 0 }] })
            stack.pop(null, StackView.Immediate)
            editor = openEditor(false, record)
            tryCompare(stack, "busy", false)
            editor.fieldView.cpp.addBar(6, 6, 1)
            editor.navigateBack(true)
            var dialog = editor.dialogLoader.item
            tryCompare(dialog.dialog, "opened", true)
            mouseClick(findByName(dialog.dialogButtonsItem, "applyButton"))
            dialog = editor.dialogLoader.item
            tryCompare(dialog.dialog, "opened", true)
            compare(dialog.objectName, "saveWithoutRefusedBarsDialog")
            compare(stack.depth, 2)
            mouseClick(findByName(dialog.dialogButtonsItem, "saveWithoutThemButton"))
            compare(window.saved.length, 1)
            compare(stack.depth, 1)
            compare(window.returned, 1)
        }
    }
}
