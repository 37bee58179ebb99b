#!/usr/bin/env python3
"""Writes the example pictures of this folder: small, original, uncompressed BMPs.

Run from anywhere: python3 examples/make_examples.py
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 64


def write_bmp(name, bits, width, height, pixel):
    """pixel(x, y) gives (blue, green, red, fourth) for column x, row y from the top."""
    bpp = bits // 8
    stride = (bpp * width + 3) & ~3
    rows = bytearray()
    for file_row in range(height):  # bottom-up: the bottom row comes first
        y = height - 1 - file_row
        row = bytearray()
        for x in range(width):
            row += bytes(pixel(x, y)[:bpp])
        row += bytes(stride - len(row))
        rows += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + rows)


def write_indexed(name, bits, width, height, palette, index):
    """An 8- or 1-bit file: palette holds (blue, green, red, reserved) entries,
    index(x, y) the entry of column x, row y from the top."""
    stride = ((bits * width + 31) // 32) * 4
    rows = bytearray()
    for file_row in range(height):  # bottom-up
        y = height - 1 - file_row
        row = bytearray(stride)
        for x in range(width):
            if bits == 8:
                row[x] = index(x, y)
            else:
                row[x // 8] |= index(x, y) << (7 - x % 8)
        rows += row
    table = b"".join(bytes(entry) for entry in palette)
    offset = 54 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835,
                          len(palette), 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + table + rows)


def gradient(x, y):
    # Blue rises to the right, green downwards, red along the diagonal.
    return (x * 255 // (SIZE - 1), y * 255 // (SIZE - 1), (x + y) * 255 // (2 * SIZE - 2), 0)


def rings(x, y):
    d = math.hypot(x - SIZE / 2 + 0.5, y - SIZE / 2 + 0.5)
    v = 255 if int(d) // 6 % 2 == 0 else 40
    return (v, 128, 255 - v, 0)


def square(x, y):
    inside = 16 <= x < 48 and 16 <= y < 48
    return (255, 255, 255, 0) if inside else (0, 0, 0, 0)


# Sixteen colours around the hue circle, in bands that run diagonally.
PALETTE = [tuple(int(127.5 + 127.5 * math.cos(2 * math.pi * (i / 16 - k / 3))) for k in (2, 1, 0)) + (0,)
           for i in range(16)]


def bands(x, y):
    return (x + y) // 8 % 16


def disc(x, y):
    return 1 if math.hypot(x - SIZE / 2 + 0.5, y - SIZE / 2 + 0.5) < 24 else 0


write_bmp("gradient24.bmp", 24, SIZE, SIZE, gradient)
write_bmp("rings32.bmp", 32, SIZE, SIZE, rings)
write_bmp("square24.bmp", 24, SIZE, SIZE, square)
write_indexed("bands8.bmp", 8, SIZE, SIZE, PALETTE, bands)
write_indexed("disc1.bmp", 1, SIZE, SIZE, [(0, 0, 0, 0), (255, 255, 255, 0)], disc)
