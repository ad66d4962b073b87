#!/usr/bin/env python3
"""Draws the application icon: the Orvane ring mark on #061a3a, 256x256 RGBA PNG.

Run from this folder: python3 make_icon.py  (writes app-icon.png)
"""
import math
import struct
import zlib

SIZE = 256
BACKGROUND = (6, 26, 58)
MARK = (255, 255, 255)
ACCENT = (46, 196, 182)


def coverage(distance):
    """Anti-aliased coverage of a pixel whose centre lies `distance` inside an edge."""
    return max(0.0, min(1.0, distance + 0.5))


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    # Rounded square tile.
    half, radius = SIZE / 2 - 4, 48
    qx, qy = abs(x - cx) - (half - radius), abs(y - cy) - (half - radius)
    outside = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    tile = coverage(-outside)
    if tile == 0:
        return (0, 0, 0, 0)
    r = math.hypot(x - cx, y - cy)
    # Ring: the "O", with an accent dot on its upper right.
    ring = coverage(min(r - 62, 90 - r))
    dot = coverage(18 - math.hypot(x - (cx + 54), y - (cy - 54)))
    color = BACKGROUND
    for layer, weight in ((MARK, ring), (ACCENT, dot)):
        color = tuple(round(c * (1 - weight) + l * weight) for c, l in zip(color, layer))
    return color + (round(255 * tile),)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = b"".join(b"\0" + bytes(v for x in range(SIZE) for v in pixel(x, y)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open("app-icon.png", "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
