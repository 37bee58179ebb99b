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


write_bmp("gradient24.bmp", 24, SIZE, SIZE, gradient)
write_bmp("rings32.bmp", 32, SIZE, SIZE, rings)
write_bmp("square24.bmp", 24, SIZE, SIZE, square)
