#!/usr/bin/env python3
"""Draws the row icons of the label and label-map lists and prints them as base64 PNG text.

Palette PNGs with per-entry transparency, written with the standard library only (zlib). Shapes
are sampled 4 x 4 per pixel so that edges are soft. Output: one "name: base64" line per icon,
pasted into src/tessary/panels/ListIcons.cpp.
"""
import base64
import math
import struct
import zlib

SUB = 4  # samples per pixel and axis


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, bit_depth, palette, alphas, rows):
    """rows: lists of palette indices."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        if bit_depth == 8:
            raw.extend(row)
        else:  # 1 bit
            packed = bytearray((width + 7) // 8)
            for x, v in enumerate(row):
                if v:
                    packed[x // 8] |= 0x80 >> (x % 8)
            raw.extend(packed)
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, 3, 0, 0, 0))
    out += chunk(b"PLTE", bytes(c for rgb in palette for c in rgb))
    out += chunk(b"tRNS", bytes(alphas))
    out += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    out += chunk(b"IEND", b"")
    return out


def render(width, height, layers):
    """layers: (rgb, inside(x, y)) drawn in order, later on top. Returns a palette PNG."""
    levels = 15
    palette, alphas, index = [(0, 0, 0)], [0], {}
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            counts = {}
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    top = None
                    for rgb, inside in layers:
                        if inside(x, y):
                            top = rgb
                    if top is not None:
                        counts[top] = counts.get(top, 0) + 1
            if not counts:
                row.append(0)
                continue
            rgb = max(counts, key=counts.get)
            alpha = round(sum(counts.values()) / (SUB * SUB) * levels)
            if alpha == 0:
                row.append(0)
                continue
            key = (rgb, alpha)
            if key not in index:
                index[key] = len(palette)
                palette.append(rgb)
                alphas.append(round(alpha * 255 / levels))
            row.append(index[key])
        rows.append(row)
    return png(width, height, 8, palette, alphas, rows)


def selected_off():
    return png(19, 32, 1, [(0, 0, 0)], [0], [[0] * 19 for _ in range(32)])


def selected_on():
    green = (0x20, 0xBF, 0x55)
    top, bottom, tip_x = 4.0, 44.0, 30.0

    def triangle(x, y):
        if x < 0 or x > tip_x:
            return False
        half = (bottom - top) / 2 * (1 - x / tip_x)
        return abs(y - 24.0) <= half

    return render(30, 48, [(green, triangle)])


def pencil_frame(x, y):
    """Coordinates along the pencil (u from the point) and across it (v)."""
    tip = (5.0, 31.0)
    ux, uy = math.sqrt(0.5), -math.sqrt(0.5)
    dx, dy = x - tip[0], y - tip[1]
    return dx * ux + dy * uy, -dx * uy + dy * ux


def edit():
    blue = (0x26, 0xA1, 0xF4)
    half = 4.5

    def point(x, y):
        u, v = pencil_frame(x, y)
        return 0 <= u <= 9 and abs(v) <= half * u / 9

    def body(x, y):
        u, v = pencil_frame(x, y)
        return 9 <= u <= 27 and abs(v) <= half

    def cap(x, y):
        u, v = pencil_frame(x, y)
        return 29 <= u <= 34 and abs(v) <= half

    return render(36, 36, [(blue, point), (blue, body), (blue, cap)])


def remove():
    red, dark, grey = (230, 57, 70), (201, 39, 58), (237, 235, 234)

    def handle(x, y):
        return 14 <= x <= 22 and 3 <= y <= 7

    def lid(x, y):
        return 6 <= x <= 30 and 7 <= y <= 11

    def bin_body(x, y):
        if not 12 <= y <= 33:
            return False
        t = (y - 12) / 21
        left, right = 8 + 2 * t, 28 - 2 * t
        if not left <= x <= right:
            return False
        r, cy = 4.0, 29.0  # rounded lower corners: the curved bottom
        if y > cy and x < left + r and (x - left - r) ** 2 + (y - cy) ** 2 > r * r:
            return False
        if y > cy and x > right - r and (x - right + r) ** 2 + (y - cy) ** 2 > r * r:
            return False
        return True

    def slot(x, y):
        return 15 <= y <= 29 and (14 <= x <= 15.6 or 20.4 <= x <= 22)

    return render(36, 36, [(red, handle), (dark, lid), (red, bin_body), (grey, slot)])


if __name__ == "__main__":
    for name, draw in (("selected_off", selected_off), ("selected_on", selected_on),
                       ("edit", edit), ("remove", remove)):
        print(name + ": " + base64.b64encode(draw()).decode("ascii"))
