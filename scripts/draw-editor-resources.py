#!/usr/bin/env python3
"""Draws the environment editor's pictures and writes its bar mesh, from what the editor needs
of them: the bar strip with its end and middle markers, the five lock-state icons and the
selected-cell mark. Standard library only.

  draw-editor-resources.py [--check] [QML folder]

writes service/qml/drawable/{BarTexture,LockIcon,SelectedCellIcon}.png and
service/qml/meshes/BarMesh.obj; with --check it writes nothing and fails when a file there
differs from what it would write (pictures are compared by their pixels, so another zlib
does not matter).

Pictures are drawn the way an image viewer shows them (top row first). The engine puts an
image's top row at t = 0, so the icon shaders sample at 1 - v to stand the icons upright; the
bar texture is symmetric top to bottom, and its left edge is the bar's first end.
"""
import math
import os
import struct
import sys
import zlib

# Colours (red, green, blue, alpha), 0..1.
INK = (0.216, 0.278, 0.310, 1.0)  # symbols and outlines
BADGE = (1.0, 1.0, 1.0, 0.92)  # the round ground under a lock icon
BAR_BODY = (0.271, 0.353, 0.392, 1.0)
FIRST_END = (1.0, 0.596, 0.0, 1.0)  # the end the middle marker's proportion is counted from
LAST_END = (0.925, 0.937, 0.945, 1.0)
MIDDLE = (0.925, 0.937, 0.945, 1.0)
SELECTED = (0.118, 0.533, 0.898, 1.0)


class Canvas:
    """Straight-alpha RGBA pixels; shapes are signed distances in pixels, painted over with
    one pixel of antialiasing."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def paint(self, distance, colour, x0=0, y0=0, x1=None, y1=None):
        x1 = self.width if x1 is None else x1
        y1 = self.height if y1 is None else y1
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                d = distance(x + 0.5, y + 0.5)
                coverage = min(1.0, max(0.0, 0.5 - d))
                if coverage <= 0.0:
                    continue
                self._over(self.pixels[y * self.width + x], colour, coverage)

    @staticmethod
    def _over(dst, colour, coverage):
        a = colour[3] * coverage
        out_a = a + dst[3] * (1.0 - a)
        if out_a <= 0.0:
            return
        for k in range(3):
            dst[k] = (colour[k] * a + dst[k] * dst[3] * (1.0 - a)) / out_a
        dst[3] = out_a

    def rgba_rows(self):
        rows = []
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                p = self.pixels[y * self.width + x]
                row += bytes(int(round(min(1.0, max(0.0, c)) * 255)) for c in p)
            rows.append(bytes(row))
        return rows


# Signed distances (negative inside).
def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, half_thickness):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - half_thickness


def box(cx, cy, hw, hh, radius=0.0):
    def d(x, y):
        qx = abs(x - cx) - hw + radius
        qy = abs(y - cy) - hh + radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return d


def segment(ax, ay, bx, by, half_thickness):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - half_thickness
    return d


def triangle(a, b, c):
    points = (a, b, c)

    def d(x, y):
        signs = set()
        best = float("inf")
        for i in range(3):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % 3]
            ex, ey = bx - ax, by - ay
            px, py = x - ax, y - ay
            t = max(0.0, min(1.0, (px * ex + py * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(px - ex * t, py - ey * t))
            cross = ex * py - ey * px
            if cross != 0:
                signs.add(cross > 0)
        # Inside when the point lies on the same side of every edge, whichever way the corners run.
        return -best if len(signs) <= 1 else best
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def arrow(ax, ay, bx, by, half_thickness, head):
    """A shaft from a to b with a head at b, head long and 2 * head wide."""
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length, (by - ay) / length
    nx, ny = -uy, ux
    base_x, base_y = bx - ux * head, by - uy * head
    left = (base_x + nx * head, base_y + ny * head)
    right = (base_x - nx * head, base_y - ny * head)
    return union(segment(ax, ay, base_x + ux, base_y + uy, half_thickness), triangle((bx, by), left, right))


def bar_texture():
    """Eleven squares along the bar's 1.1 m strip (the bar's unit length and half a square at
    each end): a body from end to end, a marker at each end and one in the middle square,
    which the vertex shader moves to the bar's proportion."""
    cell = 64
    canvas = Canvas(11 * cell, cell)
    mid = cell / 2
    canvas.paint(box(5.5 * cell, mid, 5.0 * cell, 0.22 * cell, 0.22 * cell), BAR_BODY)
    for centre, colour in ((0.5 * cell, FIRST_END), (10.5 * cell, LAST_END), (5.5 * cell, MIDDLE)):
        canvas.paint(circle(centre, mid, 0.40 * cell), INK)
        canvas.paint(circle(centre, mid, 0.32 * cell), colour)
    return canvas


def lock_icons():
    """A strip of five icons in the order of the lock-state codes: locked, flip only, slides
    along x, slides along y, free."""
    size = 64
    canvas = Canvas(5 * size, size)
    t = 3.0  # half stroke width

    def badge(i):
        cx = i * size + size / 2
        canvas.paint(circle(cx, size / 2, 29.5), INK, i * size, 0, (i + 1) * size)
        canvas.paint(circle(cx, size / 2, 27.0), BADGE, i * size, 0, (i + 1) * size)
        return cx

    # 0 locked: a closed padlock, its body wider than its shackle so that it reads upright.
    cx = badge(0)
    shackle = subtract(ring(cx, 24, 8, t), box(cx, 31, 12, 7))
    legs = union(segment(cx - 8, 24, cx - 8, 32, t), segment(cx + 8, 24, cx + 8, 32, t))
    canvas.paint(union(shackle, legs, box(cx, 40, 16, 9, 3)), INK, 0, 0, size)
    canvas.paint(circle(cx, 39, 2.5), BADGE, 0, 0, size)

    # 1 flip only: a turning arrow, three quarters of a circle.
    cx = badge(1)
    arc = subtract(ring(cx, 32, 12, t), box(cx + 8, 24, 8, 8))
    head = triangle((cx + 19, 32), (cx + 5, 32), (cx + 12, 22))
    canvas.paint(union(arc, head), INK, size, 0, 2 * size)

    # 2 slides along x: a double arrow, left and right.
    cx = badge(2)
    canvas.paint(union(arrow(cx, 32, cx + 19, 32, t, 8), arrow(cx, 32, cx - 19, 32, t, 8)), INK, 2 * size, 0, 3 * size)

    # 3 slides along y: a double arrow, up and down.
    cx = badge(3)
    canvas.paint(union(arrow(cx, 32, cx, 13, t, 8), arrow(cx, 32, cx, 51, t, 8)), INK, 3 * size, 0, 4 * size)

    # 4 free: arrows in all four directions.
    cx = badge(4)
    canvas.paint(union(arrow(cx, 32, cx + 19, 32, t, 7), arrow(cx, 32, cx - 19, 32, t, 7),
                       arrow(cx, 32, cx, 13, t, 7), arrow(cx, 32, cx, 51, t, 7)), INK, 4 * size, 0, 5 * size)
    return canvas


def selected_cell_icon():
    """The mark over a selected cell: a translucent square with a border and a tick."""
    size = 64
    canvas = Canvas(size, size)
    fill = (SELECTED[0], SELECTED[1], SELECTED[2], 0.28)
    canvas.paint(box(32, 32, 29, 29, 6), fill)
    canvas.paint(subtract(box(32, 32, 29, 29, 6), box(32, 32, 25, 25, 3)), SELECTED)
    canvas.paint(union(segment(20, 33, 28, 41, 3), segment(28, 41, 45, 23, 3)), SELECTED)
    return canvas


def png_bytes(canvas):
    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def png_pixels(data):
    """Size and unfiltered rows of a PNG written by png_bytes (filter 0 on every row)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, width, height, idat = 8, 0, 0, b""
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    return width, height, zlib.decompress(idat)


def bar_mesh():
    """A flat strip for a bar of unit length along x, 0.1 wide, cut at the x positions below.
    The four vertices of the middle marker carry z = 0.5, which the vertex shader turns into a
    shift to the bar's proportion. u = (0.55 - x) / 1.1, v from 0 at y = -0.05 to 1 at 0.05."""
    xs = [0.55, 0.45, 0.05, -0.05, -0.25, -0.45, -0.55]
    lines = ["# The environment editor's bar: a strip along x, written by scripts/draw-editor-resources.py", "o BarMesh"]
    for x in xs:
        z = 0.5 if abs(abs(x) - 0.05) < 1e-9 else 0.0
        for y in (-0.05, 0.05):
            lines.append("v %.6f %.6f %.6f" % (x, y, z))
    for x in xs:
        for v in (0.0, 1.0):
            lines.append("vt %.9f %.6f" % ((0.55 - x) / 1.1, v))
    # Vertex 2k is (xs[k], -0.05), 2k + 1 is (xs[k], 0.05); OBJ counts from 1. Each face runs
    # lower left, upper left, upper right, lower right: the winding the scene engine draws as
    # the front face (that of its quad), so the default back-face culling keeps the strip.
    for k in range(len(xs) - 1):
        a, b = 2 * (k + 1) + 1, 2 * k + 1  # bottom vertices of the smaller and the larger x
        c, d = b + 1, a + 1  # top vertices of the larger and the smaller x
        lines.append("f %d/%d %d/%d %d/%d %d/%d" % (a, a, d, d, c, c, b, b))
    return ("\n".join(lines) + "\n").encode()


def main(argv):
    check = "--check" in argv
    folders = [a for a in argv if a != "--check"]
    qml = folders[0] if folders else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "service", "qml")
    outputs = {
        os.path.join("drawable", "BarTexture.png"): png_bytes(bar_texture()),
        os.path.join("drawable", "LockIcon.png"): png_bytes(lock_icons()),
        os.path.join("drawable", "SelectedCellIcon.png"): png_bytes(selected_cell_icon()),
        os.path.join("meshes", "BarMesh.obj"): bar_mesh(),
    }
    stale = []
    for name, data in outputs.items():
        path = os.path.join(qml, name)
        if check:
            try:
                with open(path, "rb") as f:
                    present = f.read()
            except OSError:
                stale.append(name)
                continue
            same = png_pixels(present) == png_pixels(data) if name.endswith(".png") else present == data
            if not same:
                stale.append(name)
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("differ from what scripts/draw-editor-resources.py draws: " + ", ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
