#!/usr/bin/env python3
"""Draws the map's marker, dot, flag and pushpin images (small RGBA PNGs).

Run from anywhere; it writes next to itself. The images are committed, so this
is only needed when one of them should change.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# 5x7 letters for the tracker icons: one text row per pixel row.
GLYPHS = {
    'B': ["1111 ", "1   1", "1   1", "1111 ", "1   1", "1   1", "1111 "],
    'T': ["11111", "  1  ", "  1  ", "  1  ", "  1  ", "  1  ", "  1  "],
    'C': [" 1111", "1    ", "1    ", "1    ", "1    ", "1    ", " 1111"],
    'F': ["11111", "1    ", "1    ", "1111 ", "1    ", "1    ", "1    "],
    'H': ["1   1", "1   1", "1   1", "11111", "1   1", "1   1", "1   1"],
    'R': ["1111 ", "1   1", "1   1", "1111 ", "1 1  ", "1  1 ", "1   1"],
    'P': ["1111 ", "1   1", "1   1", "1111 ", "1    ", "1    ", "1    "],
    'X': ["1   1", "1   1", " 1 1 ", "  1  ", " 1 1 ", "1   1", "1   1"],
    'W': ["1   1", "1   1", "1   1", "1 1 1", "1 1 1", "11 11", "1   1"],
    'A': [" 111 ", "1   1", "1   1", "11111", "1   1", "1   1", "1   1"],
}

ICONS = [  # file, letter, colour
    ("bus.png", 'B', (0xd9, 0x8c, 0x00)), ("cabs.png", 'T', (0xe0, 0xb0, 0x00)),
    ("cycling.png", 'C', (0x2e, 0x8b, 0x57)), ("ferry.png", 'F', (0x1e, 0x5a, 0xa8)),
    ("helicopter.png", 'H', (0x6a, 0x3d, 0x9a)), ("horsebackriding.png", 'R', (0x8b, 0x5a, 0x2b)),
    ("plane.png", 'P', (0x00, 0x7b, 0xa7)), ("police.png", 'X', (0x1a, 0x23, 0x7e)),
    ("woman.png", 'W', (0xc2, 0x18, 0x5b)), ("wheel_chair_accessible.png", 'A', (0x00, 0x69, 0x5c)),
]

DOTS = [(0xff, 0, 0), (0, 0xff, 0), (0, 0, 0xff), (0, 0xff, 0xff), (0xff, 0, 0xff)]


def write_png(path, width, height, pixels):
    rows = b''.join(b'\x00' + bytes(c for px in pixels[y * width:(y + 1) * width] for c in px)
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n')
        out.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b'IDAT', zlib.compress(rows, 9)))
        out.write(chunk(b'IEND', b''))


def canvas(size):
    return [(0, 0, 0, 0)] * (size * size)


def disc(pixels, size, cx, cy, radius, colour, border=None):
    for y in range(size):
        for x in range(size):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= radius:
                pixels[y * size + x] = colour + (255,)
                if border and d > radius - 1.5:
                    pixels[y * size + x] = border + (255,)


def icon(letter, colour):
    size = 32
    px = canvas(size)
    disc(px, size, 16, 16, 15, colour, border=(255, 255, 255))
    glyph = GLYPHS[letter]
    scale, left, top = 3, 16 - 7, 16 - 10
    for gy, row in enumerate(glyph):
        for gx, bit in enumerate(row):
            if bit == '1':
                for dy in range(scale):
                    for dx in range(scale):
                        px[(top + gy * scale + dy) * size + left + gx * scale + dx] = (255, 255, 255, 255)
    return px


def pushpin(colour):
    size = 32
    px = canvas(size)
    for y in range(12, 31):  # the needle
        px[y * size + 10] = (90, 90, 90, 255)
    disc(px, size, 14, 9, 8, colour, border=(60, 60, 60))
    return px


def flag():
    size = 32
    px = canvas(size)
    for y in range(2, 32):
        for x in (3, 4):
            px[y * size + x] = (60, 60, 60, 255)
    for y in range(3, 17):
        for x in range(5, 29 - (y - 3) // 2):
            px[y * size + x] = (220, 30, 30, 255)
    return px


def main():
    for name, letter, colour in ICONS:
        write_png(os.path.join(HERE, name), 32, 32, icon(letter, colour))
    for i, colour in enumerate(DOTS, start=1):
        px = canvas(12)
        disc(px, 12, 6, 6, 5.5, colour, border=(255, 255, 255))
        write_png(os.path.join(HERE, 'Dot', 'Dot%d.png' % i), 12, 12, px)
    write_png(os.path.join(HERE, 'flag.png'), 32, 32, flag())
    write_png(os.path.join(HERE, 'red-pushpin.png'), 32, 32, pushpin((220, 40, 40)))
    write_png(os.path.join(HERE, 'grn-pushpin.png'), 32, 32, pushpin((40, 170, 60)))


if __name__ == '__main__':
    main()
