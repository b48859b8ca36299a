#!/usr/bin/env python3
"""Draws the removal program's icon and the setup and removal package pictures.

Run from the repository root: python3 resources/make_program_pictures.py
The outputs are committed, so the build does not need Python.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "programs")


def ico(pixels_by_size):
    """pixels_by_size: {n: rows of (r, g, b, a)} -> .ico bytes (32-bit images)."""
    sizes = sorted(pixels_by_size)
    header = struct.pack("<HHH", 0, 1, len(sizes))
    images = []
    for n in sizes:
        rows = pixels_by_size[n]
        bih = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
        xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
        mask_row = ((n + 31) // 32) * 4
        and_mask = b"".join(
            bytes(
                sum((1 << (7 - bit)) for bit in range(8)
                    if byte * 8 + bit < n and row[byte * 8 + bit][3] == 0)
                for byte in range(mask_row))
            for row in reversed(rows))
        images.append(bih + xor + and_mask)
    offset = 6 + 16 * len(sizes)
    entries = b""
    for n, data in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + entries + b"".join(images)


def bmp24(rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = b"".join(
        b"".join(bytes((b, g, r)) for (r, g, b) in row) + b"\0" * (stride - w * 3)
        for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    return head + info + data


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
    setup_blue, removal_red = (30, 90, 170), (170, 40, 40)
    with open(os.path.join(OUT, "remover.ico"), "wb") as f:
        f.write(ico({n: program_icon(n, removal_red, "minus") for n in (16, 32, 48)}))
    with open(os.path.join(OUT, "setup_picture.bmp"), "wb") as f:
        f.write(bmp24(package_picture((20, 60, 130), (120, 170, 230), "box")))
    with open(os.path.join(OUT, "remover_picture.bmp"), "wb") as f:
        f.write(bmp24(package_picture((120, 20, 20), (230, 140, 120), "minus")))


if __name__ == "__main__":
    main()
