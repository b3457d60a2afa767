#!/usr/bin/env python3
"""Writes the program's icon, packaging/icons/ondrixservice.svg (run from anywhere; the SVG is kept
in the repository, so the build does not need this script).

A square of four marker bars seen from above, as the flexible environment cards draw them (grey
rods, blue markers), on a light tile, with a headset front view in the middle: the tracked space
and what is tracked in it. Colours and strokes are those of the head drawings."""

import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "icons", "ondrixservice.svg")
SIZE = 64

TILE = 'fill="#eceff1" stroke="#455a64" stroke-width="1.2"'
ROD = 'fill="none" stroke="#5a5a5a" stroke-width="3.2" stroke-linejoin="round"'
MARKER = 'fill="#1e88e5" stroke="#0d47a1" stroke-width="0.6"'
VISOR = 'fill="#37474f" stroke="#263238" stroke-width="0.6"'
STRAP = 'fill="none" stroke="#455a64" stroke-width="2.4" stroke-linecap="round"'

LOW, HIGH = 15, 49
# Markers on the bars: every corner, and one along each bar at its own place.
MARKERS = [(LOW, LOW), (HIGH, LOW), (HIGH, HIGH), (LOW, HIGH),
           (26, LOW), (HIGH, 27), (40, HIGH), (LOW, 39)]


def main():
    body = '<rect %s x="3" y="3" width="58" height="58" rx="12"/>\n' % TILE
    body += '<rect %s x="%d" y="%d" width="%d" height="%d"/>\n' % (ROD, LOW, LOW, HIGH - LOW, HIGH - LOW)
    for x, y in MARKERS:
        body += '<circle %s cx="%g" cy="%g" r="3.4"/>\n' % (MARKER, x, y)
    # The headset from the front: strap ends, visor, and the tracker on top of it.
    body += '<path %s d="M 22,33 L 25,33 M 39,33 L 42,33"/>\n' % STRAP
    body += '<rect %s x="24.5" y="27.5" width="15" height="11" rx="3"/>\n' % VISOR
    body += '<circle %s cx="32" cy="27.5" r="2.2"/>\n' % MARKER
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 %d %d">\n%s</svg>\n'
           % (SIZE, SIZE, body))
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write(svg)


if __name__ == "__main__":
    main()
