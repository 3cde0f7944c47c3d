#!/usr/bin/env python3
"""Draws the neutral person picture that sample pages show (128 x 128 RGBA PNG): a head and
shoulders in a soft grey-blue on a lighter ground, no face. Standard library only; writes next to
itself.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "branding"))
from draw_marks import png  # noqa: E402

SIZE = 128
GROUND = (0xDD, 0xE3, 0xEA)
FIGURE = (0x8A, 0x99, 0xAB)


def inside(px, py):
    head = (px - 64) ** 2 + (py - 50) ** 2 <= 22 ** 2
    # Shoulders: the top of an ellipse standing on the bottom edge.
    body = py >= 80 and ((px - 64) / 44) ** 2 + ((py - 124) / 44) ** 2 <= 1
    return head or body


def draw(samples=4):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter: none
        for x in range(SIZE):
            hits = sum(inside(x + (i + 0.5) / samples, y + (j + 0.5) / samples)
                       for i in range(samples) for j in range(samples))
            a = hits / (samples * samples)
            row.extend(round(g + (f - g) * a) for g, f in zip(GROUND, FIGURE))
            row.append(255)
        rows.append(bytes(row))
    return b"".join(rows)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "sample_avatar.png"), "wb") as out:
        out.write(png(draw(), SIZE))


if __name__ == "__main__":
    main()
