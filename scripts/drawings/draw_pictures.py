#!/usr/bin/env python3
"""Draws the program's simple raster pictures into service/qml (run from anywhere; the PNGs are
kept in the repository, so the build does not need this script).

images/Single.png, Corner.png, Quad.png: the card pictures of the flexible environment kinds, a
marker bar (a rod with its three markers) seen from above: one bar, two bars meeting at a corner,
four bars around a square.

Shapes are drawn as signed distances, four samples per pixel side, so edges are smooth."""

import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "service", "qml")


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, top row first."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Canvas:
    """Layers of shapes in picture coordinates (0..size, y down), composited front to back."""

    def __init__(self, size):
        self.size = size
        self.shapes = []  # (distance function, colour), later shapes on top

    def add(self, distance, colour):
        self.shapes.append((distance, colour))

    def segment(self, a, b, width, colour):
        ax, ay = a
        bx, by = b
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy

        def distance(x, y):
            t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
            px, py = ax + t * dx, ay + t * dy
            return math.hypot(x - px, y - py) - width / 2

        self.add(distance, colour)

    def disc(self, centre, radius, colour):
        cx, cy = centre
        self.add(lambda x, y: math.hypot(x - cx, y - cy) - radius, colour)

    def render(self, samples=4):
        rows = []
        step = 1.0 / samples
        for py in range(self.size):
            row = []
            for px in range(self.size):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(samples):
                    for sx in range(samples):
                        x = px + (sx + 0.5) * step
                        y = py + (sy + 0.5) * step
                        colour = None
                        for distance, shape_colour in reversed(self.shapes):
                            if distance(x, y) <= 0:
                                colour = shape_colour
                                break
                        if colour is not None:
                            r, g, b, a = colour
                            acc[0] += r * a
                            acc[1] += g * a
                            acc[2] += b * a
                            acc[3] += a
                n = samples * samples
                alpha = acc[3] / n
                if acc[3] > 0:
                    row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)))
                else:
                    row.append((0, 0, 0, 0))
            rows.append(row)
        return rows


ROD = (90, 90, 90, 255)
MARKER = (30, 136, 229, 255)


def bar(canvas, a, b, proportion=1 / 3):
    """A bar from a to b: a rod with markers at both ends and one at the proportion's point."""
    canvas.segment(a, b, 10, ROD)
    middle = (2 * proportion - 1) / 2 + 0.5
    points = [a, b, (a[0] + (b[0] - a[0]) * middle, a[1] + (b[1] - a[1]) * middle)]
    for p in points:
        canvas.disc(p, 13, MARKER)


def single():
    canvas = Canvas(256)
    bar(canvas, (40, 128), (216, 128))
    return canvas


def corner():
    canvas = Canvas(256)
    bar(canvas, (56, 200), (56, 56))
    bar(canvas, (56, 200), (200, 200))
    return canvas


def quad():
    canvas = Canvas(256)
    corners = [(48, 48), (208, 48), (208, 208), (48, 208)]
    for i in range(4):
        bar(canvas, corners[i], corners[(i + 1) % 4])
    return canvas


def main():
    pictures = {"images/Single.png": single, "images/Corner.png": corner, "images/Quad.png": quad}
    only = set(sys.argv[1:])
    for name, draw in pictures.items():
        if only and name not in only:
            continue
        canvas = draw()
        write_png(os.path.join(ROOT, name), canvas.size, canvas.size, canvas.render())
        print("wrote", name)


if __name__ == "__main__":
    main()
