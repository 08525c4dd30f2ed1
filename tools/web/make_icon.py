#!/usr/bin/python3
"""Draws PitchRun's home-screen icon as a PNG: a stadium lane running into the distance under a
night sky, the runner's ball on it and a note above. Pure Python (zlib), so the build needs no
image tool. usage: make_icon.py SIZE OUT.png"""
import struct
import sys
import zlib

SKY_TOP, SKY_BOTTOM = (16, 24, 43), (36, 58, 104)
GRASS, LANE, LINE = (28, 120, 64), (200, 86, 58), (245, 245, 240)
BALL, NOTE = (255, 204, 51), (250, 250, 255)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def colour(x, y):
    """The icon at (x, y) in 0..1 units, y down."""
    c = mix(SKY_TOP, SKY_BOTTOM, min(1.0, y / 0.55))
    horizon = 0.5
    if y > horizon:
        c = GRASS
        # The lane narrows towards the horizon: half width 0.06 there, 0.36 at the bottom.
        depth = (y - horizon) / (1 - horizon)
        half = 0.06 + 0.30 * depth
        d = abs(x - 0.5)
        if d < half:
            c = LANE
            # Two lines split the lane in three.
            for edge in (half / 3,):
                if abs(d - edge) < 0.008 + 0.01 * depth:
                    c = LINE
        elif d < half + 0.012 + 0.012 * depth:
            c = LINE
    # The runner's ball with a soft highlight.
    bx, by, br = 0.5, 0.74, 0.11
    dist = ((x - bx) ** 2 + (y - by) ** 2) ** 0.5
    if dist < br:
        shine = max(0.0, 1 - ((x - bx + 0.04) ** 2 + (y - by + 0.04) ** 2) ** 0.5 / br)
        c = mix(BALL, (255, 255, 230), shine * 0.6)
    # An eighth note in the sky: head, stem, flag.
    hx, hy = 0.42, 0.36
    if ((x - hx) / 0.075) ** 2 + ((y - hy) / 0.055) ** 2 < 1:
        c = NOTE
    if 0.482 < x < 0.505 and 0.14 < y < 0.36:
        c = NOTE
    if 0.49 < x < 0.60 and 0.14 < y < 0.30 and (y - 0.14) < 0.07 + (x - 0.49) * 0.9 and \
            (y - 0.14) > (x - 0.49) * 0.9:
        c = NOTE
    return c


def inside_rounded(x, y, r=0.18):
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def main():
    size, out = int(sys.argv[1]), sys.argv[2]
    rows = []
    n = 2  # samples per axis
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) / size
                    y = (py + (sy + 0.5) / n) / size
                    if inside_rounded(x, y):
                        c = colour(x, y)
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
            k = n * n
            alpha = acc[3] / k
            if alpha > 0:
                row += bytes(int(min(255, acc[i] / (acc[3] / 255))) for i in range(3))
            else:
                row += b"\0\0\0"
            row.append(int(alpha))
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
