#!/usr/bin/env python3
"""Draws the cleaner's pictures (bitmaps, menu pictures, program icon) into this folder.

The pictures are committed; run this only to change them. 24-bit BMP files, and one
icon file with 32 x 32 and 16 x 16 images in 32-bit colour.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from picture_files import with_alpha, write_bmp, write_ico  # noqa: E402

RED = (196, 0, 5)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (116, 112, 92)
LIGHT = (224, 224, 224)
BLUE = (30, 80, 170)
GREEN = (20, 140, 40)
MAGENTA = (255, 0, 255)


class Canvas:
    def __init__(self, w, h, back=WHITE):
        self.w, self.h = w, h
        self.px = [[back for _ in range(w)] for _ in range(h)]

    def set(self, x, y, c):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t - 1, c)
        self.rect(x0, y1 - t + 1, x1, y1, c)
        self.rect(x0, y0, x0 + t - 1, y1, c)
        self.rect(x1 - t + 1, y0, x1, y1, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.px[y][x] = c

    def ring(self, cx, cy, r0, r1, c):
        for y in range(self.h):
            for x in range(self.w):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if r0 <= d <= r1:
                    self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c, t=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            x = x0 + (x1 - x0) * i / n
            y = y0 + (y1 - y0) * i / n
            for dy in range(t):
                for dx in range(t):
                    self.set(x + dx - t // 2, y + dy - t // 2, c)

    def bmp(self, name):
        write_bmp(os.path.join(HERE, name), self.px)


def information(size=14):
    c = Canvas(size, size)
    c.disc(size / 2, size / 2, size / 2, BLUE)
    c.rect(6, 3, 7, 4, WHITE)
    c.rect(6, 6, 7, 10, WHITE)
    c.rect(5, 10, 8, 10, WHITE)
    return c


def found():
    c = Canvas(32, 32)
    c.rect(3, 2, 20, 27, LIGHT)
    c.frame(3, 2, 20, 27, GREY)
    for y in (7, 11, 15, 19):
        c.rect(6, y, 16, y, GREY)
    c.ring(19, 17, 6, 8, RED)
    c.line(24, 22, 29, 28, RED, 3)
    return c


def tasks():
    c = Canvas(32, 32)
    c.rect(5, 4, 26, 29, LIGHT)
    c.frame(5, 4, 26, 29, GREY)
    c.rect(11, 2, 20, 6, RED)
    for y in (11, 17, 23):
        c.line(8, y, 10, y + 2, GREEN, 2)
        c.line(10, y + 2, 13, y - 2, GREEN, 2)
        c.rect(16, y, 23, y, GREY)
    return c


def checkbox():
    c = Canvas(16, 16)
    c.frame(0, 0, 15, 15, GREY)
    c.line(3, 8, 6, 11, GREEN, 2)
    c.line(6, 11, 12, 4, GREEN, 2)
    return c


def gear(c, centre, teeth_from, teeth_to, tooth, hub, hole, hole_colour):
    """Eight teeth round a hub with a hole in it."""
    for k in range(8):
        a = k * math.pi / 4
        c.line(centre + teeth_from * math.cos(a), centre + teeth_from * math.sin(a),
               centre + teeth_to * math.cos(a), centre + teeth_to * math.sin(a), GREY, tooth)
    c.disc(centre, centre, hub, GREY)
    c.disc(centre, centre, hole, hole_colour)


def settings():
    c = Canvas(32, 32)
    gear(c, 16, 9, 13, 4, 10, 4, WHITE)
    return c


def logo():
    c = Canvas(64, 64)
    c.disc(32, 32, 30, RED)
    c.ring(28, 28, 11, 16, WHITE)
    c.line(36, 36, 48, 48, WHITE, 5)
    return c


def menu_settings():
    c = Canvas(16, 16, MAGENTA)
    gear(c, 8, 4, 6.5, 2, 5, 2, MAGENTA)
    return c


def menu_close():
    c = Canvas(16, 16, MAGENTA)
    c.line(3, 3, 12, 12, RED, 2)
    c.line(12, 3, 3, 12, RED, 2)
    return c


def menu_help():
    c = Canvas(16, 16, MAGENTA)
    c.disc(8, 8, 7, BLUE)
    c.rect(6, 3, 9, 4, WHITE)
    c.rect(9, 4, 10, 7, WHITE)
    c.rect(7, 7, 8, 9, WHITE)
    c.rect(7, 11, 8, 12, WHITE)
    return c


def menu_about():
    c = information(16)
    c2 = Canvas(16, 16, MAGENTA)
    for y in range(16):
        for x in range(16):
            if c.px[y][x] != WHITE or (x - 8) ** 2 + (y - 8) ** 2 < 49:
                c2.px[y][x] = c.px[y][x]
    return c2


def icon(size):
    c = Canvas(size, size, MAGENTA)
    s = size / 32
    c.disc(16 * s, 16 * s, 15 * s, RED)
    c.ring(14 * s, 14 * s, 5 * s, 8.5 * s, WHITE)
    c.line(18 * s, 18 * s, 25 * s, 25 * s, WHITE, max(2, int(3 * s)))
    return c


def write_icon(name, canvases):
    write_ico(os.path.join(HERE, name), [with_alpha(cv.px, MAGENTA) for cv in canvases],
              image_size_field=True)


if __name__ == "__main__":
    information().bmp("information.bmp")
    found().bmp("found.bmp")
    tasks().bmp("tasks.bmp")
    checkbox().bmp("checkbox.bmp")
    settings().bmp("settings.bmp")
    logo().bmp("logo.bmp")
    menu_settings().bmp("menu_settings.bmp")
    menu_close().bmp("menu_close.bmp")
    menu_help().bmp("menu_help.bmp")
    menu_about().bmp("menu_about.bmp")
    write_icon("quorvel.ico", [icon(32), icon(16)])
