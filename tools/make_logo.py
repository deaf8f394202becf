#!/usr/bin/env python3
"""Draws the program's mark and writes installer/assets/logo.png (256 x 256 RGBA) and
installer/assets/kavrel-plenara.ico (16, 24, 32, 48, 64, 128 and 256 pixels, 32 bits each).

The mark: a rounded square with a blue diagonal gradient, a white "K" and a sheet corner."""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = [16, 24, 32, 48, 64, 128, 256]


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def rounded_square_distance(px, py, half, radius):
    qx, qy = abs(px) - half + radius, abs(py) - half + radius
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius


def sample(u, v):
    """Colour (r, g, b, a) in 0..1 at u, v in -1..1 (y down), straight alpha."""
    if rounded_square_distance(u, v, 0.94, 0.30) > 0:
        return (0.0, 0.0, 0.0, 0.0)
    t = (u + v + 2.0) / 4.0
    top, bottom = (0.12, 0.25, 0.62), (0.05, 0.62, 0.86)
    colour = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
    # Folded sheet corner at the top right.
    if u + (-v) > 1.05 and u < 0.94 and v > -0.94:
        colour = tuple(min(1.0, c + 0.18) for c in colour)
    stroke = 0.13
    k = min(
        segment_distance(u, v, -0.42, -0.55, -0.42, 0.55),
        segment_distance(u, v, -0.38, 0.05, 0.38, -0.55),
        segment_distance(u, v, -0.18, -0.08, 0.42, 0.55),
    )
    if k < stroke:
        return (1.0, 1.0, 1.0, 1.0)
    return colour + (1.0,)


def render(size, grid=4):
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(grid):
                for sx in range(grid):
                    u = ((x + (sx + 0.5) / grid) / size) * 2.0 - 1.0
                    v = ((y + (sy + 0.5) / grid) / size) * 2.0 - 1.0
                    r, g, b, a = sample(u, v)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = grid * grid
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [min(255, round(c / acc[3] * 255)) for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            pixels += bytes(rgb + [round(alpha * 255)])
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))


def dib(size, rgba):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    bgra = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            r, g, b, a = rgba[(y * size + x) * 4:(y * size + x) * 4 + 4]
            bgra += bytes([b, g, r, a])
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(bgra) + bytes(mask_row * size)


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dimension = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return directory + entries + blobs


def main():
    assets = Path(sys.argv[1] if len(sys.argv) > 1 else "installer/assets")
    rendered = {size: render(size) for size in SIZES}
    (assets / "logo.png").write_bytes(png(256, rendered[256]))
    images = [(s, png(s, rendered[s]) if s == 256 else dib(s, rendered[s])) for s in SIZES]
    (assets / "kavrel-plenara.ico").write_bytes(ico(images))


if __name__ == "__main__":
    main()
