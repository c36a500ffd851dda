#!/usr/bin/env python3
"""Draws the five icons of the Belsk icon store and prints them as C++ base64 PNG constants.

Plain Python (zlib + struct): shapes are point predicates, rendered with 4x4 supersampling.
Usage: tools/draw_belsk_icons.py > /tmp/icons.inc   (then paste the constants into Belsk.cpp)
"""
import base64
import math
import struct
import sys
import zlib

SUPERSAMPLE = 4


# ---- shapes: functions (x, y) -> bool in pixel coordinates ---------------------------------------

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def rounded_rect(x0, y0, x1, y1, radius, angle_deg=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2, (y1 - y0) / 2
    c, s = math.cos(math.radians(angle_deg)), math.sin(math.radians(angle_deg))

    def inside(x, y):
        # Into the rectangle's own frame, then the distance to a rectangle shrunk by the radius.
        dx, dy = x - cx, y - cy
        u, v = abs(c * dx + s * dy), abs(-s * dx + c * dy)
        qx, qy = u - (hw - radius), v - (hh - radius)
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) <= radius
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


# ---- rendering ------------------------------------------------------------------------------------

def render(width, height, layers):
    """layers: (shape, (r, g, b, a)) from bottom to top. Returns rows of (r, g, b, a) bytes."""
    rows = []
    n = SUPERSAMPLE
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(n):
                for sx in range(n):
                    x, y = px + (sx + 0.5) / n, py + (sy + 0.5) / n
                    r = g = b = a = 0.0
                    for shape, (lr, lg, lb, la) in layers:
                        if shape(x, y):
                            fa = la / 255.0
                            r, g, b = lr * fa + r * (1 - fa), lg * fa + g * (1 - fa), lb * fa + b * (1 - fa)
                            a = fa + a * (1 - fa)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            count = n * n
            alpha = acc[3] / count
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(min(255, round(acc[k] / count / alpha)) for k in range(3)) + (round(alpha * 255),))
        rows.append(row)
    return rows


# ---- PNG ----------------------------------------------------------------------------------------

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_rgba(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_palette(rows):
    """An 8-bit palette PNG; colours are quantised until at most 256 remain."""
    for step in (1, 4, 8, 16, 32):
        def q(v):
            return min(255, round(v / step) * step)
        quantised = [[(q(r), q(g), q(b), q(a)) if a else (0, 0, 0, 0) for (r, g, b, a) in row] for row in rows]
        colours = sorted({px for row in quantised for px in row}, key=lambda c: (c[3] == 255, c))
        if len(colours) <= 256:
            break
    index = {c: i for i, c in enumerate(colours)}
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(index[px] for px in row) for row in quantised)
    plte = b"".join(bytes(c[:3]) for c in colours)
    trns = bytes(c[3] for c in colours)
    while trns and trns[-1] == 255:
        trns = trns[:-1]
    out = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0))
           + chunk(b"PLTE", plte))
    if trns:
        out += chunk(b"tRNS", trns)
    return out + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


# ---- the five icons -----------------------------------------------------------------------------

WHITE = (255, 255, 255, 255)


def window_icon():
    """A toaster with a slice of toast standing in its slot (128 x 109)."""
    body = rounded_rect(14, 44, 114, 100, 16)
    slot = rounded_rect(34, 42, 94, 50, 3)
    bread_outline = union(rounded_rect(38, 12, 90, 52, 4), circle(48, 16, 11), circle(80, 16, 11))
    bread_inner = union(rounded_rect(42, 16, 86, 52, 3), circle(50, 19, 8), circle(78, 19, 8))
    return render(128, 109, [
        (rounded_rect(22, 96, 34, 106, 3), (70, 70, 78, 255)),           # feet
        (rounded_rect(94, 96, 106, 106, 3), (70, 70, 78, 255)),
        (bread_outline, (166, 104, 44, 255)),                             # crust
        (bread_inner, (236, 196, 130, 255)),                              # crumb
        (body, (176, 184, 196, 255)),                                     # toaster body
        (rounded_rect(18, 50, 110, 60, 6), (214, 220, 228, 255)),         # highlight band
        (slot, (48, 48, 56, 255)),
        (both(bread_outline, rounded_rect(34, 40, 94, 46, 2)), (166, 104, 44, 255)),  # toast in the slot
        (rounded_rect(100, 62, 122, 70, 3), (90, 96, 108, 255)),          # lever
        (circle(64, 78, 6), (230, 80, 60, 255)),                          # dial
    ])


def user_icon():
    """A white head-and-shoulders silhouette on a dark-blue disc (64 x 64)."""
    disc = circle(32, 32, 30)
    person = union(circle(32, 24, 10), both(ellipse(32, 54, 19, 16), lambda x, y: y <= 60))
    return render(64, 64, [(disc, (22, 44, 104, 255)), (both(disc, person), WHITE)])


def settings_icon():
    """A white gear on a blue disc (64 x 64)."""
    teeth = [rounded_rect(28, 10, 36, 54, 1.5, angle) for angle in range(0, 180, 45)]
    gear = minus(union(circle(32, 32, 15), *teeth), circle(32, 32, 6.5))
    return render(64, 64, [(circle(32, 32, 30), (40, 110, 210, 255)), (gear, WHITE)])


def explorer_icon():
    """A blue folder (48 x 48), drawn with few colours: it is stored as a palette PNG."""
    back = union(rounded_rect(4, 10, 20, 18, 2), polygon([(16, 10), (22, 10), (26, 15), (16, 15)]),
                 rounded_rect(4, 14, 44, 40, 3))
    front = polygon([(4, 20), (44, 20), (44, 38), (42, 40), (6, 40), (4, 38)])
    return render(48, 48, [
        (back, (30, 96, 180, 255)),
        (rounded_rect(7, 17, 41, 24, 1), (236, 242, 250, 255)),   # paper
        (front, (66, 146, 230, 255)),
    ])


def extension_icon():
    """Four tiles with soft corners, two by two: three teal, the top-right dark blue and turned (64 x 64)."""
    teal = (32, 168, 160, 255)
    return render(64, 64, [
        (rounded_rect(6, 6, 30, 30, 5), teal),
        (rounded_rect(6, 34, 30, 58, 5), teal),
        (rounded_rect(34, 34, 58, 58, 5), teal),
        (rounded_rect(36, 4, 58, 26, 5, 45), (24, 52, 112, 255)),
    ])


ICONS = [
    ("windowIcon", window_icon, png_rgba),
    ("user", user_icon, png_rgba),
    ("settings", settings_icon, png_rgba),
    ("explorer", explorer_icon, png_palette),
    ("extension", extension_icon, png_rgba),
]


def cpp_constant(name, data):
    text = base64.b64encode(data).decode("ascii")
    lines = [text[i:i + 100] for i in range(0, len(text), 100)]
    body = "\n".join('    "%s"' % line for line in lines)
    return "const char k%s%s[] =\n%s;\n" % (name[0].upper(), name[1:], body)


def main():
    only = set(sys.argv[1:])
    for name, draw, encode in ICONS:
        if only and name not in only:
            continue
        print(cpp_constant(name, encode(draw())))


if __name__ == "__main__":
    main()
