#!/usr/bin/env python3
"""Draws the program's icon, a ruled ledger book on the UI's green, and writes
it as a multi-size Windows icon: 16, 24, 32 and 48 pixels as 32-bit bitmaps,
256 pixels as PNG. Standard library only; the output is the same on every run.

    python3 assets/make_icon.py assets/orvanta.ico
"""
import struct
import sys
import zlib

ACCENT = (0x04, 0x78, 0x57)       # --accent in ui/css/app.css
ACCENT_DARK = (0x03, 0x60, 0x46)  # --accent-dark: the book's cover and spine
PAGE = (0xFF, 0xFF, 0xFF)         # --card
RULE = (0x47, 0x55, 0x69)         # --muted: the ledger's ruled lines
SIZES = (16, 24, 32, 48, 256)


def rounded_rect(x, y, x0, y0, x1, y1, r):
    """True when (x, y) lies inside the rectangle with rounded corners."""
    if not (x0 <= x <= x1 and y0 <= y <= y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shade(x, y):
    """The colour and coverage at (x, y) in the unit square."""
    colour = None
    if rounded_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.2):
        colour = ACCENT
    if rounded_rect(x, y, 0.22, 0.16, 0.80, 0.86, 0.05):
        colour = ACCENT_DARK  # the cover, showing at the edges
    if rounded_rect(x, y, 0.32, 0.20, 0.76, 0.82, 0.03):
        colour = PAGE
        # Ruled rows and the money column of a ledger page.
        for row in (0.34, 0.46, 0.58, 0.70):
            if 0.38 <= x <= 0.70 and abs(y - row) <= 0.025:
                colour = RULE
        if abs(x - 0.58) <= 0.018 and 0.28 <= y <= 0.74:
            colour = ACCENT
    if 0.22 <= x <= 0.30 and 0.16 <= y <= 0.86:
        colour = ACCENT_DARK  # the spine
    return colour


def render(size):
    """RGBA rows, top first, with 4x4 supersampling for smooth edges."""
    n = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = shade((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                row.append((r // a, g // a, b // a, 255 * a // (n * n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def dib(rows):
    """A 32-bit icon bitmap: header, BGRA rows bottom first, then the AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def main(out):
    images = [png(render(s)) if s >= 256 else dib(render(s)) for s in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, image in zip(SIZES, images):
        dim = 0 if s >= 256 else s
        data += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(out, "wb") as f:
        f.write(data + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "orvanta.ico")
