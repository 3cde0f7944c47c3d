#!/usr/bin/env python3
"""Draws the two Baltrune mark images (256 x 256 RGBA PNG) with the standard library only.

The mark is three stacked rounded bars, shortest on top, like a stack of job cards: the lower two in
the ink colour of the surface, the top one in the brand green. Run from anywhere; it writes next to
itself.
"""
import os
import struct
import zlib

SIZE = 256
GREEN = (0x4B, 0x98, 0x6C)
# (x0, y0, x1, y1) of each bar, top first; radius is half the bar height.
BARS = [(92, 52, 204, 92), (52, 108, 204, 148), (52, 164, 204, 204)]


def coverage(x, y, bar, samples=4):
    x0, y0, x1, y1 = bar
    r = (y1 - y0) / 2
    hits = 0
    for i in range(samples):
        for j in range(samples):
            px = x + (i + 0.5) / samples
            py = y + (j + 0.5) / samples
            cx = min(max(px, x0 + r), x1 - r)
            cy = (y0 + y1) / 2
            if (px - cx) ** 2 + (py - cy) ** 2 <= r * r and y0 <= py <= y1:
                hits += 1
    return hits / (samples * samples)


def draw(ink):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter: none
        for x in range(SIZE):
            rgba = (0, 0, 0, 0)
            for k, bar in enumerate(BARS):
                x0, y0, x1, y1 = bar
                if x0 - 1 <= x <= x1 and y0 - 1 <= y <= y1:
                    a = coverage(x, y, bar)
                    if a > 0:
                        colour = GREEN if k == 0 else ink
                        rgba = (*colour, int(round(a * 255)))
            row.extend(rgba)
        rows.append(bytes(row))
    return b"".join(rows)


def png(pixels, size=SIZE):
    """A square RGBA PNG of `size` pixels a side from rows that each start with filter byte 0."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    # For light surfaces: dark ink. For dark surfaces: white ink.
    for name, ink in (("baltrune-logo-mark.png", (0x0F, 0x17, 0x2A)),
                      ("baltrune-logo-mark-on-dark.png", (0xFF, 0xFF, 0xFF))):
        with open(os.path.join(here, name), "wb") as out:
            out.write(png(draw(ink)))


if __name__ == "__main__":
    main()
