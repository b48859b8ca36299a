"""Windows BMP and ICO files from drawn pixels: the writer the picture generators share.

Pictures are rows of pixels, top row first, as the generators draw them; the
files hold the rows bottom-up, as Windows reads them, each padded to 4 bytes.
"""
import struct

PIXELS_PER_METRE = 2835  # 72 dots per inch


def _row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def _info_header(width, height, bits, image_size=0, resolution=0, colours=0):
    """A BITMAPINFOHEADER, uncompressed."""
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, resolution,
                       resolution, colours, colours)


def bmp_bytes(rows, palette=None):
    """rows of (r, g, b) make a 24-bit bitmap; with a palette of up to 16 (r, g, b)
    colours, rows of palette indices make a 4-bit one."""
    height, width = len(rows), len(rows[0])
    if palette is None:
        bits = 24

        def pack(row):
            return b"".join(bytes((b, g, r)) for (r, g, b) in row)
    else:
        assert len(palette) <= 16, "4 bits a pixel hold 16 colours"
        bits = 4

        def pack(row):
            padded = list(row) + [0] * (width % 2)
            return bytes((padded[x] << 4) | padded[x + 1] for x in range(0, width, 2))
    stride = _row_bytes(width, bits)
    data = b"".join(pack(row).ljust(stride, b"\0") for row in reversed(rows))
    colours = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette or ())
    info = _info_header(width, height, bits, len(data), PIXELS_PER_METRE, len(palette or ()))
    offset = 14 + len(info) + len(colours)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return head + info + colours + data


def write_bmp(path, rows, palette=None):
    with open(path, "wb") as f:
        f.write(bmp_bytes(rows, palette))


def with_alpha(rows, clear=None):
    """(r, g, b) rows as (r, g, b, a) for an icon: the clear pixels (None when
    nothing was drawn there) get alpha 0 and keep their colour, or black."""
    return [[(p or (0, 0, 0)) + (0,) if p == clear else p + (255,) for p in row] for row in rows]


def _ico_image(rows, image_size_field):
    """One 32-bit image: colour with alpha, then the AND mask, set where alpha is 0."""
    height, width = len(rows), len(rows[0])
    xor = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(_row_bytes(width, 1))
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    size = len(xor) + len(mask) if image_size_field else 0
    return _info_header(width, 2 * height, 32, size) + xor + bytes(mask)


def ico_bytes(images, image_size_field=False):
    """images: pictures of (r, g, b, a) rows, in the order the file lists them.
    image_size_field: give each image's size in its header (0 there is valid too)."""
    blobs = [_ico_image(rows, image_size_field) for rows in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for rows, blob in zip(images, blobs):
        out += struct.pack("<BBBBHHII", len(rows[0]) % 256, len(rows) % 256, 0, 0, 1, 32,
                           len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


def write_ico(path, images, image_size_field=False):
    with open(path, "wb") as f:
        f.write(ico_bytes(images, image_size_field))
