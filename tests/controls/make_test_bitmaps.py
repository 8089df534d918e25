#!/usr/bin/env python3
"""Writes the test strips of the control tests: 32-bit bitmaps of three cells whose colours
tell which cell (and which column) was drawn. Usage: make_test_bitmaps.py OUTPUT_FOLDER"""
import os
import struct
import sys

NORMAL = (200, 40, 40)
HOVER = (40, 200, 40)
PRESSED = (40, 40, 200)
UNUSED = (255, 0, 255)  # columns past the last whole cell, never to be drawn


def write_bmp(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b); a bottom-up 32-bit BI_RGB bitmap."""
    rows = []
    for y in reversed(range(height)):
        rows.append(b''.join(struct.pack('<BBBB', b, g, r, 0)
                             for r, g, b in (pixel(x, y) for x in range(width))))
    data = b''.join(rows)
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as out:
        out.write(b'BM' + struct.pack('<IHHI', 14 + len(header) + len(data), 0, 0, 14 + 40))
        out.write(header + data)


def cells(width):
    cell = width // 3
    def pixel(x, _y):
        if x >= 3 * cell:
            return UNUSED
        return (NORMAL, HOVER, PRESSED)[x // cell]
    return pixel


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, 'strip267.bmp'), 267, 24, cells(267))
    write_bmp(os.path.join(out, 'strip100.bmp'), 100, 10, cells(100))
    write_bmp(os.path.join(out, 'strip66.bmp'), 66, 21, cells(66))


if __name__ == '__main__':
    main()
