.pragma library

// The base64 text of the default environment "FenrikX4" (an environment container around the
// rigid record of an 8 x 8 "yellow" field with 13 bars).
var fenrikX4 = "AAVSaWdpZDIABnllbGxvdwgIDQMFAwABAQEAAAcBAQUAAAEHAAUHAAcFAQYDAQQFAwEEAwMCAAAFAQ"

// Base64 (standard or URL alphabet, padding optional) to an ArrayBuffer.
function decodeBase64(text) {
    var alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    var bytes = []
    var bits = 0
    var value = 0
    for (var i = 0; i < text.length; ++i) {
        var c = text.charAt(i)
        var digit = c === "+" || c === "-" ? 62 : c === "/" || c === "_" ? 63 : alphabet.indexOf(c)
        if (digit < 0)
            continue
        value = (value << 6) | digit
        bits += 6
        if (bits >= 8) {
            bits -= 8
            bytes.push((value >> bits) & 0xff)
        }
    }
    var buffer = new ArrayBuffer(bytes.length)
    var view = new Uint8Array(buffer)
    for (var k = 0; k < bytes.length; ++k)
        view[k] = bytes[k]
    return buffer
}

// The pixel of a field view's viewport at a point given in cells from a cell's centre.
function pixelOfCell(view, cell, dx, dy) {
    view.updateCamera()
    var world = view.cpp.gridToWorld(cell)
    var p = view.camera.worldToPixel(Qt.vector3d(world.x + (dx || 0) * view.cellSize,
                                                 world.y + (dy || 0) * view.cellSize, 0))
    return Qt.point(Math.round(p.x), Math.round(p.y))
}

// `expected` is "#rrggbb"; `actual` a colour read from a grabbed image.
function near(actual, expected, tolerance) {
    var channel = function (i) { return parseInt(expected.substr(1 + 2 * i, 2), 16) }
    return Math.abs(actual.r * 255 - channel(0)) <= tolerance && Math.abs(actual.g * 255 - channel(1)) <= tolerance
            && Math.abs(actual.b * 255 - channel(2)) <= tolerance
}

function describe(colour) {
    return "(" + Math.round(colour.r * 255) + ", " + Math.round(colour.g * 255) + ", " + Math.round(colour.b * 255) + ")"
}
