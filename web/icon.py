#!/usr/bin/env python3
"""Makes the page's square icons from a frame the capture tool wrote (its
320 x 200 palette PNG): the middle of the picture as the screen shows it
(display pixels 5 wide to 6 tall, so 240 x 200 of them make a square),
scaled by nearest neighbour to SIZE x SIZE and written as an RGB PNG.
    icon.py FRAME.png SIZE OUT.png"""
import struct
import sys
import zlib


def read_palette_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit(f'{path}: not a PNG')
    at, idat, palette, width, height = 8, [], b'', 0, 0
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height = struct.unpack('>II', body[:8])
            if body[8:10] != b'\x08\x03':
                raise SystemExit(f'{path}: not an 8-bit palette PNG')
        elif kind == b'PLTE':
            palette = body
        elif kind == b'IDAT':
            idat.append(body)
        at += 12 + length
    raw = zlib.decompress(b''.join(idat))
    rows, prev = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            a = row[x - 1] if x else 0
            b = prev[x]
            c = prev[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        prev = row
    return width, height, palette, rows


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    width, height, palette, rows = read_palette_png(sys.argv[1])
    size = int(sys.argv[2])
    across = height * 6 // 5
    left = (width - across) // 2
    out = bytearray()
    for y in range(size):
        row = rows[y * height // size]
        out.append(0)
        for x in range(size):
            i = row[left + x * across // size]
            out += palette[3 * i:3 * i + 3]
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)) +
           chunk(b'IDAT', zlib.compress(bytes(out), 9)) + chunk(b'IEND', b''))
    with open(sys.argv[3], 'wb') as f:
        f.write(png)


main()
