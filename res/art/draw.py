#!/usr/bin/env python3
"""Draws the application icon, the tool bar strips and the band gradient into res/."""

# Every picture is built from signed-distance shapes (negative inside, in
# pixels), painted back to front.  A pixel well inside or outside a shape takes
# its coverage from the distance at its centre; a pixel on an edge is
# supersampled on an 8 x 8 grid, which gives the soft edges without blurring
# the interior.  Colour is kept premultiplied while painting and turned into
# straight alpha only when the file is written.  The light falls from the upper
# left throughout: fills lighten towards that corner, rims catch it there and
# recessed parts are shaded there.

import math
import os
import struct

SUBSAMPLES = 8
# Half the diagonal of a pixel plus a little: beyond this distance from an edge
# a pixel is wholly inside or outside.
EDGE = 0.75

RES_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

BI_RGB = 0
FILE_HEADER_SIZE = 14
INFO_HEADER_SIZE = 40
ICON_DIR_SIZE = 6
ICON_ENTRY_SIZE = 16
PIXELS_PER_METRE = 2835  # 72 dots per inch


# ---------------------------------------------------------------- shapes ----

class Shape:
    """A signed-distance function with a bounding box (x0, y0, x1, y1)."""

    def __init__(self, sdf, bounds):
        self.sdf = sdf
        self.bounds = bounds


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r,
                 (cx - r, cy - r, cx + r, cy + r))


def rounded_box(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def sdf(x, y):
        qx = abs(x - cx) - hw
        qy = abs(y - cy) - hh
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return Shape(sdf, (x0, y0, x1, y1))


def polygon(points):
    pts = list(points)
    n = len(pts)

    def sdf(x, y):
        best = float("inf")
        inside = False
        for k in range(n):
            ax, ay = pts[k]
            bx, by = pts[k - 1]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            dx, dy = wx - ex * t, wy - ey * t
            best = min(best, dx * dx + dy * dy)
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        d = math.sqrt(best)
        return -d if inside else d
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return Shape(sdf, (min(xs), min(ys), max(xs), max(ys)))


def stroke(points, width):
    """A polyline drawn with a round pen of the given width."""
    pts = list(points)
    half = width / 2
    segs = list(zip(pts, pts[1:]))

    def sdf(x, y):
        best = float("inf")
        for (ax, ay), (bx, by) in segs:
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            ll = ex * ex + ey * ey
            t = 0.0 if ll == 0 else max(0.0, min(1.0, (wx * ex + wy * ey) / ll))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
        return best - half
    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return Shape(sdf, (min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half))


def arc_points(cx, cy, r, a0, a1, steps):
    """Points along a circle; angles in degrees, clockwise on screen (y down)."""
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * k / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * k / steps)))
            for k in range(steps + 1)]


def union(*shapes):
    fs = [s.sdf for s in shapes]
    b = [s.bounds for s in shapes]
    return Shape(lambda x, y: min(f(x, y) for f in fs),
                 (min(q[0] for q in b), min(q[1] for q in b),
                  max(q[2] for q in b), max(q[3] for q in b)))


def intersect(a, b):
    fa, fb = a.sdf, b.sdf
    ab, bb = a.bounds, b.bounds
    return Shape(lambda x, y: max(fa(x, y), fb(x, y)),
                 (max(ab[0], bb[0]), max(ab[1], bb[1]),
                  min(ab[2], bb[2]), min(ab[3], bb[3])))


def subtract(a, b):
    fa, fb = a.sdf, b.sdf
    return Shape(lambda x, y: max(fa(x, y), -fb(x, y)), a.bounds)


def grow(shape, d):
    """Moves the edge outwards by d pixels (inwards when d is negative)."""
    f = shape.sdf
    x0, y0, x1, y1 = shape.bounds
    return Shape(lambda x, y: f(x, y) - d,
                 (x0 - max(d, 0), y0 - max(d, 0), x1 + max(d, 0), y1 + max(d, 0)))


def shift(shape, dx, dy):
    f = shape.sdf
    x0, y0, x1, y1 = shape.bounds
    return Shape(lambda x, y: f(x - dx, y - dy), (x0 + dx, y0 + dy, x1 + dx, y1 + dy))


def rotate(shape, degrees, cx, cy):
    """Turns a shape clockwise on screen about (cx, cy)."""
    f = shape.sdf
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    x0, y0, x1, y1 = shape.bounds
    corners = [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]
    moved = [(cx + (px - cx) * c - (py - cy) * s, cy + (px - cx) * s + (py - cy) * c)
             for px, py in corners]

    def sdf(x, y):
        dx, dy = x - cx, y - cy
        return f(cx + dx * c + dy * s, cy - dx * s + dy * c)
    return Shape(sdf, (min(p[0] for p in moved), min(p[1] for p in moved),
                       max(p[0] for p in moved), max(p[1] for p in moved)))


def crescent(shape, dx, dy):
    """The strip along a shape's edge that faces away from (dx, dy)."""
    return subtract(shape, shift(shape, dx, dy))


# ---------------------------------------------------------------- paints ----

def rgb(hexcode, alpha=1.0):
    v = int(hexcode.lstrip("#"), 16)
    return ((v >> 16) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, alpha)


def mix(c0, c1, t):
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def ramp(stops, t):
    t = max(0.0, min(1.0, t))
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return mix(c0, c1, 0.0 if t1 == t0 else (t - t0) / (t1 - t0))
    return stops[-1][1]


def solid(color):
    return lambda x, y: color


def linear(x0, y0, x1, y1, stops):
    ex, ey = x1 - x0, y1 - y0
    ll = ex * ex + ey * ey
    stops = [(t, rgb(c) if isinstance(c, str) else c) for t, c in stops]
    return lambda x, y: ramp(stops, ((x - x0) * ex + (y - y0) * ey) / ll)


def radial(cx, cy, r, stops):
    stops = [(t, rgb(c) if isinstance(c, str) else c) for t, c in stops]
    return lambda x, y: ramp(stops, math.hypot(x - cx, y - cy) / r)


# ---------------------------------------------------------------- canvas ----

class Canvas:
    """Pixels of width x height; shapes are given in drawing units, scale pixels each."""

    def __init__(self, width, height, scale=1.0):
        self.width = width
        self.height = height
        self.scale = scale
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]
        self.origin = (0.0, 0.0)
        offsets = [(k + 0.5) / SUBSAMPLES for k in range(SUBSAMPLES)]
        self.grid = [(u, v) for v in offsets for u in offsets]

    def fill(self, shape, paint, opacity=1.0, erase=False):
        if isinstance(paint, str):
            paint = solid(rgb(paint))
        elif isinstance(paint, tuple):
            paint = solid(paint)
        ox, oy = self.origin
        k = self.scale
        f = shape.sdf
        x0, y0, x1, y1 = shape.bounds
        i0 = max(0, int(math.floor(x0 * k + ox - 1)))
        i1 = min(self.width, int(math.ceil(x1 * k + ox + 1)))
        j0 = max(0, int(math.floor(y0 * k + oy - 1)))
        j1 = min(self.height, int(math.ceil(y1 * k + oy + 1)))
        samples = len(self.grid)
        for j in range(j0, j1):
            py = j - oy
            for i in range(i0, i1):
                px = i - ox
                # Distances are measured in pixels, so edges stay one pixel soft at any scale.
                d = f((px + 0.5) / k, (py + 0.5) / k) * k
                if d >= EDGE:
                    continue
                if d <= -EDGE:
                    cover = 1.0
                else:
                    hits = 0
                    for u, v in self.grid:
                        if f((px + u) / k, (py + v) / k) < 0:
                            hits += 1
                    if hits == 0:
                        continue
                    cover = hits / samples
                r, g, b, a = paint((px + 0.5) / k, (py + 0.5) / k)
                a *= cover * opacity
                dst = self.pixels[j * self.width + i]
                keep = 1.0 - a
                if erase:
                    for c in range(4):
                        dst[c] *= keep
                    continue
                dst[0] = r * a + dst[0] * keep
                dst[1] = g * a + dst[1] * keep
                dst[2] = b * a + dst[2] * keep
                dst[3] = a + dst[3] * keep

    def erase(self, shape):
        """Cuts a shape out of what is painted so far."""
        self.fill(shape, (0.0, 0.0, 0.0, 1.0), erase=True)

    def bgra_rows(self):
        """Straight-alpha BGRA bytes, top row first; empty pixels are black."""
        rows = []
        for j in range(self.height):
            row = bytearray()
            for i in range(self.width):
                r, g, b, a = self.pixels[j * self.width + i]
                a8 = int(min(1.0, a) * 255 + 0.5)
                if a8 == 0:
                    row += b"\0\0\0\0"
                    continue
                row += bytes(int(min(1.0, c / a) * 255 + 0.5) for c in (b, g, r))
                row.append(a8)
            rows.append(bytes(row))
        return rows


def raised(cv, shape, outline, body, rim=None, rim_width=1.2, line=1.0):
    """A solid part: dark outline, lit body and a bright rim on the upper left."""
    cv.fill(shape, outline)
    inner = grow(shape, -line)
    cv.fill(inner, body)
    if rim is not None:
        cv.fill(crescent(inner, rim_width * 0.7, rim_width * 0.7), rim)


# -------------------------------------------------------------- pictures ----

FOLDER_BACK = union(grow(polygon([(3.2, 8.6), (4.3, 5.6), (11.0, 5.6), (13.4, 8.6)]), 0.9),
                    rounded_box(1.5, 7.0, 27.5, 27.5, 1.6))
# The front flap leans back, so the folder reads as open.
FOLDER_FRONT = polygon([(6.6, 13.0), (30.6, 13.0), (27.4, 28.0), (1.6, 28.0)])


def draw_folder_back(cv, tone):
    cv.fill(FOLDER_BACK, tone["outline"])
    cv.fill(grow(FOLDER_BACK, -1.0),
            linear(2, 5, 22, 28, [(0, tone["back_light"]), (1, tone["back_dark"])]))


def draw_folder_front(cv, tone):
    cv.fill(FOLDER_FRONT, tone["outline"])
    inner = grow(FOLDER_FRONT, -1.0)
    cv.fill(inner, linear(6, 13, 14, 30, [(0, tone["front_light"]), (1, tone["front_dark"])]))
    # The flap's upper edge faces the light.
    cv.fill(intersect(inner, rounded_box(0, 13.0, 32, 15.3)), tone["front_rim"])


BLUE_FOLDER = {
    "outline": rgb("#1d4a86"),
    "back_light": "#5b97db", "back_dark": "#2f68b4",
    "front_light": "#8cc0f5", "front_dark": "#3f7fd0",
    "front_rim": rgb("#c4e0ff", 0.85),
}

YELLOW_FOLDER = {
    "outline": rgb("#946312"),
    "back_light": "#f0c24e", "back_dark": "#d39a22",
    "front_light": "#ffe48e", "front_dark": "#f0b73a",
    "front_rim": rgb("#fff6cf", 0.9),
}


def draw_open_folder(cv):
    """Blue folder with a written sheet in it: choose the file to embed."""
    draw_folder_back(cv, BLUE_FOLDER)
    sheet = polygon([(6.0, 10.0), (24.5, 10.0), (24.5, 20.0), (6.0, 20.0)])
    cv.fill(grow(sheet, 0.5), rgb("#7d8794"))
    cv.fill(grow(sheet, -0.5), linear(6, 10, 24, 20, [(0, "#ffffff"), (1, "#e3e8ef")]))
    for k in range(3):
        y = 13.0 + 2.4 * k
        cv.fill(stroke([(8.5, y), (21.5 - 3.0 * (k == 2), y)], 1.0), rgb("#9fb0c4"))
    draw_folder_front(cv, BLUE_FOLDER)


def draw_target_folder(cv):
    """Yellow folder with a green arrow going into it: choose where to write."""
    draw_folder_back(cv, YELLOW_FOLDER)
    arrow = polygon([(16.6, 0.6), (23.4, 0.6), (23.4, 6.6), (28.2, 6.6),
                     (20.0, 15.6), (11.8, 6.6), (16.6, 6.6)])
    # A clear gap round the arrow keeps it apart from the folder even when a
    # disabled button is drawn as a flat silhouette.
    cv.erase(grow(arrow, 2.2))
    raised(cv, arrow, rgb("#1b6a2a"),
           linear(14, 1, 26, 16, [(0, "#8fe07f"), (0.55, "#3fae4b"), (1, "#2a8c38")]),
           rgb("#d4ffc4", 0.8))
    # The flap goes over the arrow's tip: the arrow plainly ends inside.
    draw_folder_front(cv, YELLOW_FOLDER)


def gear_outline(cx, cy, teeth, root, tip, base_half, tip_half, start):
    pts = []
    pitch = 360.0 / teeth
    for k in range(teeth):
        a = start + k * pitch
        for ang, r in ((a - base_half, root), (a - tip_half, tip),
                       (a + tip_half, tip), (a + base_half, root)):
            pts.append((cx + r * math.cos(math.radians(ang)), cy + r * math.sin(math.radians(ang))))
        # The root between two teeth follows the circle.
        gap0, gap1 = a + base_half, a + pitch - base_half
        for s in range(1, 4):
            ang = gap0 + (gap1 - gap0) * s / 4
            pts.append((cx + root * math.cos(math.radians(ang)), cy + root * math.sin(math.radians(ang))))
    return pts


def draw_gear(cv):
    """Pale blue-grey gear wheel: make the object module."""
    cx, cy = 16.0, 16.0
    wheel = polygon(gear_outline(cx, cy, 8, 10.6, 14.4, 15.0, 9.0, 0.0))
    hole = circle(cx, cy, 4.2)
    body = subtract(wheel, hole)
    cv.fill(body, rgb("#46566a"))
    inner = subtract(grow(wheel, -1.0), grow(hole, 1.0))
    cv.fill(inner, linear(4, 4, 28, 28, [(0, "#f1f6fb"), (0.45, "#bccbdb"), (1, "#8698ad")]))
    # Rim light on the upper-left flanks of the teeth.
    cv.fill(crescent(grow(wheel, -1.0), 0.9, 0.9), rgb("#ffffff", 0.75))
    # A sunken ring around the hub, shaded on its upper left.
    ring = subtract(circle(cx, cy, 8.2), circle(cx, cy, 7.0))
    cv.fill(intersect(ring, rounded_box(0, 0, 32, 32)),
            linear(10, 10, 22, 22, [(0, rgb("#5d6f84", 0.7)), (1, rgb("#ffffff", 0.7))]))
    # The hole's wall: dark where the light cannot reach, lit on the far side.
    wall = subtract(grow(hole, 1.0), hole)
    cv.fill(wall, linear(12, 12, 20, 20, [(0, "#3d4b5c"), (1, "#c9d5e2")]))


def draw_help_button(cv):
    """Round blue button with a question mark: the About box."""
    disc = circle(16.0, 16.0, 14.6)
    cv.fill(disc, rgb("#153b7a"))
    cv.fill(grow(disc, -1.0), radial(11.0, 9.0, 22.0, [(0, "#7fb6f7"), (0.55, "#2f73d6"), (1, "#1a4fa8")]))
    gloss = intersect(circle(16.0, 16.0, 12.8), circle(16.0, 27.0, 19.5))
    cv.fill(gloss, linear(0, 3, 0, 15, [(0, rgb("#ffffff", 0.55)), (1, rgb("#ffffff", 0.05))]))
    path = arc_points(16.0, 11.9, 4.7, 165, 395, 24)
    path += [(16.6, 16.0), (16.0, 17.4), (16.0, 18.8)]
    glyph = union(stroke(path, 3.6), circle(16.0, 23.6, 2.2))
    cv.fill(shift(glyph, 0.7, 0.9), rgb("#0b2a5c", 0.55))
    cv.fill(glyph, "#ffffff")


def draw_exit_button(cv):
    """Square red button with a cross: leave the program."""
    square = rounded_box(2.0, 2.0, 30.0, 30.0, 5.0)
    cv.fill(square, rgb("#7c1612"))
    cv.fill(grow(square, -1.0), linear(3, 3, 29, 29, [(0, "#ff8d7c"), (0.5, "#dc3b2f"), (1, "#a81f17")]))
    top = intersect(grow(square, -2.0), rounded_box(0, 0, 32, 15.0))
    cv.fill(top, linear(0, 3, 0, 15, [(0, rgb("#ffffff", 0.45)), (1, rgb("#ffffff", 0.04))]))
    cross = union(stroke([(10.4, 10.4), (21.6, 21.6)], 4.2), stroke([(21.6, 10.4), (10.4, 21.6)], 4.2))
    cv.fill(shift(cross, 0.7, 0.9), rgb("#5c0d09", 0.55))
    cv.fill(cross, "#ffffff")


def draw_stopwatch(cv):
    """The application icon: a grey stopwatch, crown and ring to the upper left.

    Drawn for the canvas's size: below 32 pixels the minor marks go and lines
    keep at least a pixel's width, so the small images stay crisp instead of
    being a large one scaled down; from 48 pixels on, the minute marks show."""
    cx, cy, r = 18.3, 18.3, 11.9
    pixel = 1.0 / cv.scale  # one pixel in drawing units
    small = cv.scale < 1.0
    fine = cv.scale >= 1.5
    ux, uy = -math.sqrt(0.5), -math.sqrt(0.5)  # towards the upper left

    def along(d):
        return cx + ux * d, cy + uy * d

    def bar(d0, d1, width):
        x0, y0 = along(d0)
        x1, y1 = along(d1)
        return stroke([(x0, y0), (x1, y1)], width)

    # Crown: a stem out of the case, a knurled cap and the ring above it.
    rcx, rcy = along(r + 7.6)
    ring = subtract(circle(rcx, rcy, 3.6), circle(rcx, rcy, 1.5))
    raised(cv, ring, rgb("#3e434b"), linear(0, 0, 9, 9, [(0, "#f2f4f6"), (1, "#8e959f")]), line=0.7)
    stem = bar(r - 2.0, r + 2.4, 4.2)
    raised(cv, stem, rgb("#3e434b"), linear(3, 3, 14, 14, [(0, "#e9ecef"), (1, "#7d848e")]), line=0.7)
    cap = rotate(rounded_box(-4.0, -1.6, 4.0, 1.6, 0.9), -45.0, 0.0, 0.0)
    cap = shift(cap, *along(r + 3.0))
    raised(cv, cap, rgb("#3e434b"), linear(5, 5, 12, 12, [(0, "#f5f6f8"), (1, "#8a919b")]), line=0.7)

    case = circle(cx, cy, r)
    cv.fill(case, rgb("#383d45"))
    cv.fill(grow(case, -1.0), linear(7, 7, 29, 29, [(0, "#f0f2f4"), (0.5, "#a5acb5"), (1, "#6b727c")]))
    face = circle(cx, cy, r - 3.0)
    # The face lies below the bezel, so its upper-left edge is in shadow.
    cv.fill(grow(face, 0.8), linear(10, 10, 26, 26, [(0, "#5a616b"), (1, "#e9ecef")]))
    cv.fill(face, radial(cx - 3.0, cy - 3.0, 13.0, [(0, "#ffffff"), (1, "#dde1e6")]))
    cv.fill(crescent(face, 1.1, 1.1), rgb("#7a818b", 0.55))
    if fine:
        for k in range(60):
            if k % 5 == 0:
                continue
            a = math.radians(k * 6)
            r0, r1 = r - 4.6, r - 4.0
            cv.fill(stroke([(cx + r0 * math.sin(a), cy - r0 * math.cos(a)),
                            (cx + r1 * math.sin(a), cy - r1 * math.cos(a))], 0.35),
                    rgb("#6a717b"))
    for k in range(12):
        a = math.radians(k * 30)
        major = k % 3 == 0
        if small and not major:
            continue
        r0 = r - 4.0 - (2.2 if major else 1.2)
        r1 = r - 4.0
        width = max(1.3 if major else 0.9, 1.1 * pixel)
        cv.fill(stroke([(cx + r0 * math.sin(a), cy - r0 * math.cos(a)),
                        (cx + r1 * math.sin(a), cy - r1 * math.cos(a))], width),
                rgb("#4a5059"))
    hand_a = math.radians(60)
    tip = (cx + 6.6 * math.sin(hand_a), cy - 6.6 * math.cos(hand_a))
    tail = (cx - 2.0 * math.sin(hand_a), cy + 2.0 * math.cos(hand_a))
    cv.fill(stroke([tail, tip], max(1.5, 1.3 * pixel)), rgb("#2b3038"))
    cv.fill(circle(cx, cy, max(1.7, 1.2 * pixel)), rgb("#2b3038"))
    if not small:
        cv.fill(circle(cx - 0.4, cy - 0.4, 0.6), rgb("#c9ced5"))


# --------------------------------------------------------------- writers ----

def bmp_bytes(width, height, bpp, rows_top_down):
    stride = (width * bpp // 8 + 3) & ~3
    body = b"".join(row.ljust(stride, b"\0") for row in reversed(rows_top_down))
    info = struct.pack("<IiiHHIIiiII", INFO_HEADER_SIZE, width, height, 1, bpp, BI_RGB,
                       len(body), PIXELS_PER_METRE, PIXELS_PER_METRE, 0, 0)
    offset = FILE_HEADER_SIZE + INFO_HEADER_SIZE
    head = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    return head + info + body


def ico_image(size, bgra_rows):
    """One icon image: the header, the colour rows and the transparency mask."""
    xor = b"".join(reversed(bgra_rows))
    mask_stride = ((size + 31) // 32) * 4
    mask_rows = []
    for row in bgra_rows:
        bits = bytearray(mask_stride)
        for i in range(size):
            if row[4 * i + 3] == 0:  # fully transparent: let the screen through
                bits[i >> 3] |= 0x80 >> (i & 7)
        mask_rows.append(bytes(bits))
    mask = b"".join(reversed(mask_rows))
    info = struct.pack("<IiiHHIIiiII", INFO_HEADER_SIZE, size, size * 2, 1, 32, BI_RGB,
                       len(xor) + len(mask), 0, 0, 0, 0)
    return info + xor + mask


def ico_bytes(images):
    """An icon file of several images, given as (size, rows) smallest first."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = ICON_DIR_SIZE + ICON_ENTRY_SIZE * len(images)
    entries = b""
    bodies = b""
    for size, rows in images:
        image = ico_image(size, rows)
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image),
                               offset + len(bodies))
        bodies += image
    return head + entries + bodies


# ---------------------------------------------------------------- checks ----

def read_info(data, at):
    names = ("size", "width", "height", "planes", "bpp", "compression", "image_size",
             "xppm", "yppm", "colours_used", "colours_important")
    return dict(zip(names, struct.unpack_from("<IiiHHIIiiII", data, at)))


def expect(what, have, want):
    if have != want:
        raise AssertionError("%s: have %r, want %r" % (what, have, want))


def check_bmp(data, width, height, bpp):
    magic, size, _, _, offset = struct.unpack_from("<2sIHHI", data, 0)
    expect("bmp magic", magic, b"BM")
    expect("bmp file size", size, len(data))
    expect("bmp pixel offset", offset, FILE_HEADER_SIZE + INFO_HEADER_SIZE)
    info = read_info(data, FILE_HEADER_SIZE)
    stride = (width * bpp // 8 + 3) & ~3
    for field, want in (("size", INFO_HEADER_SIZE), ("width", width), ("height", height),
                        ("planes", 1), ("bpp", bpp), ("compression", BI_RGB),
                        ("image_size", stride * height), ("colours_used", 0)):
        expect("bmp " + field, info[field], want)
    expect("bmp length", len(data), offset + stride * height)


def check_ico(data, sizes):
    expect("icon directory", struct.unpack_from("<HHH", data, 0), (0, 1, len(sizes)))
    end = ICON_DIR_SIZE + ICON_ENTRY_SIZE * len(sizes)
    for index, size in enumerate(sizes):
        w, h, colours, _, planes, bpp, length, offset = struct.unpack_from(
            "<BBBBHHII", data, ICON_DIR_SIZE + ICON_ENTRY_SIZE * index)
        expect("icon entry", (w, h, colours, planes, bpp, offset),
               (size % 256, size % 256, 0, 1, 32, end))
        info = read_info(data, offset)
        mask_size = ((size + 31) // 32) * 4 * size
        for field, want in (("size", INFO_HEADER_SIZE), ("width", size), ("height", 2 * size),
                            ("planes", 1), ("bpp", 32), ("compression", BI_RGB),
                            ("image_size", size * size * 4 + mask_size)):
            expect("icon %d %s" % (size, field), info[field], want)
        expect("icon %d length" % size, length, INFO_HEADER_SIZE + size * size * 4 + mask_size)
        end = offset + length
    expect("icon file length", end, len(data))


def check_clear_is_black(rows, what):
    for j, row in enumerate(rows):
        for i in range(0, len(row), 4):
            if row[i + 3] == 0 and row[i:i + 3] != b"\0\0\0":
                raise AssertionError("%s: pixel (%d, %d) is clear but not black" % (what, i // 4, j))


# ------------------------------------------------------------- gradient ----

GRADIENT_HEIGHT = 64
# (row, colour) fixed points, counted from the top; rows between two of them
# are interpolated, the last row stands alone as a dark edge under the band.
GRADIENT_TOP = (0, (0x3B, 0x39, 0x69))
GRADIENT_MIDDLE = (32, (0x78, 0x85, 0x9E))
GRADIENT_BOTTOM = (62, (0xB3, 0xCF, 0xD2))
GRADIENT_EDGE = (63, (0x3A, 0x3C, 0x6C))


def gradient_rows():
    rows = []
    for y in range(GRADIENT_HEIGHT):
        if y == GRADIENT_EDGE[0]:
            colour = GRADIENT_EDGE[1]
        else:
            (y0, c0), (y1, c1) = ((GRADIENT_TOP, GRADIENT_MIDDLE) if y <= GRADIENT_MIDDLE[0]
                                  else (GRADIENT_MIDDLE, GRADIENT_BOTTOM))
            t = (y - y0) / (y1 - y0)
            colour = tuple(int(a + (b - a) * t + 0.5) for a, b in zip(c0, c1))
        rows.append(colour)
    return rows


# The rows the band's look is matched against, written out in full so that a
# slip in the fixed points or in the interpolation cannot pass unnoticed.
GRADIENT_EXACT_ROWS = {0: (0x3B, 0x39, 0x69), 32: (0x78, 0x85, 0x9E),
                       62: (0xB3, 0xCF, 0xD2), 63: (0x3A, 0x3C, 0x6C)}


def check_gradient(data):
    check_bmp(data, 1, GRADIENT_HEIGHT, 24)
    stride = 4
    pixels = FILE_HEADER_SIZE + INFO_HEADER_SIZE
    top_down = [tuple(reversed(data[pixels + stride * (GRADIENT_HEIGHT - 1 - y):][:3]))
                for y in range(GRADIENT_HEIGHT)]
    for y, want in sorted(GRADIENT_EXACT_ROWS.items()):
        expect("gradient row %d" % y, top_down[y], want)
    for y in range(GRADIENT_HEIGHT):
        expect("gradient row %d padding" % y,
               data[pixels + stride * y + 3], 0)
    for y in range(1, 63):
        if any(top_down[y][c] < top_down[y - 1][c] for c in range(3)):
            raise AssertionError("gradient row %d: have %r after %r, want no darker"
                                 % (y, top_down[y], top_down[y - 1]))


# ----------------------------------------------------------------- main ----

TOOLBAR_IMAGES = (draw_open_folder, draw_target_folder, draw_gear, draw_help_button, draw_exit_button)
# The pictures are drawn in units of a 32-pixel button; the strips come in a size for each display
# scale the program picks them for: 32 pixels at 96 dpi, 40 at 120, 48 at 144, 56 at 168, 64 at
# 192, and 24 below 96.
IMAGE_SIZE = 32
TOOLBAR_SIZES = (24, 32, 40, 48, 56, 64)


ICON_SIZES = (16, 20, 24, 32, 48, 256)
# A disabled button: its picture in pale grey, half see-through, so that it
# plainly differs from the coloured enabled one on the band.
DISABLED_GREY = 0.80
DISABLED_TONE = 0.30
DISABLED_OPACITY = 0.55


def toolbar_canvas(size):
    cv = Canvas(size * len(TOOLBAR_IMAGES), size, size / IMAGE_SIZE)
    for index, draw in enumerate(TOOLBAR_IMAGES):
        cv.origin = (size * index, 0.0)
        draw(cv)
    return cv


def disabled(cv):
    """The same pictures washed out to a light grey."""
    for px in cv.pixels:
        r, g, b, a = px
        if a <= 0.0:
            continue
        lum = (0.30 * r + 0.59 * g + 0.11 * b) / a
        grey = DISABLED_GREY + (lum - DISABLED_GREY) * DISABLED_TONE
        a2 = a * DISABLED_OPACITY
        px[:] = [grey * a2, grey * a2, grey * a2, a2]
    return cv


def strip_bytes(cv, size, what):
    rows = cv.bgra_rows()
    check_clear_is_black(rows, what)
    data = bmp_bytes(cv.width, cv.height, 32, rows)
    check_bmp(data, size * len(TOOLBAR_IMAGES), size, 32)
    return data


def strip_name(stem, size):
    """toolbar.bmp for the 32-pixel strip, toolbar_24.bmp, toolbar_48.bmp, ... for the others."""
    return stem + (".bmp" if size == IMAGE_SIZE else "_%d.bmp" % size)


def make_toolbar(size):
    return lambda: strip_bytes(toolbar_canvas(size), size, "toolbar %d" % size)


def make_disabled_toolbar(size):
    return lambda: strip_bytes(disabled(toolbar_canvas(size)), size, "disabled toolbar %d" % size)


def make_icon():
    images = []
    for size in ICON_SIZES:
        cv = Canvas(size, size, size / IMAGE_SIZE)
        draw_stopwatch(cv)
        rows = cv.bgra_rows()
        check_clear_is_black(rows, "icon %d" % size)
        images.append((size, rows))
    data = ico_bytes(images)
    check_ico(data, ICON_SIZES)
    return data


def make_gradient():
    rows = [bytes((b, g, r)) for r, g, b in gradient_rows()]
    data = bmp_bytes(1, GRADIENT_HEIGHT, 24, rows)
    check_gradient(data)
    return data


def main():
    pictures = [("app.ico", make_icon), ("gradient.bmp", make_gradient)]
    for size in TOOLBAR_SIZES:
        pictures.append((strip_name("toolbar", size), make_toolbar(size)))
        pictures.append((strip_name("toolbar_disabled", size), make_disabled_toolbar(size)))
    for name, make in pictures:
        path = os.path.join(RES_DIR, name)
        with open(path, "wb") as out:
            out.write(make())
        print("wrote", path)


if __name__ == "__main__":
    main()
