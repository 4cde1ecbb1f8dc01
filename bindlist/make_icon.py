#!/usr/bin/env python3
"""Writes the program's icon: a 16x16 and a 32x32 image (32-bit BGRA with an AND mask) of a rounded blue square
with a white down arrow. Usage: make_icon.py <out.ico>"""

import struct
import sys


def pixel(size, x, y):
    """BGRA of the pixel at (x, y), y counted from the top."""
    inset = size // 16
    radius = size // 4
    lo, hi = inset, size - 1 - inset
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    if (x - cx) ** 2 + (y - cy) ** 2 > radius ** 2 or not (lo <= x <= hi and lo <= y <= hi):
        return (0, 0, 0, 0)
    u, v = (x + 0.5) / size, (y + 0.5) / size
    shaft = 0.42 <= u <= 0.58 and 0.2 <= v <= 0.55
    head = 0.55 <= v <= 0.8 and abs(u - 0.5) <= (0.8 - v) * 1.1
    if shaft or head:
        return (255, 255, 255, 255)
    return (0xC8, 0x6E, 0x1E, 255)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(size)):  # bottom-up
        rows.append(b"".join(bytes(pixel(size, x, y)) for x in range(size)))
    mask_row = ((size + 31) // 32) * 4
    mask = b"\0" * (mask_row * size)  # the alpha channel decides; the mask stays clear
    return header + b"".join(rows) + mask


def main(path):
    images = [image(16), image(32)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
