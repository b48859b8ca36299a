"""Windows BMP and ICO files from drawn pixels: the writer the picture generators share.

Pictures are rows of pixels, top row first, as the generators draw them; the
files hold the rows bottom-up, as Windows reads them, each padded to 4 bytes.
"""
import struct

PIXELS_PER_METRE = 2835  # 72 dots per inch


def _row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def _info_header(width, height, bits, image_size=0, resolution=0, colours=0, compression=0):
    """A BITMAPINFOHEADER."""
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, image_size,
                       resolution, resolution, colours, colours)


def _colour_table(palette, entries=0):
    """The palette's (r, g, b) colours as the file stores them, filled up with
    black to entries."""
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    return table + bytes(4 * max(0, entries - len(palette)))


def _bitmap_file(info, colours, data):
    """A .bmp file: its file header, then the info header, colours and pixels."""
    offset = 14 + len(info) + len(colours)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return head + info + colours + data


def _first_use_palette(colours, palette=None):
    """palette (a new list unless given) extended by each colour not in it yet,
    in order of first use."""
    palette = [] if palette is None else palette
    for p in colours:
        if p not in palette:
            palette.append(p)
    return palette


def _pixels_4bit(index_rows):
    """Rows of palette indices, 4 bits a pixel, bottom-up, each padded."""
    width = len(index_rows[0])
    stride = _row_bytes(width, 4)
    out = b""
    for row in reversed(index_rows):
        padded = list(row) + [0] * (width % 2)
        packed = bytes((padded[x] << 4) | padded[x + 1] for x in range(0, width, 2))
        out += packed.ljust(stride, b"\0")
    return out


def bmp_bytes(rows, palette=None):
    """rows of (r, g, b) make a 24-bit bitmap; with a palette of up to 16 (r, g, b)
    colours, rows of palette indices make a 4-bit one."""
    height, width = len(rows), len(rows[0])
    if palette is None:
        stride = _row_bytes(width, 24)
        data = b"".join(b"".join(bytes((b, g, r)) for (r, g, b) in row).ljust(stride, b"\0")
                        for row in reversed(rows))
        return _bitmap_file(_info_header(width, height, 24, len(data), PIXELS_PER_METRE), b"",
                            data)
    assert len(palette) <= 16, "4 bits a pixel hold 16 colours"
    data = _pixels_4bit(rows)
    info = _info_header(width, height, 4, len(data), PIXELS_PER_METRE, len(palette))
    return _bitmap_file(info, _colour_table(palette), data)


def rle8_bmp_bytes(rows):
    """rows of (r, g, b) in 256 colours at most make an 8-bit run-length
    encoded bitmap (BI_RLE8): each row is runs of one colour, (count, index)
    pairs of at most 255 pixels, ended by (0, 0); the last row by (0, 1). The
    same picture, pixel for pixel, in a fraction of the bytes where it has long
    runs."""
    height, width = len(rows), len(rows[0])
    palette = _first_use_palette(p for row in rows for p in row)
    assert len(palette) <= 256, "8 bits a pixel hold 256 colours"
    index = {p: i for i, p in enumerate(palette)}
    data = bytearray()
    for row in reversed(rows):
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 255 and row[x + run] == row[x]:
                run += 1
            data += bytes((run, index[row[x]]))
            x += run
        data += b"\0\0"
    data[-2:] = b"\0\1"
    info = _info_header(width, height, 8, len(data), PIXELS_PER_METRE, len(palette),
                        compression=1)
    return _bitmap_file(info, _colour_table(palette), bytes(data))


def write_bmp(path, rows, palette=None, rle8=False):
    with open(path, "wb") as f:
        f.write(rle8_bmp_bytes(rows) if rle8 else bmp_bytes(rows, palette))


def with_alpha(rows, clear=None):
    """(r, g, b) rows as (r, g, b, a) for an icon: the clear pixels (None when
    nothing was drawn there) get alpha 0 and keep their colour, or black."""
    return [[(p or (0, 0, 0)) + (0,) if p == clear else p + (255,) for p in row] for row in rows]


def _and_mask(rows):
    """The AND mask: set where alpha is 0."""
    width = len(rows[0])
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(_row_bytes(width, 1))
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return bytes(mask)


def _palette_of(rows):
    """The colours of a picture whose pixels are either clear or opaque, in
    order of first use after black (the clear pixels' colour), when they are
    16 at most; None otherwise."""
    if any(a not in (0, 255) for row in rows for (_, _, _, a) in row):
        return None
    palette = _first_use_palette(((r, g, b) for row in rows for (r, g, b, a) in row if a),
                                 [(0, 0, 0)])
    return palette if len(palette) <= 16 else None


def _ico_image(rows, image_size_field, palette=None):
    """One image: with a palette, 4 bits a pixel; otherwise 32, colour with
    alpha. Then the AND mask."""
    height, width = len(rows), len(rows[0])
    if palette:
        xor = _pixels_4bit([[palette.index((r, g, b)) if a else 0 for (r, g, b, a) in row]
                            for row in rows])
        bits, colours = 4, _colour_table(palette, 16)
    else:
        xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
        bits, colours = 32, b""
    mask = _and_mask(rows)
    size = len(xor) + len(mask) if image_size_field else 0
    info = _info_header(width, 2 * height, bits, size, 0, 16 if palette else 0)
    return info + colours + xor + mask


def ico_bytes(images, image_size_field=False, fewest_bits=False):
    """images: pictures of (r, g, b, a) rows, in the order the file lists them.
    image_size_field: give each image's size in its header (0 there is valid too).
    fewest_bits: a picture of 16 colours at most, each pixel clear or opaque,
    is stored with 4 bits a pixel, as it looks the same."""
    palettes = [_palette_of(rows) if fewest_bits else None for rows in images]
    blobs = [_ico_image(rows, image_size_field, pal) for rows, pal in zip(images, palettes)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for rows, blob, pal in zip(images, blobs, palettes):
        out += struct.pack("<BBBBHHII", len(rows[0]) % 256, len(rows) % 256, 16 if pal else 0, 0,
                           1, 4 if pal else 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def write_ico(path, images, image_size_field=False, fewest_bits=False):
    with open(path, "wb") as f:
        f.write(ico_bytes(images, image_size_field, fewest_bits))
