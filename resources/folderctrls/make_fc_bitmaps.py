#!/usr/bin/env python3
"""Draws the sixteen FC_ drive and folder pictures of the folder controls.

Each is a 16-colour (4 bits per pixel) bitmap 16 pixels wide; the plain set is 11
(drives) or 15 (folders) pixels high, the "95" set 14 or 15. The bottom-left
pixel is the transparent colour (teal), which the pictures never use otherwise.
Run it from anywhere: python3 make_fc_bitmaps.py [output folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from picture_files import write_bmp  # noqa: E402

# The standard 16-colour palette (index: (r, g, b)).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, MAGENTA, AQUA, WHITE = range(8, 16)
CLEAR = TEAL
WIDTH = 16


class Picture:
    def __init__(self, height):
        self.h = height
        self.px = [[CLEAR] * WIDTH for _ in range(height)]

    def put(self, x, y, c):
        if 0 <= x < WIDTH and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)


def drive_body(p, top, bottom, face=SILVER):
    """A drive unit seen from the front: body, dark edge, slot and light."""
    p.fill(1, top, 14, bottom, face)
    p.frame(1, top, 14, bottom, BLACK)
    p.fill(2, bottom - 1, 13, bottom - 1, GREY)
    p.put(12, bottom - 2, LIME)


def hard(h, modern):
    p = Picture(h)
    top = h - 8 if modern else h - 7
    drive_body(p, top, h - 2)
    if modern:
        p.fill(2, top + 1, 13, top + 1, WHITE)
    p.fill(3, top + 2, 8, top + 2, GREY)
    return p


def floppy(h, modern):
    p = Picture(h)
    top = 0 if modern else 0
    p.fill(2, top, 13, h - 2, NAVY if modern else BLUE)
    p.frame(2, top, 13, h - 2, BLACK)
    p.fill(5, top + 1, 10, top + 3, SILVER)   # shutter
    p.put(9, top + 2, BLACK)
    p.fill(4, h - 6, 11, h - 3, WHITE)        # label
    p.fill(5, h - 5, 10, h - 5, GREY)
    return p


def network(h, modern):
    p = Picture(h)
    drive_body(p, 0, h - 6)
    p.fill(7, h - 5, 8, h - 3, BLACK)          # cable down
    p.fill(2, h - 2, 13, h - 2, GREEN if modern else BLACK)  # wire
    p.put(1, h - 3, CLEAR)
    return p


def cdrom(h, modern):
    p = Picture(h)
    drive_body(p, h - 5, h - 2)
    cx, cy, r = 8, (h - 5) // 2, min(5, (h - 5) // 2)
    for y in range(h - 5):
        for x in range(WIDTH):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if d <= r * r:
                p.put(x, y, WHITE if modern and d > (r - 2) ** 2 and x < cx else SILVER)
            if d <= 2:
                p.put(x, y, CLEAR if modern else GREY)
    return p


def ram(h, modern):
    p = Picture(h)
    top = h - 9
    p.fill(1, top, 14, h - 4, GREEN)
    p.frame(1, top, 14, h - 4, BLACK)
    for x0 in (3, 7, 11):
        p.fill(x0, top + 2, x0 + 1, h - 6, BLACK)
    for x in range(2, 14, 2):
        p.fill(x, h - 3, x, h - 2, YELLOW if modern else OLIVE)
    return p


def folder_back(p, h):
    p.fill(1, 2, 6, 3, YELLOW)                 # tab
    p.frame(1, 2, 6, 3, BLACK)
    p.fill(1, 3, 14, h - 2, YELLOW)
    p.frame(1, 3, 14, h - 2, BLACK)


def closed_folder(h, modern):
    p = Picture(h)
    folder_back(p, h)
    if modern:
        p.fill(2, 4, 13, 4, WHITE)
    else:
        p.fill(2, 5, 13, 5, OLIVE)
    return p


def open_folder(h, modern, current=False):
    p = Picture(h)
    folder_back(p, h)
    p.fill(2, 4, 13, h - 3, OLIVE)
    if current:
        p.fill(4, 1, 11, 7, WHITE)             # a page stands in the open folder
        p.frame(4, 1, 11, 7, BLACK)
        p.fill(6, 3, 9, 3, RED if modern else GREY)
    # the front flap, leaning forward
    for i, y in enumerate(range(6, h - 1)):
        p.fill(3 - min(i, 2) + 1, y, 15 - min(i // 3, 1), y, YELLOW)
        p.put(3 - min(i, 2) + 1, y, BLACK)
        p.put(15 - min(i // 3, 1), y, BLACK)
    p.fill(2, 6, 15, 6, BLACK)
    p.fill(1, h - 2, 14, h - 2, BLACK)
    return p


def current_folder(h, modern):
    return open_folder(h, modern, current=True)


PICTURES = {
    "FC_HARD": hard, "FC_FLOPPY": floppy, "FC_NETWORK": network, "FC_CDROM": cdrom,
    "FC_RAM": ram, "FC_CLOSEDFOLDER": closed_folder, "FC_OPENFOLDER": open_folder,
    "FC_CURRENTFOLDER": current_folder,
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, draw in PICTURES.items():
        folder = "FOLDER" in name
        for suffix, modern in (("", False), ("95", True)):
            height = 15 if folder else (14 if modern else 11)
            picture = draw(height, modern)
            assert picture.px[height - 1][0] == CLEAR, name + suffix
            write_bmp(os.path.join(out, name.lower() + suffix + ".bmp"), picture.px, PALETTE)


if __name__ == "__main__":
    main()
