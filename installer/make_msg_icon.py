#!/usr/bin/env python3
"""Draws the message box's icon (a blue disc with a white "i", 32 x 32 and 16 x 16 pixels with an alpha
channel) and writes it as an .ico file: make_msg_icon.py OUTPUT.ico"""

import math
import os
import sys

sys.dont_write_bytecode = True  # nothing of the build lands in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "insui"))
from raster import encode_ico_rows  # noqa: E402

SAMPLES = 8  # sub-pixel samples per axis, for smooth edges


def inside_capsule(x, y, x0, y0, x1, y1, radius):
    """Whether (x, y) lies within radius of the segment (x0, y0)-(x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
    px, py = x0 + t * dx - x, y0 + t * dy - y
    return px * px + py * py <= radius * radius


# The "i" per size: dot centre and radius, stem top, bottom and half width, as fractions of the icon; the
# small icon gets a larger gap so that the dot stays apart from the stem.
GLYPH = {32: (0.295, 0.065, 0.45, 0.74, 0.055), 16: (0.25, 0.075, 0.46, 0.76, 0.065)}


def shade(u, v, size):
    """The colour (r, g, b) of the point (u, v) of the unit square, or None outside the icon."""
    cx = cy = 0.5
    r = math.hypot(u - cx, v - cy)
    if r > 0.47:
        return None
    dot_y, dot_r, stem_top, stem_bottom, stem_r = GLYPH[size]
    on_dot = inside_capsule(u, v, 0.5, dot_y, 0.5, dot_y, dot_r)
    if on_dot or inside_capsule(u, v, 0.5, stem_top, 0.5, stem_bottom, stem_r):
        return (255, 255, 255)
    # A disc lit from the top left: lighter blue there, deeper blue at the bottom right, with a darker rim.
    light = max(0.0, min(1.0, 0.5 + (cx - u) * 0.7 + (cy - v) * 0.9))
    rim = 1.0 if r < 0.43 else 0.82
    top = (77, 155, 245)
    bottom = (20, 88, 200)
    return tuple(int((b + (t - b) * light) * rim) for t, b in zip(top, bottom))


def render(size):
    """Straight (not premultiplied) 8-bit RGBA rows, top row first."""
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            total = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = shade((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size, size)
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            if covered == 0:
                row += bytes(4)
            else:
                r, g, b = (int(round(c / covered)) for c in total)
                row += bytes((r, g, b, int(round(255 * covered / (SAMPLES * SAMPLES)))))
        rows.append(bytes(row))
    return rows


def main():
    with open(sys.argv[1], "wb") as f:
        f.write(encode_ico_rows([(size, size, render(size)) for size in (32, 16)]))


if __name__ == "__main__":
    main()
