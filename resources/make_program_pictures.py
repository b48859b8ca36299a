#!/usr/bin/env python3
"""Draws the removal program's icon and the setup and removal package pictures.

Run from the repository root: python3 resources/make_program_pictures.py
The outputs are committed, so the build does not need Python.
"""
import os

from picture_files import write_bmp, write_ico

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "programs")


def program_icon(n, colour, sign):
    """A rounded square in colour with a white sign: 'box' (setup) or 'minus' (removal)."""
    rows = []
    r = n // 6
    for y in range(n):
        row = []
        for x in range(n):
            cx = min(max(x, r), n - 1 - r)
            cy = min(max(y, r), n - 1 - r)
            inside = (x - cx) ** 2 + (y - cy) ** 2 <= r * r
            if not inside:
                row.append((0, 0, 0, 0))
                continue
            edge = (x - cx) ** 2 + (y - cy) ** 2 > (r - max(1, n // 16)) ** 2 or \
                x < n // 16 or y < n // 16 or x >= n - n // 16 or y >= n - n // 16
            px = (40, 40, 40, 255) if edge else colour + (255,)
            u, v = x / n, y / n
            if sign == "box" and 0.25 <= u < 0.75 and 0.3 <= v < 0.75 and (
                    u < 0.32 or u >= 0.68 or v < 0.37 or v >= 0.68 or abs(u - 0.5) < 0.04):
                px = (255, 255, 255, 255)
            if sign == "minus" and 0.22 <= u < 0.78 and 0.44 <= v < 0.58:
                px = (255, 255, 255, 255)
            row.append(px)
        rows.append(row)
    return rows


def package_picture(top, bottom, sign):
    """164 x 314: a vertical colour fade with a large program sign."""
    w, h = 164, 314
    rows = []
    for y in range(h):
        t = y / (h - 1)
        base = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        rows.append([base] * w)
    icon = program_icon(96, top, sign)
    for y in range(96):
        for x in range(96):
            r, g, b, a = icon[y][x]
            if a:
                rows[40 + y][34 + x] = (r, g, b)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    removal_red = (170, 40, 40)
    write_ico(os.path.join(OUT, "remover.ico"),
              [program_icon(n, removal_red, "minus") for n in (16, 32, 48)])
    # The packages carry their pictures as they are: run-length encoded, as a
    # fade of one colour a row and a flat sign make long runs (5 KB, not 154).
    write_bmp(os.path.join(OUT, "setup_picture.bmp"),
              package_picture((20, 60, 130), (120, 170, 230), "box"), rle8=True)
    write_bmp(os.path.join(OUT, "remover_picture.bmp"),
              package_picture((120, 20, 20), (230, 140, 120), "minus"), rle8=True)


if __name__ == "__main__":
    main()
