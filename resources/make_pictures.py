#!/usr/bin/env python3
"""Draws the suite's own pictures (icons) and writes them as .ico files.

Run from the repository root: python3 resources/make_pictures.py
The outputs are committed, so the build does not need Python.
"""
import math
import os

from picture_files import with_alpha, write_ico

HERE = os.path.dirname(os.path.abspath(__file__))

RED, BLUE, YELLOW = (200, 30, 30), (30, 80, 190), (240, 200, 20)
WHITE, BLACK, DARK = (255, 255, 255), (0, 0, 0), (60, 60, 60)

# 5 x 7 signs, scaled onto the icon.
GLYPHS = {
    "x": ["X...X", ".X.X.", "..X..", ".X.X.", "X...X", ".....", "....."],
    "i": ["..X..", ".....", ".XX..", "..X..", "..X..", "..X..", ".XXX."],
    "?": [".XXX.", "X...X", "....X", "..XX.", "..X..", ".....", "..X.."],
    "!": ["..X..", "..X..", "..X..", "..X..", "..X..", ".....", "..X.."],
}


def sign_pixel(sign, u, v):
    """u, v in 0..1 over the sign's box: is the pixel part of the sign?"""
    rows = GLYPHS[sign]
    if sign == "x":
        rows = rows[:5]
    r = int(v * len(rows))
    c = int(u * 5)
    return 0 <= r < len(rows) and 0 <= c < 5 and rows[r][c] == "X"


def draw(kind, n):
    px = [[None] * n for _ in range(n)]
    c = (n - 1) / 2.0
    for y in range(n):
        for x in range(n):
            if kind == "warning":
                # Triangle, apex at the top.
                top, bottom = n * 0.06, n * 0.94
                if top <= y <= bottom:
                    half = (y - top) / (bottom - top) * (n * 0.47)
                    if abs(x - c) <= half:
                        px[y][x] = YELLOW if abs(x - c) <= half - n / 16 or y > bottom - n / 16 \
                            else DARK
            else:
                d = math.hypot(x - c, y - c)
                if d <= n * 0.47:
                    base = RED if kind == "error" else BLUE
                    px[y][x] = base if d <= n * 0.47 - n / 16 else DARK
    sign = {"error": "x", "information": "i", "question": "?", "warning": "!"}[kind]
    box = (0.28, 0.22, 0.72, 0.80) if kind != "warning" else (0.36, 0.32, 0.64, 0.86)
    ink = BLACK if kind == "warning" else WHITE
    for y in range(n):
        for x in range(n):
            u = (x + 0.5) / n
            v = (y + 0.5) / n
            if box[0] <= u < box[2] and box[1] <= v < box[3]:
                if sign_pixel(sign, (u - box[0]) / (box[2] - box[0]),
                              (v - box[1]) / (box[3] - box[1])):
                    px[y][x] = ink
    return px


def main():
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    for kind in ("error", "information", "question", "warning"):
        # The box shows its icon 32 pixels wide at 100 %, 64 at 200 %; a few
        # flat colours, so 4 bits a pixel hold them exactly.
        write_ico(os.path.join(HERE, "icons", kind + ".ico"),
                  [with_alpha(draw(kind, 32)), with_alpha(draw(kind, 64))], fewest_bits=True)


if __name__ == "__main__":
    main()
