#!/usr/bin/env python3
"""Draws the labeler view's four 48 x 48 button icons and prints them as base64 PNG text.

Standard library only. "show" is an 8-bit palette PNG with transparency, the others are RGBA.
Run: python3 tools/fenwix_icons.py  (paste the output into src/tessary/views/FenwixIcons.cpp)
"""
import base64
import math
import struct
import zlib

SIZE = 48
SUB = 4  # supersampling per axis

BLUE = (47, 85, 151)
GREY = (166, 166, 166)
ORANGE = (255, 204, 150)
LIGHT_GREY = (191, 191, 191)


def coverage(inside):
    """Fraction of each pixel covered by the shape `inside(x, y)`."""
    grid = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            hits = 0
            for sy in range(SUB):
                for sx in range(SUB):
                    if inside(px + (sx + 0.5) / SUB, py + (sy + 0.5) / SUB):
                        hits += 1
            row.append(hits / (SUB * SUB))
        grid.append(row)
    return grid


def ring_and_dot(grow=0.0):
    """A ring open at its upper left around a filled centre dot; `grow` widens every edge."""
    cx = cy = SIZE / 2

    def inside(x, y):
        dx, dy = x - cx, cy - y  # y up, so the upper left is at 135 degrees
        r = math.hypot(dx, dy)
        if r <= 7 + grow:
            return True
        if 15 - grow <= r <= 20 + grow:
            angle = math.degrees(math.atan2(dy, dx))
            return abs(angle - 135) > 28 - grow * 4
        return False

    return inside


def chain_links():
    def stadium_ring(x, y, a, b, radius, half_width):
        ax, ay = a
        bx, by = b
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
        d = math.hypot(x - (ax + t * vx), y - (ay + t * vy))
        return abs(d - radius) <= half_width

    def inside(x, y):
        return (stadium_ring(x, y, (13, 35), (21, 27), 8, 2.2) or
                stadium_ring(x, y, (27, 21), (35, 13), 8, 2.2))

    return inside


def png(width, height, color_type, rows, palette=None, alphas=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    if palette is not None:
        out += chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
        out += chunk(b"tRNS", bytes(alphas))
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def palette_icon(cover, rgb):
    levels = 16
    palette = [rgb] * levels
    alphas = [round(i * 255 / (levels - 1)) for i in range(levels)]
    rows = [[round(c * (levels - 1)) for c in row] for row in cover]
    return png(SIZE, SIZE, 3, rows, palette, alphas)


def rgba_icon(layers):
    """layers: (coverage grid, rgb) from bottom to top, composited with "over"."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            r = g = b = a = 0.0
            for cover, rgb in layers:
                ca = cover[y][x]
                if ca == 0:
                    continue
                na = ca + a * (1 - ca)
                r = (rgb[0] * ca + r * a * (1 - ca)) / na
                g = (rgb[1] * ca + g * a * (1 - ca)) / na
                b = (rgb[2] * ca + b * a * (1 - ca)) / na
                a = na
            row += [round(r), round(g), round(b), round(a * 255)]
        rows.append(row)
    return png(SIZE, SIZE, 6, rows)


def main():
    ring = coverage(ring_and_dot())
    rim = coverage(ring_and_dot(grow=1.0))
    links = coverage(chain_links())
    icons = {
        "show": palette_icon(ring, BLUE),
        "hide": rgba_icon([(rim, ORANGE), (ring, GREY)]),
        "link": rgba_icon([(links, BLUE)]),
        "unlink": rgba_icon([(links, LIGHT_GREY)]),
    }
    for name, data in icons.items():
        print(f'{name} = "{base64.b64encode(data).decode()}"')


if __name__ == "__main__":
    main()
