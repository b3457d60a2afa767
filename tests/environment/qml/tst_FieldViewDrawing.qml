import QtQuick 2.12
import QtTest 1.12
import OndrixQt3DEngine 1.0
import OndrixService 1.0
import EnvironmentEditorResourcesConstants 1.0
import EnvironmentRigidEditorStyleConstants 1.0
import "qrc:/EnvironmentRigidEditor"
import "FieldViewTestSupport.js" as Support

// What the field view draws, sampled in a real window: every map shader in the quarter of the
// channel it shows, a map's field row 0 at the bottom, a layer's opacity of 1 and 0, and bars of
// every rotation and lock kind with upright lock icons.
// Top: a 2 x 2 field (cells of 125 pixels, cell (0, 0) centred at (237.5, 312.5) of the view).
// Bottom: a 12 x 8 field with bars (about 43 pixels a cell; a yellow bar is centred on its
// cell's edge, half a cell from the cell's centre, and reaches about a cell either way).
Item {
    id: root
    width: 700
    height: 1000

    VuntEnvironmentRigidSerializer_cpp {
        id: records
    }

    RigidFieldEdit {
        id: mapsView
        width: 700
        height: 500

        Float4x2dArrayBackground {
            id: pie
            fieldEdit: mapsView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.pieBackgroundShader
            animate: false
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2
        }
        Float4x2dArrayBackground {
            id: arc
            fieldEdit: mapsView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.arcBackgroundShader
            animate: false
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2
        }
        Float4x2dArrayBackground {
            id: arrows
            fieldEdit: mapsView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.arrowsBackgroundShader
            animate: false
            zShift: EnvironmentRigidEditorStyleConstants.zBackground2
        }
        Float4x2dArrayBackground {
            id: permission
            fieldEdit: mapsView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.permissionBackgroundShader
            animate: false
            zShift: EnvironmentRigidEditorStyleConstants.zBackground3
        }
        Float4x2dArrayBackground {
            id: colours
            fieldEdit: mapsView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.colorMapShader
            animate: false
            zShift: EnvironmentRigidEditorStyleConstants.zOverlay2
        }
        Float4x2dArrayBackground {
            id: routingMap
            fieldEdit: mapsView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.routingBackgroundShader
            animate: false
            zShift: EnvironmentRigidEditorStyleConstants.zOverlay2
        }
        Float4x2dArrayBackground {
            id: icons
            fieldEdit: mapsView
            fragmentShaderPath: EnvironmentEditorResourcesConstants.iconsShader
            animate: false
            zShift: EnvironmentRigidEditorStyleConstants.zOverlay2
            additionalUniforms: ({ ICON: iconTexture, iconsCount: 1 })
        }
    }

    OGLTexture {
        id: iconTexture
        minificationFilter: TextureFilter.LinearMipMapLinear
        magnificationFilter: TextureFilter.Linear
        constructor: newImageTextureConstructor().loadTextureFromPath(EnvironmentEditorResourcesConstants.selectedCellIcon)
    }

    RigidFieldEdit {
        id: barsView
        y: 500
        width: 700
        height: 500
        cameraControlZoomOnly: true
    }

    TestCase {
        name: "FieldViewDrawing"
        when: windowShown

        readonly property var layers: [pie, arc, arrows, permission, colours, icons, routingMap]

        function initTestCase() {
            mapsView.serializedEnvironment = records.serializeFromScheme({ schemeName: "yellow", size: { x: 2, y: 2 },
                                                                           bars: [], ceiling: false, height: 0 })
            // (x, y, properties): rotation in bits 0-1, lock kind in bits 2-3 (0 free, 1 sliding,
            // 2 turning only, 3 fixed).
            var bars = [[2, 2, 0 | 2 << 2], [6, 2, 1 | 1 << 2], [9, 4, 2 | 3 << 2], [3, 5, 3 | 0 << 2],
                        [7, 5, 0 | 1 << 2]]
            barsView.serializedEnvironment = records.serializeFromScheme({
                schemeName: "yellow", size: { x: 12, y: 8 }, ceiling: false, height: 0,
                bars: bars.map(function (b) { return { _position: { x: b[0], y: b[1] }, _properties: b[2] } })
            })
            compare(barsView.cpp.barsCount, 5)
        }

        function init() {
            for (var i = 0; i < layers.length; ++i)
                layers[i].enabled = false
        }

        // Pixel of the window at a point given in cells from a cell's centre.
        function pixelOf(view, cell, dx, dy) {
            var p = Support.pixelOfCell(view, cell, dx, dy)
            return Qt.point(view.x + view.viewport.x + p.x, view.y + p.y)
        }

        // Four floats per cell, rows from field row 0.
        function feed(layer, values) {
            layer.cpp.textureSize = Qt.size(2, 2)
            layer.cpp.textureData = values
            layer.enabled = true
        }

        // Grabs until every listed point has its colour (within `radius` pixels), then saves.
        function expectColours(view, points, name) {
            var image = null
            var failures = []
            var check = function () {
                view.viewport.markDirty()
                image = grabImage(root)
                failures = []
                for (var i = 0; i < points.length; ++i) {
                    var p = points[i]
                    var r = p.radius || 0
                    var found = false
                    for (var dx = -r; dx <= r && !found; ++dx)
                        for (var dy = -r; dy <= r && !found; ++dy)
                            found = Support.near(image.pixel(p.at.x + dx, p.at.y + dy), p.color, p.tolerance || 12)
                    if (!found)
                        failures.push(p.what + " at (" + p.at.x + ", " + p.at.y + ") is "
                                      + Support.describe(image.pixel(p.at.x, p.at.y)) + ", expected " + p.color)
                }
                return failures.length === 0
            }
            var passed = check()
            for (var attempt = 0; !passed && attempt < 60; ++attempt) {
                wait(50)
                passed = check()
            }
            screenshots.save(image, name + ".png")
            verify(passed, name + ": " + failures.join("; "))
        }

        // Each cell lights one quarter: cell (0, 0) channel 0 (+x), (1, 0) channel 1 (+y),
        // (0, 1) channel 2 (-x), (1, 1) channel 3 (-y); `value` for the lit one, 0 elsewhere.
        function quarterValues(values) {
            return [values[0], 0, 0, 0,  0, values[1], 0, 0,
                    0, 0, values[2], 0,  0, 0, 0, values[3]]
        }

        // The lit quarter of each cell at distance d (in cells) from its centre, and the opposite,
        // unlit one.
        function quarterPoints(d, lit, unlit, litColours) {
            var cells = [Qt.point(0, 0), Qt.point(1, 0), Qt.point(0, 1), Qt.point(1, 1)]
            var directions = [[1, 0], [0, 1], [-1, 0], [0, -1]]
            var points = []
            for (var r = 0; r < 4; ++r) {
                var dir = directions[r]
                points.push({ what: "quarter " + r + " of cell " + cells[r].x + "," + cells[r].y,
                              at: pixelOf(mapsView, cells[r], dir[0] * d, dir[1] * d),
                              color: litColours ? litColours[r] : lit })
                points.push({ what: "opposite of quarter " + r,
                              at: pixelOf(mapsView, cells[r], -dir[0] * d, -dir[1] * d), color: unlit })
            }
            return points
        }

        function test_mapShaders_data() {
            return [
                { tag: "tracking visibility", layer: pie, values: [1, 1, 1, 1], d: 0.3,
                  lit: "#ffcc33", unlit: "#fafafa" },
                { tag: "features visibility", layer: arc, values: [1, 1, 1, 1], d: 0.45,
                  lit: "#4dcc1a", unlit: "#fafafa" },
                { tag: "estimations", layer: arrows, values: [1, -1, 1, -1], d: 0.25,
                  litColours: ["#99ff66", "#ff6633", "#99ff66", "#ff6633"], unlit: "#fafafa" },
                { tag: "permission", layer: permission, values: [1, 1, 1, 1], d: 0.25,
                  lit: "#fffff2", unlit: "#bfe6ff" }
            ]
        }

        // Routing: cell (0, 0) a cable towards +x in the first network's colour, (1, 0) towards +y
        // with a joint dot in the second's, (0, 1) towards -x in no network with a connector
        // ring, (1, 1) towards -y in the sixth network's colour.
        function test_routingMapShader() {
            feed(routingMap, [1 / 16, 0, 0, 0,  2 / 16, 1 / 6, 1, 0,
                              4 / 16, 1, 0, 1,  8 / 16, 5 / 6, 0, 0])
            var field = "#fafafa"
            var lit = ["#e63836", "#1f87e6", "#9e9e9e", "#00abc2"]
            var points = quarterPoints(0.42, null, field, lit)
            points.push({ what: "joint dot", at: pixelOf(mapsView, Qt.point(1, 0), -0.12, 0), color: lit[1] })
            points.push({ what: "beside the dot", at: pixelOf(mapsView, Qt.point(1, 0), -0.3, -0.1), color: field })
            points.push({ what: "connector ring", at: pixelOf(mapsView, Qt.point(0, 1), 0, -0.32), color: lit[2] })
            points.push({ what: "inside the ring", at: pixelOf(mapsView, Qt.point(0, 1), 0.1, -0.17), color: field })
            points.push({ what: "no dot without a joint", at: pixelOf(mapsView, Qt.point(0, 0), -0.12, 0), color: field })
            expectColours(mapsView, points, "map-routing")
        }

        function test_mapShaders(data) {
            feed(data.layer, quarterValues(data.values))
            expectColours(mapsView, quarterPoints(data.d, data.lit, data.unlit, data.litColours),
                          "map-" + data.tag.replace(/ /g, "-"))
        }

        function test_mapLitAtCellZeroLightsTheBottomLeftCell() {
            feed(colours, [1, 0, 0, 1,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0])
            expectColours(mapsView, [
                { what: "cell (0, 0), bottom left", at: pixelOf(mapsView, Qt.point(0, 0), 0.2, 0.2), color: "#ff0000" },
                { what: "cell (1, 0)", at: pixelOf(mapsView, Qt.point(1, 0), 0.2, 0.2), color: "#fafafa" },
                { what: "cell (0, 1)", at: pixelOf(mapsView, Qt.point(0, 1), 0.2, 0.2), color: "#fafafa" },
                { what: "cell (1, 1)", at: pixelOf(mapsView, Qt.point(1, 1), 0.2, 0.2), color: "#fafafa" }
            ], "map-bottom-left")
        }

        function test_selectionIcons() {
            // A red channel of 0 picks icon 0 of the one-icon strip; 1 is past the strip.
            feed(icons, [0, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0,  1, 0, 0, 0])
            expectColours(mapsView, [
                // The mark's border, a little inside the cell's left edge.
                { what: "selected cell's border", at: pixelOf(mapsView, Qt.point(0, 0), -0.43, 0), color: "#1e88e5",
                  radius: 2, tolerance: 40 },
                { what: "unselected cell", at: pixelOf(mapsView, Qt.point(1, 0), -0.43, 0), color: "#fafafa" }
            ], "map-selection")
        }

        function test_opacityOneAndZero() {
            feed(colours, [0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 1, 1])
            var inside = pixelOf(mapsView, Qt.point(1, 1), 0.2, 0.2)
            colours.myOpacity = 1
            expectColours(mapsView, [{ what: "opacity 1", at: inside, color: "#0000ff" }], "opacity-1")
            colours.myOpacity = 0
            expectColours(mapsView, [{ what: "opacity 0", at: inside, color: "#fafafa" }], "opacity-0")
            colours.myOpacity = 1
            expectColours(mapsView, [{ what: "opacity 1 again", at: inside, color: "#0000ff" }], "opacity-1-again")
        }

        function test_enablingFadesDisablingHides() {
            colours.animate = true
            colours.myOpacity = 0.05
            feed(colours, [0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 1, 1])
            verify(colours.myOpacity < 1)
            tryCompare(colours, "myOpacity", 1, 2000)
            colours.enabled = false
            compare(colours.myOpacity, 0)
            colours.animate = false
        }

        // Centre of a bar's lock icon: the bar's offset from its cell, turned with the bar.
        function iconCentre(cell, rotation) {
            var offset = barsView.cpp.barOffset
            var turns = [[1, 0], [0, 1], [-1, 0], [0, -1]][rotation]
            var dx = (offset.x * turns[0] - offset.y * turns[1]) / barsView.cellSize
            var dy = (offset.x * turns[1] + offset.y * turns[0]) / barsView.cellSize
            return pixelOf(barsView, cell, dx, dy)
        }

        function shifted(p, dx, dy) {
            return Qt.point(p.x + dx, p.y + dy)
        }

        function test_barsStandAsTurned() {
            var bar = "#455a64"
            var vertical = iconCentre(Qt.point(6, 2), 1)
            var horizontal = iconCentre(Qt.point(7, 5), 0)
            expectColours(barsView, [
                // Rotation 1 stands vertical: its body runs above and below its icon, not beside it.
                { what: "vertical bar above its icon", at: shifted(vertical, 0, -30), color: bar, radius: 2 },
                { what: "vertical bar below its icon", at: shifted(vertical, 0, 30), color: bar, radius: 2 },
                { what: "beside the vertical bar", at: shifted(vertical, 30, 10), color: "#fafafa", tolerance: 20 },
                { what: "horizontal bar right of its icon", at: shifted(horizontal, 30, 0), color: bar, radius: 2 },
                { what: "above the horizontal bar", at: shifted(horizontal, 10, -30), color: "#fafafa", tolerance: 20 },
                // The picture is not mirrored: the first end (orange), from which the middle
                // marker's proportion counts, is the bar's -x end, half its 1.07 m left.
                { what: "first end at -x", at: shifted(horizontal, -38, 0), color: "#ff9800", radius: 2, tolerance: 40 },
                { what: "last end at +x", at: shifted(horizontal, 38, 0), color: "#eceff1", radius: 2, tolerance: 30 }
            ], "bars")
        }

        // Each icon seen four times larger: `points` are given in pixels of the 64-pixel picture
        // from its centre, y down.
        function test_lockIconsStandUpright_data() {
            var ink = "#37474f"
            var badge = "#ffffff"
            return [
                // Sliding along y on a bar turned a quarter: the arrow is still vertical.
                { tag: "slides along y, rotation 1", cell: Qt.point(6, 2), rotation: 1, points: [
                    { what: "arrow above", x: 0, y: -10, color: ink }, { what: "arrow below", x: 0, y: 10, color: ink },
                    { what: "ground left", x: -10, y: 0, color: badge }, { what: "ground right", x: 10, y: 0, color: badge }] },
                { tag: "slides along x, rotation 0", cell: Qt.point(7, 5), rotation: 0, points: [
                    { what: "arrow left", x: -10, y: 0, color: ink }, { what: "arrow right", x: 10, y: 0, color: ink },
                    { what: "ground above", x: 0, y: -10, color: badge }, { what: "ground below", x: 0, y: 10, color: badge }] },
                // The padlock's body is wider than its shackle: on a half-turned bar it stays below.
                { tag: "locked, rotation 2", cell: Qt.point(9, 4), rotation: 2, points: [
                    { what: "body's lower corner", x: 13, y: 13, color: ink },
                    { what: "beside the shackle", x: 13, y: -13, color: badge }] },
                { tag: "free, rotation 3", cell: Qt.point(3, 5), rotation: 3, points: [
                    { what: "arrow above", x: 0, y: -10, color: ink }, { what: "arrow right", x: 10, y: 0, color: ink },
                    { what: "ground between arrows", x: 10, y: -10, color: badge }] },
                // The turning arrow opens at its upper right.
                { tag: "turning only, rotation 0", cell: Qt.point(2, 2), rotation: 0, points: [
                    { what: "arc, lower left", x: -9, y: 8, color: ink },
                    { what: "gap, upper right", x: 6, y: -9, color: badge }] }
            ]
        }

        function test_lockIconsStandUpright(data) {
            var controller = barsView.cameraController
            var at = iconCentre(data.cell, data.rotation)
            for (var i = 0; i < 8; ++i)
                mouseWheel(barsView.viewport, at.x - barsView.viewport.x, at.y - barsView.y, 0, 120)
            var centre = iconCentre(data.cell, data.rotation)
            // The icon covers 0.7 cells of 64 picture pixels.
            var perPicturePixel = 0.7 * barsView.cellSize / controller.scale / 64
            var points = data.points.map(function (p) {
                return { what: p.what, color: p.color, tolerance: 40,
                         at: shifted(centre, Math.round(p.x * perPicturePixel), Math.round(p.y * perPicturePixel)) }
            })
            expectColours(barsView, points, "lock-" + data.tag.replace(/[ ,]+/g, "-"))
            controller.reset()
        }

        function barIndexAt(x, y) {
            for (var i = 0; i < barsView.cpp.barsCount; ++i) {
                var b = barsView.cpp.getBar(i)
                if (b.x === x && b.y === y)
                    return i
            }
            return -1
        }

        // Bars are numbered in the field's order: taking one away renumbers the others, and each
        // element must read its bar again, not only the count.
        function test_barsFollowTheirNumbers() {
            barsView.cpp.removeBar(7, 5)
            compare(barsView.cpp.barsCount, 4)
            barsView.cpp.addBar(7, 6, 0)
            compare(barsView.cpp.barsCount, 5)
            verify(barIndexAt(7, 6) >= 0)
            expectColours(barsView, [
                { what: "moved bar", at: shifted(iconCentre(Qt.point(7, 6), 0), 30, 0), color: "#455a64", radius: 2 },
                { what: "where it stood", at: shifted(iconCentre(Qt.point(7, 5), 0), 30, 0), color: "#fafafa",
                  tolerance: 20 },
                { what: "vertical bar still there", at: shifted(iconCentre(Qt.point(6, 2), 1), 0, -30),
                  color: "#455a64", radius: 2 },
                { what: "padlock still there", at: shifted(iconCentre(Qt.point(9, 4), 2), 4, 5), color: "#37474f",
                  tolerance: 30 }
            ], "bars-moved")
            barsView.cpp.undo()
            barsView.cpp.undo()
            compare(barsView.cpp.barsCount, 5)
            verify(barIndexAt(7, 5) >= 0)
            expectColours(barsView, [
                { what: "bar back", at: shifted(iconCentre(Qt.point(7, 5), 0), 30, 0), color: "#455a64", radius: 2 },
                { what: "its sliding icon back", at: shifted(iconCentre(Qt.point(7, 5), 0), 5, 0), color: "#37474f",
                  tolerance: 30 }
            ], "bars-back")
        }

        function test_displayLockStateOff() {
            barsView.displayLockState = false
            var horizontal = iconCentre(Qt.point(7, 5), 0)
            expectColours(barsView, [{ what: "bar where the icon was", at: horizontal, color: "#455a64", radius: 2 }],
                          "bars-without-icons")
            barsView.displayLockState = true
        }
    }
}
