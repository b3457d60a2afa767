#!/usr/bin/env python3
"""Writes the program's head drawings into service/qml/images (run from anywhere; the SVGs are kept
in the repository, so the build does not need this script).

HeadSide.svg and HeadFront.svg: a head from the left side (facing right) and from the front. One
unit is a centimetre; the view box is 60.1 by 60.1 and its centre is the point between the eyes,
where a placement's tracker offset starts. The placement pages draw the tracker over them.

<name>.svg for each headset placement the store seeds (every default but "Identity"): the side
view with a headset strapped on and the tracker's spot marked where the placement puts it."""

import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "service", "qml", "images")
SIZE = 60.1
C = SIZE / 2

# Name, position in metres (x, y, z) of the seeded headset placements.
HEADSETS = [
    ("OculusRiftUniversal", (0.0045, -0.0365, 0.0807)),
    ("OculusGoUniversal", (0, -0.033, 0.077)),
    ("ViveProUniversal", (0, -0.005, 0.0955)),
    ("PicoGoblin2", (0.038, -0.039, 0.078)),
    ("PicoGoblin2Universal", (-0.006, -0.032, 0.08)),
    ("OculusRiftS", (0, -0.01, 0.073)),
    ("OculusQuest", (0, -0.0365, 0.0807)),
]

SKIN = 'fill="#f3e3d3" stroke="#6d5b4d" stroke-width="0.4" stroke-linejoin="round"'
LINE = 'fill="none" stroke="#6d5b4d" stroke-width="0.4" stroke-linecap="round"'


def svg(body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="601" height="601" viewBox="0 0 %g %g">\n%s</svg>\n'
            % (SIZE, SIZE, body))


def p(x, y):
    """A point of the head, in centimetres from the point between the eyes (y up), as SVG text."""
    return "%.2f,%.2f" % (C + x, C - y)


def side_head():
    # Neck, skull, then the face profile from brow to chin, facing +x.
    neck = '<path %s d="M %s L %s L %s L %s Z"/>\n' % (SKIN, p(-13, -9), p(-12, -24), p(-2, -24), p(-3, -10))
    profile = [(-20, 0), (-19, 8), (-12, 14), (-3, 13.5), (1.5, 9), (2.2, 3), (1.2, 0.8), (1.6, -1),
               (4, -4.5), (1.8, -5.2), (2.4, -7.5), (1.4, -8.6), (2.0, -10.2), (0.8, -12.8),
               (-4, -13.2), (-8, -11), (-13, -9), (-17, -6)]
    skull = '<path %s d="M %s %s Z"/>\n' % (SKIN, p(*profile[0]), " ".join("L " + p(*q) for q in profile[1:]))
    eye = '<path %s d="M %s Q %s %s"/>\n' % (LINE, p(-1.2, 0.3), p(-0.3, 0.8), p(0.6, 0.3))
    ear = '<ellipse %s cx="%.2f" cy="%.2f" rx="1.8" ry="3"/>\n' % (SKIN, C - 9, C + 2)
    return neck + skull + eye + ear


def front_head():
    neck = '<path %s d="M %s L %s L %s L %s Z"/>\n' % (SKIN, p(-4.5, -10), p(-5, -24), p(5, -24), p(4.5, -10))
    ears = "".join('<ellipse %s cx="%.2f" cy="%.2f" rx="1.3" ry="3"/>\n' % (SKIN, C + s * 7.8, C + 2) for s in (-1, 1))
    face = '<ellipse %s cx="%.2f" cy="%.2f" rx="8" ry="12.5"/>\n' % (SKIN, C, C - 1)
    eyes = "".join('<ellipse %s cx="%.2f" cy="%.2f" rx="1.3" ry="0.7"/>\n' % (LINE, C + s * 3.2, C) for s in (-1, 1))
    nose = '<path %s d="M %s L %s L %s"/>\n' % (LINE, p(0, -0.5), p(-1, -5), p(0.8, -5))
    mouth = '<path %s d="M %s Q %s %s"/>\n' % (LINE, p(-2.2, -8), p(0, -9), p(2.2, -8))
    return neck + ears + face + eyes + nose + mouth


def headset(position):
    """The side view with a headset (visor and strap) and the tracker's spot."""
    x, y, z = (v * 100 for v in position)
    visor = '<rect fill="#37474f" stroke="#263238" stroke-width="0.4" x="%.2f" y="%.2f" width="7" height="9" rx="1.5"/>\n' % (
        C + 0.5, C - 4.5)
    strap = '<path fill="none" stroke="#455a64" stroke-width="1.6" d="M %s Q %s %s"/>\n' % (p(1, 2), p(-10, 12), p(-19, 1))
    tracker = '<circle fill="#1e88e5" stroke="#0d47a1" stroke-width="0.4" cx="%.2f" cy="%.2f" r="1.6"/>\n' % (C + z, C - y)
    return side_head() + strap + visor + tracker


def write(name, body):
    os.makedirs(ROOT, exist_ok=True)
    with open(os.path.join(ROOT, name + ".svg"), "w") as f:
        f.write(svg(body))


def main():
    write("HeadSide", side_head())
    write("HeadFront", front_head())
    for name, position in HEADSETS:
        write(name, headset(position))


if __name__ == "__main__":
    main()
