#!/usr/bin/env python3
"""Draws the story characters' portraits (Mira, Tao, Pip) into data/pictures as PNG files.

Each portrait is a list of filled shapes painted in order, anti-aliased by their signed
distance (one pixel of soft edge), on a rounded square with transparent corners. Only the
standard library is used, so the pictures can be made again anywhere:

    python3 tools/portraits/make_portraits.py [output-folder]
"""
import math
import os
import struct
import sys
import zlib

SIZE = 320


def hex_colour(h, a=1.0):
    h = h.lstrip("#")
    return (int(h[0:2], 16) / 255, int(h[2:4], 16) / 255, int(h[4:6], 16) / 255, a)


# ---- signed distances (pixels; negative inside) ------------------------------------------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    def d(x, y):
        px, py = (x - cx) / rx, (y - cy) / ry
        k0 = math.hypot(px, py)
        k1 = math.hypot(px / rx, py / ry)
        if k1 == 0:
            return -min(rx, ry)
        return k0 * (k0 - 1) / k1
    return d


def box(cx, cy, hw, hh, radius=0.0):
    def d(x, y):
        qx = abs(x - cx) - hw + radius
        qy = abs(y - cy) - hh + radius
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return d


def segment(x0, y0, x1, y1, width):
    def d(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)
        t = max(0.0, min(1.0, t))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - width / 2
    return d


def arc(cx, cy, r, a0, a1, width):
    """Arc of radius r from angle a0 to a1 (degrees; 0 = right, 90 = down in picture space)."""
    a0r, a1r = math.radians(a0), math.radians(a1)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (a0r, a1r)]

    def d(x, y):
        ang = math.atan2(y - cy, x - cx)
        rel = (ang - a0r) % (2 * math.pi)
        if rel <= (a1r - a0r) % (2 * math.pi) or a1 - a0 >= 360:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return d


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def below(y0):
    return lambda x, y: y0 - y


def above(y0):
    return lambda x, y: y - y0


def intersect(*ds):
    return lambda x, y: max(d(x, y) for d in ds)


def union(*ds):
    return lambda x, y: min(d(x, y) for d in ds)


# ---- painting -------------------------------------------------------------------------------

def paint(layers, path):
    frame = box(SIZE / 2, SIZE / 2, SIZE / 2 - 2, SIZE / 2 - 2, 40)
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter: none
        y = py + 0.5
        for px in range(SIZE):
            x = px + 0.5
            r = g = b = a = 0.0  # premultiplied
            for dist, (cr, cg, cb, ca) in layers:
                cov = max(0.0, min(1.0, 0.5 - dist(x, y)))
                if cov <= 0:
                    continue
                k = cov * ca
                r, g, b, a = cr * k + r * (1 - k), cg * k + g * (1 - k), cb * k + b * (1 - k), k + a * (1 - k)
            # Everything is cut to the rounded frame.
            fc = max(0.0, min(1.0, 0.5 - frame(x, y)))
            r, g, b, a = r * fc, g * fc, b * fc, a * fc
            if a > 0:
                row += bytes([round(r / a * 255), round(g / a * 255), round(b / a * 255), round(a * 255)])
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def backdrop(top, glow):
    return [
        (box(160, 160, 158, 158, 40), hex_colour(top)),
        (circle(160, 140, 130), hex_colour(glow, 0.35)),
        (circle(160, 140, 95), hex_colour(glow, 0.25)),
    ]


def border(colour):
    return [(lambda x, y: abs(box(160, 160, 154, 154, 38)(x, y)) - 3, hex_colour(colour, 0.9))]


def mira():
    skin, shade = "#F6D2AE", "#E9B98F"
    hair = "#3B2722"
    L = backdrop("#2A6F6C", "#7FD1C7")
    L += [
        (ellipse(160, 352, 128, 96), hex_colour("#E8A93C")),                    # sweater
        (ellipse(160, 350, 96, 70), hex_colour("#F0BC55")),
        (ellipse(160, 150, 90, 98), hex_colour(hair)),                           # hair, back
        (intersect(ellipse(160, 230, 92, 40), below(300)), hex_colour(hair)),    # bob ends
        (box(160, 232, 20, 34, 8), hex_colour(shade)),                           # neck
        (ellipse(160, 268, 66, 20), hex_colour("#D9483B")),                      # scarf
        (segment(188, 272, 204, 312, 22), hex_colour("#C23B30")),
        (circle(98, 160, 13), hex_colour(shade)),                                # ears
        (circle(222, 160, 13), hex_colour(shade)),
        (ellipse(160, 158, 63, 72), hex_colour(skin)),                           # face
        (intersect(ellipse(160, 100, 76, 50), circle(215, 0, 128)), hex_colour(hair)),  # swept fringe
        (intersect(ellipse(208, 104, 30, 36), below(124)), hex_colour(hair)),
        (intersect(ellipse(108, 118, 18, 52), below(190)), hex_colour(hair)),    # side locks
        (intersect(ellipse(212, 118, 18, 52), below(190)), hex_colour(hair)),
        (circle(206, 92, 11), hex_colour("#FFD43B")),                            # hair clip
        (circle(206, 92, 5), hex_colour("#FFF3B0")),
        (arc(136, 146, 14, 205, 335, 4), hex_colour("#4A2F28")),                # brows
        (arc(184, 146, 14, 205, 335, 4), hex_colour("#4A2F28")),
        (ellipse(137, 166, 8, 11), hex_colour("#2B1E1A")),                       # eyes
        (ellipse(183, 166, 8, 11), hex_colour("#2B1E1A")),
        (circle(140, 162, 3), hex_colour("#FFFFFF")),
        (circle(186, 162, 3), hex_colour("#FFFFFF")),
        (circle(120, 190, 12), hex_colour("#F28B82", 0.45)),                     # cheeks
        (circle(200, 190, 12), hex_colour("#F28B82", 0.45)),
        (arc(160, 176, 6, 20, 160, 3), hex_colour("#C9936B")),                   # nose
        (arc(160, 192, 15, 25, 155, 4), hex_colour("#A23A3A")),                  # smile
    ]
    L += border("#BFF0E8")
    return L


def tao():
    skin, shade = "#EDC39C", "#D9A77C"
    white = "#EDEDED"
    L = backdrop("#7A4E33", "#F0B37E")
    L += [
        (ellipse(160, 356, 132, 98), hex_colour("#46705E")),                     # jacket
        (intersect(ellipse(160, 300, 40, 60), below(262)), hex_colour("#F4F1E6")),  # shirt
        (box(160, 236, 20, 30, 8), hex_colour(shade)),                            # neck
        (circle(96, 162, 14), hex_colour(shade)),                                 # ears
        (circle(224, 162, 14), hex_colour(shade)),
        (ellipse(160, 156, 66, 78), hex_colour(skin)),                            # head
        (ellipse(140, 104, 22, 12), hex_colour("#FFFFFF", 0.35)),                 # shine
        (ellipse(102, 140, 16, 30), hex_colour(white)),                           # side hair
        (ellipse(218, 140, 16, 30), hex_colour(white)),
        (segment(120, 136, 148, 132, 8), hex_colour(white)),                      # brows
        (segment(172, 132, 200, 136, 8), hex_colour(white)),
        (arc(136, 164, 7, 200, 340, 3), hex_colour("#3A2A22")),                   # smiling eyes
        (arc(184, 164, 7, 200, 340, 3), hex_colour("#3A2A22")),
        (ring(136, 162, 19, 4), hex_colour("#3A3A3A")),                           # glasses
        (ring(184, 162, 19, 4), hex_colour("#3A3A3A")),
        (segment(155, 160, 165, 160, 4), hex_colour("#3A3A3A")),
        (ellipse(160, 184, 10, 12), hex_colour(shade)),                           # nose
        (intersect(ellipse(160, 222, 48, 34), below(198)), hex_colour(white)),    # beard
        (ellipse(143, 200, 22, 9), hex_colour(white)),                            # moustache
        (ellipse(177, 200, 22, 9), hex_colour(white)),
        (arc(160, 206, 8, 30, 150, 3), hex_colour("#9A5A4A")),                    # mouth
    ]
    L += border("#F6D2B0")
    return L


def pip():
    L = backdrop("#33448A", "#8FA8FF")
    L += [
        (ellipse(160, 294, 78, 13), hex_colour("#101830", 0.45)),                 # shadow
        (circle(160, 166, 106), hex_colour("#F4F1E6")),                           # ball
        (intersect(circle(160, 166, 106), circle(210, 222, 120)), hex_colour("#D8D2C0")),
        (ellipse(112, 104, 30, 18), hex_colour("#FFFFFF", 0.8)),                  # highlight
        (ellipse(124, 152, 23, 29), hex_colour("#FFFFFF")),                       # eyes
        (ellipse(196, 152, 23, 29), hex_colour("#FFFFFF")),
        (ring(124, 152, 23, 3), hex_colour("#2B2B3A", 0.6)),
        (ring(196, 152, 23, 3), hex_colour("#2B2B3A", 0.6)),
        (circle(130, 148, 12), hex_colour("#1E2240")),                            # pupils
        (circle(202, 148, 12), hex_colour("#1E2240")),
        (circle(134, 143, 4), hex_colour("#FFFFFF")),
        (circle(206, 143, 4), hex_colour("#FFFFFF")),
        (arc(124, 114, 16, 210, 330, 5), hex_colour("#2B2B3A")),                  # brows
        (arc(196, 114, 16, 210, 330, 5), hex_colour("#2B2B3A")),
        (circle(100, 196, 14), hex_colour("#F28B82", 0.5)),                       # cheeks
        (circle(220, 196, 14), hex_colour("#F28B82", 0.5)),
        (intersect(ellipse(160, 200, 34, 28), below(200)), hex_colour("#8E2B33")),  # mouth
        (intersect(ellipse(160, 222, 18, 10), ellipse(160, 200, 34, 28), below(200)),
         hex_colour("#F28B9A")),
    ]
    L += border("#C9D5FF")
    return L


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "data", "pictures")
    os.makedirs(out, exist_ok=True)
    for name, layers in (("portrait_mira", mira()), ("portrait_tao", tao()), ("portrait_pip", pip())):
        path = os.path.join(out, name + ".png")
        paint(layers, path)
        print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
