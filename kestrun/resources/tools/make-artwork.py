#!/usr/bin/env python3
"""Draws the launcher's stand-in artwork: every picture the pages name, as clean flat
shapes in the UI's palette. Standard library only; run it from anywhere:

    python3 kestrun/resources/tools/make-artwork.py

It rewrites kestrun/resources/img, apng, appicon (logo.png and the program icon app.ico)
and disk/resource/image, and the small animated fixture of the UI tests. Output is deterministic, so running it again changes
nothing unless the drawings below change.
"""

import math
import os
import struct
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
RES = os.path.join(ROOT, "kestrun", "resources")

# The UI's palette.
ACCENT = (0x77, 0xB9, 0xD9)
TEXT = (0x61, 0x66, 0x7A)
GREY = (0x8A, 0x8F, 0xA3)
LINE = (0xB8, 0xBD, 0xD0)
GOLD = (0xF6, 0xBB, 0x62)
GOLD_DARK = (0xE0, 0x98, 0x3C)
ERROR = (0xF6, 0x7F, 0x62)
WHITE = (0xFF, 0xFF, 0xFF)
NIGHT = (0x1B, 0x22, 0x3A)


# ---------------------------------------------------------------------------------------
# Signed distance shapes (negative inside), in pixel units with pixel centres at +0.5.

def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_round_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def f(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        inside = min(max(qx, qy), 0.0)
        return outside + inside - r
    return f


def _segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


def sd_polyline(points, width):
    """A stroked polyline with round joins and caps."""
    half = width / 2.0
    segments = list(zip(points, points[1:])) or [(points[0], points[0])]

    def f(x, y):
        return min(_segment_distance(x, y, a[0], a[1], b[0], b[1]) for a, b in segments) - half
    return f


def sd_polygon(points):
    n = len(points)

    def f(x, y):
        d = min(_segment_distance(x, y, points[i][0], points[i][1],
                                  points[(i + 1) % n][0], points[(i + 1) % n][1]) for i in range(n))
        inside = False
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return -d if inside else d
    return f


def sd_ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2.0


def sd_arc(cx, cy, r, width, start_deg, end_deg):
    """A stroked arc from start to end (degrees, clockwise from the top), round caps."""
    def point(a):
        rad = math.radians(a)
        return cx + r * math.sin(rad), cy - r * math.cos(rad)
    steps = max(8, int(abs(end_deg - start_deg) / 6))
    points = [point(start_deg + (end_deg - start_deg) * i / steps) for i in range(steps + 1)]
    return sd_polyline(points, width)


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def bounds_of(points, pad):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad


# ---------------------------------------------------------------------------------------
# Canvas with analytic anti-aliasing (coverage from the signed distance).

class Canvas:
    def __init__(self, width, height, background=None):
        self.w = width
        self.h = height
        # Straight-alpha RGBA as floats 0..1 per channel.
        if background is None:
            self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]
        else:
            r, g, b = background[:3]
            a = background[3] if len(background) > 3 else 1.0
            self.px = [[r / 255.0, g / 255.0, b / 255.0, a] for _ in range(width * height)]

    def fill(self, shape, color, alpha=1.0, box=None):
        """Paints shape in color (an RGB tuple or a function (x, y) -> RGB)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0 = max(0, int(math.floor(x0)))
        y0 = max(0, int(math.floor(y0)))
        x1 = min(self.w, int(math.ceil(x1)))
        y1 = min(self.h, int(math.ceil(y1)))
        colour_at = color if callable(color) else (lambda x, y, c=color: c)
        for py in range(y0, y1):
            for px in range(x0, x1):
                cx, cy = px + 0.5, py + 0.5
                coverage = 0.5 - shape(cx, cy)
                if coverage <= 0.0:
                    continue
                coverage = min(coverage, 1.0) * alpha
                r, g, b = colour_at(cx, cy)
                self._blend(py * self.w + px, r / 255.0, g / 255.0, b / 255.0, coverage)

    def _blend(self, i, r, g, b, a):
        dst = self.px[i]
        out_a = a + dst[3] * (1.0 - a)
        if out_a <= 0.0:
            return
        k = dst[3] * (1.0 - a)
        dst[0] = (r * a + dst[0] * k) / out_a
        dst[1] = (g * a + dst[1] * k) / out_a
        dst[2] = (b * a + dst[2] * k) / out_a
        dst[3] = out_a

    def rows(self, with_alpha=True):
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                p = self.px[y * self.w + x]
                row += bytes(int(round(max(0.0, min(1.0, c)) * 255)) for c in p[:3])
                if with_alpha:
                    row.append(int(round(max(0.0, min(1.0, p[3])) * 255)))
            yield bytes(row)


def linear(c0, c1, t):
    t = max(0.0, min(1.0, t))
    return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(3))


# ---------------------------------------------------------------------------------------
# PNG and GIF writers.

def write_png(path, canvas, with_alpha=True):
    save(path, png_bytes(canvas, with_alpha))


def png_bytes(canvas, with_alpha=True):
    bpp = 4 if with_alpha else 3
    raw = bytearray()
    previous = bytes(canvas.w * bpp)
    for row in canvas.rows(with_alpha):
        # "Up" filtering for gradients, "Sub" otherwise: pick the smaller sum per row.
        sub = bytes((row[i] - (row[i - bpp] if i >= bpp else 0)) & 0xFF for i in range(len(row)))
        up = bytes((row[i] - previous[i]) & 0xFF for i in range(len(row)))
        score = lambda data: sum(v if v < 128 else 256 - v for v in data)
        if score(up) < score(sub):
            raw += b"\x02" + up
        else:
            raw += b"\x01" + sub
        previous = row

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour_type = 6 if with_alpha else 2
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, colour_type, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += chunk(b"IEND", b"")
    return data


def write_ico(path, canvases):
    """An icon file with one PNG-compressed image per canvas (square, at most 256)."""
    header = struct.pack("<HHH", 0, 1, len(canvases))
    images = [png_bytes(c) for c in canvases]
    offset = len(header) + 16 * len(canvases)
    directory = b""
    for canvas, image in zip(canvases, images):
        side = canvas.w if canvas.w < 256 else 0  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    save(path, header + directory + b"".join(images))


def _lzw(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0
    code_size = min_code_size + 1

    def emit(code):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += code_size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << code_size) and code_size < 12:
                code_size += 1
        else:
            emit(clear)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            code_size = min_code_size + 1
        current = (index,)
    if current:
        emit(table[current])
    emit(end)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def write_gif(path, frames, delay_cs):
    """Animated GIF from canvases of one size; index 0 is transparent (alpha < 50%)."""
    w, h = frames[0].w, frames[0].h
    palette = [(0, 0, 0)]
    frame_indices = []
    for canvas in frames:
        indices = []
        for p in canvas.px:
            if p[3] < 0.5:
                indices.append(0)
                continue
            colour = tuple(int(round(max(0.0, min(1.0, c)) * 255)) for c in p[:3])
            if colour not in palette:
                if len(palette) == 256:
                    colour = min(palette[1:], key=lambda c: sum((c[i] - colour[i]) ** 2 for i in range(3)))
                else:
                    palette.append(colour)
            indices.append(palette.index(colour))
        frame_indices.append(indices)
    bits = max(2, (len(palette) - 1).bit_length())
    palette += [(0, 0, 0)] * ((1 << bits) - len(palette))

    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", w, h, 0x80 | ((bits - 1) << 4) | (bits - 1), 0, 0)
    for colour in palette:
        data += bytes(colour)
    # Loop for ever.
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for indices in frame_indices:
        data += b"\x21\xF9\x04" + struct.pack("<BHBB", 0x09, delay_cs, 0, 0)  # restore bg, transparent 0
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        data += bytes([bits])
        compressed = _lzw(indices, bits)
        for i in range(0, len(compressed), 255):
            block = compressed[i:i + 255]
            data += bytes([len(block)]) + block
        data += b"\x00"
    data += b"\x3B"
    save(path, bytes(data))


def save(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, "rb") as existing:
            if existing.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as out:
        out.write(data)
    print("wrote", os.path.relpath(path, ROOT))


# ---------------------------------------------------------------------------------------
# A small stroke font for the logos: capitals on a 4 x 6 grid.

GLYPHS = {
    "A": [[(0, 6), (2, 0), (4, 6)], [(0.7, 4), (3.3, 4)]],
    "C": [[(4, 1), (3, 0), (1, 0), (0, 1.5), (0, 4.5), (1, 6), (3, 6), (4, 5)]],
    "E": [[(4, 0), (0, 0), (0, 6), (4, 6)], [(0, 3), (3, 3)]],
    "I": [[(2, 0), (2, 6)], [(1, 0), (3, 0)], [(1, 6), (3, 6)]],
    "J": [[(4, 0), (4, 4.5), (3, 6), (1, 6), (0, 4.8)]],
    "K": [[(0, 0), (0, 6)], [(4, 0), (0, 3.5)], [(1.3, 2.6), (4, 6)]],
    "L": [[(0, 0), (0, 6), (4, 6)]],
    "M": [[(0, 6), (0, 0), (2, 3.5), (4, 0), (4, 6)]],
    "N": [[(0, 6), (0, 0), (4, 6), (4, 0)]],
    "O": [[(1, 0), (3, 0), (4, 1.5), (4, 4.5), (3, 6), (1, 6), (0, 4.5), (0, 1.5), (1, 0)]],
    "P": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2.2), (3, 3.2), (0, 3.2)]],
    "R": [[(0, 6), (0, 0), (3, 0), (4, 1), (4, 2.2), (3, 3.2), (0, 3.2)], [(2, 3.2), (4, 6)]],
    "T": [[(0, 0), (4, 0)], [(2, 0), (2, 6)]],
    "U": [[(0, 0), (0, 4.5), (1, 6), (3, 6), (4, 4.5), (4, 0)]],
    "V": [[(0, 0), (2, 6), (4, 0)]],
    "W": [[(0, 0), (1, 6), (2, 2.5), (3, 6), (4, 0)]],
}


def text_shape(text, x, y, cell, stroke, spacing=1.6):
    """The text as one shape; cell is the size of one grid unit in pixels."""
    shapes = []
    points = []
    cursor = x
    for ch in text:
        for line in GLYPHS[ch]:
            pts = [(cursor + px * cell, y + py * cell) for px, py in line]
            shapes.append(sd_polyline(pts, stroke))
            points += pts
        cursor += (4 + spacing) * cell
    return union(*shapes), bounds_of(points, stroke + 1)


def text_width(text, cell, spacing=1.6):
    return (len(text) * (4 + spacing) - spacing) * cell


# ---------------------------------------------------------------------------------------
# The pictures.

def img(name):
    return os.path.join(RES, "img", "image", name)


def icon_dialog():
    c = Canvas(20, 20)
    c.fill(sd_circle(10, 10, 9), ACCENT)
    c.fill(sd_polyline([(10, 5.5), (10, 11)], 2.2), WHITE)
    c.fill(sd_circle(10, 14.5, 1.3), WHITE)
    write_png(img("dialog_icon.png"), c)


def icon_close(name, colour, disc):
    c = Canvas(20, 20)
    if disc:
        c.fill(sd_circle(10, 10, 10), disc)
    c.fill(union(sd_polyline([(6, 6), (14, 14)], 1.6), sd_polyline([(14, 6), (6, 14)], 1.6)), colour)
    write_png(img(name), c)


def icon_checkbox(name, border, fill, tick):
    c = Canvas(16, 16)
    c.fill(sd_round_rect(1, 1, 15, 15, 3), border)
    c.fill(sd_round_rect(2, 2, 14, 14, 2.2), fill)
    if tick:
        c.fill(sd_polyline([(4.5, 8.2), (7, 10.7), (11.5, 5.5)], 1.7), WHITE)
    write_png(img(name), c)


def icon_combo_checked():
    c = Canvas(16, 16)
    c.fill(sd_polyline([(3.5, 8.5), (6.5, 11.5), (12.5, 4.5)], 1.8), ACCENT)
    write_png(img("combo_checked.png"), c)


def icon_chevron(name, up):
    c = Canvas(12, 12)
    pts = [(3, 7.5), (6, 4.5), (9, 7.5)] if up else [(3, 4.5), (6, 7.5), (9, 4.5)]
    c.fill(sd_polyline(pts, 1.5), TEXT)
    write_png(img(name), c)


def icon_folder(name, colour):
    c = Canvas(20, 20)
    outline = sd_polygon([(2.5, 4.5), (8, 4.5), (9.8, 6.5), (17.5, 6.5), (17.5, 15.5), (2.5, 15.5)])
    inner = sd_polygon([(4, 6), (7.4, 6), (9.2, 8), (16, 8), (16, 14), (4, 14)])
    c.fill(subtract(outline, inner), colour)
    c.fill(sd_polyline([(4, 9.5), (16, 9.5)], 1.2), colour)
    write_png(img(name), c)


def background_main():
    w, h = 1280, 720
    top, bottom = (0x20, 0x2A, 0x48), (0x0D, 0x11, 0x1F)
    c = Canvas(w, h)
    # Rows of one colour compress to almost nothing; the hills add a little.
    for y in range(h):
        colour = linear(top, bottom, y / (h - 1.0))
        px = [colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0, 1.0]
        for x in range(w):
            c.px[y * w + x] = list(px)
    moon = sd_circle(960, 200, 70)
    c.fill(moon, (0xF3, 0xD9, 0xA4), alpha=0.9, box=(880, 120, 1040, 280))
    far = [(0, 520), (160, 430), (330, 500), (520, 400), (700, 480), (880, 390), (1060, 470),
           (1280, 420), (1280, 720), (0, 720)]
    near = [(0, 600), (220, 520), (420, 590), (640, 500), (860, 600), (1080, 530), (1280, 590),
            (1280, 720), (0, 720)]
    c.fill(sd_polygon(far), (0x2E, 0x3A, 0x60), box=(0, 380, w, h))
    c.fill(sd_polygon(near), (0x16, 0x1C, 0x30), box=(0, 490, w, h))
    write_png(img("default_main_bk.png"), c, with_alpha=False)


def main_button(name, c0, c1, alpha=1.0):
    c = Canvas(240, 60)
    c.fill(sd_round_rect(0, 0, 240, 60, 8), lambda x, y: linear(c0, c1, x / 240.0), alpha=alpha)
    write_png(img(name), c)


def more_button(name, alpha):
    c = Canvas(36, 36)
    c.fill(sd_round_rect(0, 0, 36, 36, 8), (0, 0, 0), alpha=alpha)
    c.fill(sd_round_rect(0.5, 0.5, 35.5, 35.5, 7.5), WHITE, alpha=0.0)
    for x in (11, 18, 25):
        c.fill(sd_circle(x, 18, 2), WHITE)
    write_png(img(name), c)


def tab_backgrounds():
    c = Canvas(120, 36)
    c.fill(sd_round_rect(0, 0, 120, 36, 4), lambda x, y: linear((0x26, 0x1E, 0x14), (0xBF, 0x97, 0x69), y / 36.0),
           alpha=0.85)
    c.fill(sd_round_rect(16, 33, 104, 36, 1.5), GOLD)
    write_png(img("bg_tab.png"), c)

    # The news list's card: a lighter sheet on the parchment of the backdrop, so that the
    # list's brown texts read clearly.
    c = Canvas(368, 190)
    c.fill(sd_round_rect(0, 0, 368, 190, 4), (0xFF, 0xFB, 0xF2), alpha=0.7)
    c.fill(subtract(sd_round_rect(0, 0, 368, 190, 4), sd_round_rect(1, 1, 367, 189, 3)), (0xBF, 0x97, 0x69), alpha=0.3)
    write_png(img("bg_tab_2.png"), c)


def slide_arrow(name, alpha):
    c = Canvas(28, 28)
    c.fill(sd_circle(14, 14, 14), (0, 0, 0), alpha=alpha)
    c.fill(sd_polyline([(16, 8.5), (10.5, 14), (16, 19.5)], 2), WHITE)
    write_png(img(name), c)


def small_arrow():
    c = Canvas(6, 8)
    c.fill(sd_polyline([(1.5, 1), (4.5, 4), (1.5, 7)], 1.3), WHITE)
    write_png(img("right_arrow_small.png"), c)


def icon_unzip():
    c = Canvas(16, 16)
    box = sd_round_rect(2, 4, 14, 14, 1.5)
    c.fill(subtract(box, sd_round_rect(3.4, 5.4, 12.6, 12.6, 0.8)), GOLD)
    c.fill(sd_polyline([(2.5, 4.5), (4.5, 2), (11.5, 2), (13.5, 4.5)], 1.3), GOLD)
    c.fill(sd_polyline([(8, 6), (8, 11)], 1.4), GOLD)
    write_png(img("unzip.png"), c)


def download_arrow(c, cx, top, length, colour, stroke=1.6):
    c.fill(sd_polyline([(cx, top), (cx, top + length)], stroke), colour)
    c.fill(sd_polyline([(cx - 3, top + length - 3), (cx, top + length), (cx + 3, top + length - 3)], stroke), colour)


def icon_download_tips():
    c = Canvas(16, 16)
    download_arrow(c, 8, 2, 8, GOLD)
    c.fill(sd_polyline([(3, 13.5), (13, 13.5)], 1.6), GOLD)
    write_png(img("pre_downloading_tips_icon.png"), c)


def pre_download_button(name, fill_alpha, border):
    c = Canvas(72, 28)
    c.fill(sd_round_rect(0, 0, 72, 28, 14), border)
    c.fill(sd_round_rect(1, 1, 71, 27, 13), (0x1C, 0x1A, 0x16), alpha=fill_alpha)
    write_png(img(name), c)


def small_icons():
    c = Canvas(16, 16)
    download_arrow(c, 8, 4.5, 7, GOLD, 1.4)
    write_png(img("ic_arrow.png"), c)

    c = Canvas(16, 16)
    c.fill(union(sd_polyline([(6.5, 5.5), (6.5, 10.5)], 1.6), sd_polyline([(9.5, 5.5), (9.5, 10.5)], 1.6)), GOLD)
    write_png(img("ic_paluse.png"), c)

    c = Canvas(16, 16)
    c.fill(sd_circle(8, 8, 7), GOLD)
    c.fill(sd_polyline([(5, 8.2), (7.2, 10.3), (11, 6)], 1.6), WHITE)
    write_png(img("ic_done.png"), c)

    c = Canvas(16, 16)
    c.fill(sd_circle(8, 8, 7), ERROR)
    c.fill(sd_polyline([(8, 4.5), (8, 8.8)], 1.7), WHITE)
    c.fill(sd_circle(8, 11.3, 1.1), WHITE)
    write_png(img("ic_error.png"), c)


def tooltip():
    c = Canvas(32, 32)
    c.fill(sd_round_rect(0, 0, 32, 32, 4), (0x33, 0x33, 0x33), alpha=0.85)
    write_png(img("Tooltip.png"), c)


def main_logos():
    tags = {"simple": "CN", "tw": "TW", "jp": "JP", "ko": "KR", "en": "EN"}
    for key, tag in tags.items():
        w, h = 960, 360
        c = Canvas(w, h)
        # Emblem: a gold diamond with a light core.
        c.fill(sd_polygon([(90, 60), (160, 150), (90, 240), (20, 150)]),
               lambda x, y: linear(GOLD, GOLD_DARK, (y - 60) / 180.0), box=(18, 58, 162, 242))
        c.fill(sd_polygon([(90, 105), (125, 150), (90, 195), (55, 150)]), (0xFF, 0xF1, 0xD6), box=(53, 103, 127, 197))
        right = 200 + text_width("LUMIVALE", 15)
        word, box = text_shape("LUMIVALE", 200, 105, 15, 11)
        c.fill(word, WHITE, box=box)
        c.fill(sd_polyline([(200, 230), (right, 230)], 4), GOLD, box=(190, 220, w, 240))
        tag_shape, tag_box = text_shape(tag, right - text_width(tag, 6, 1.4), 252, 6, 5, 1.4)
        c.fill(tag_shape, GOLD, box=tag_box)
        write_png(img("main_logo_%s.png" % key), c)


def draw_app_icon(size):
    """The launcher's emblem, drawn on a 96-unit grid scaled to size pixels."""
    k = size / 96.0
    c = Canvas(size, size)
    c.fill(sd_round_rect(2 * k, 2 * k, 94 * k, 94 * k, 20 * k), lambda x, y: linear((0x2C, 0x38, 0x62), NIGHT, y / size))
    c.fill(sd_polygon([(48 * k, 14 * k), (76 * k, 48 * k), (48 * k, 82 * k), (20 * k, 48 * k)]),
           lambda x, y: linear(GOLD, GOLD_DARK, (y - 14 * k) / (68 * k)))
    letter, box = text_shape("L", 40 * k, 34 * k, 4.6 * k, 5 * k)
    c.fill(letter, NIGHT, box=box)
    return c


def app_icon():
    write_png(os.path.join(RES, "appicon", "logo.png"), draw_app_icon(96))
    # The window's and the tray's icon: the sizes a desktop asks for, up to the large one.
    write_ico(os.path.join(RES, "appicon", "app.ico"), [draw_app_icon(s) for s in (16, 24, 32, 48, 64, 128, 256)])


def settings_icons():
    def gear(c, colour):
        teeth = []
        for i in range(8):
            a = math.radians(i * 45)
            teeth.append(sd_polyline([(10 + 5.5 * math.cos(a), 10 + 5.5 * math.sin(a)),
                                      (10 + 8 * math.cos(a), 10 + 8 * math.sin(a))], 2.4))
        body = union(sd_circle(10, 10, 6.2), *teeth)
        c.fill(subtract(body, sd_circle(10, 10, 2.6)), colour)

    def sliders(c, colour):
        c.fill(union(sd_polyline([(4, 6), (16, 6)], 1.5), sd_polyline([(4, 14), (16, 14)], 1.5)), colour)
        c.fill(union(sd_circle(8, 6, 2.4), sd_circle(12.5, 14, 2.4)), colour)

    def download(c, colour):
        download_arrow(c, 10, 3, 10, colour, 1.7)
        c.fill(sd_polyline([(4, 16.5), (16, 16.5)], 1.7), colour)

    def about(c, colour):
        c.fill(subtract(sd_circle(10, 10, 8), sd_circle(10, 10, 6.5)), colour)
        c.fill(sd_polyline([(10, 9), (10, 14)], 1.7), colour)
        c.fill(sd_circle(10, 6.3, 1.1), colour)

    def update(c, colour):
        c.fill(sd_arc(10, 10, 6.5, 1.7, 40, 320), colour)
        c.fill(sd_polygon([(13.2, 2.2), (17.5, 4.8), (13.3, 8.2)]), colour)

    c = Canvas(20, 20)
    gear(c, ACCENT)
    write_png(img("setting_title.png"), c)
    for name, draw in (("preference", sliders), ("download", download), ("aboutus", about), ("update", update)):
        for state, colour in (("nor", GREY), ("sel", ACCENT)):
            c = Canvas(20, 20)
            draw(c, colour)
            write_png(img("%s_setting_%s.png" % (name, state)), c)


def title_bar_icons():
    """The main window's title bar: play/pause of the background video and the settings,
    minimise and close buttons, white on the dark page, brighter when hovered."""
    def play(c, alpha):
        c.fill(sd_polygon([(9, 6.5), (18, 12), (9, 17.5)]), WHITE, alpha)

    def pause(c, alpha):
        c.fill(union(sd_round_rect(7.5, 6.5, 10.5, 17.5, 1), sd_round_rect(13.5, 6.5, 16.5, 17.5, 1)), WHITE, alpha)

    def gear(c, alpha):
        teeth = []
        for i in range(8):
            a = math.radians(i * 45 + 22.5)
            teeth.append(sd_polyline([(12 + 6.5 * math.cos(a), 12 + 6.5 * math.sin(a)),
                                      (12 + 9 * math.cos(a), 12 + 9 * math.sin(a))], 2.6))
        body = union(sd_circle(12, 12, 7.2), *teeth)
        c.fill(subtract(body, sd_circle(12, 12, 3)), WHITE, alpha)

    def minimise(c, alpha):
        c.fill(sd_polyline([(6, 12.5), (18, 12.5)], 1.8), WHITE, alpha)

    def close(c, alpha):
        c.fill(union(sd_polyline([(6.5, 6.5), (17.5, 17.5)], 1.8), sd_polyline([(17.5, 6.5), (6.5, 17.5)], 1.8)),
               WHITE, alpha)

    for name, draw in (("play", play), ("pause", pause), ("title_setting", gear), ("title_min", minimise),
                       ("title_close", close)):
        for suffix, alpha in (("", 0.8), ("_hover", 1.0)):
            c = Canvas(24, 24)
            draw(c, alpha)
            write_png(img("%s%s.png" % (name, suffix)), c)


def spinner(name, size, colour):
    c = Canvas(size, size)
    centre = size / 2.0
    r = size / 2.0 - size / 8.0
    c.fill(sd_ring(centre, centre, r, size / 10.0), colour, alpha=0.25)
    c.fill(sd_arc(centre, centre, r, size / 10.0, 0, 270), colour)
    write_png(img(name), c)


def icon_user():
    c = Canvas(20, 20)
    c.fill(sd_circle(10, 7, 3.6), ACCENT)
    c.fill(sd_round_rect(3.5, 12, 16.5, 20, 5), ACCENT, box=(3, 11, 17, 17.5))
    c.fill(sd_polygon([(3.5, 16.5), (16.5, 16.5), (16.5, 17.5), (3.5, 17.5)]), ACCENT, alpha=0.0)
    write_png(img("user.png"), c)


def _eye_lid(cy, bulge, steps=12):
    """An eyelid from corner to corner: points on a flat arc through (10, cy + bulge)."""
    return [(3 + 14.0 * i / steps, cy + bulge * math.sin(math.pi * i / steps)) for i in range(steps + 1)]


def icon_eye():
    # The password field's toggle: a closed eye (dots shown), an open eye (text shown).
    c = Canvas(20, 20)
    c.fill(sd_polyline(_eye_lid(9, 4), 1.5), GREY)
    for x0, y0, x1, y1 in ((6, 11.8, 5, 14), (10, 13, 10, 15.5), (14, 11.8, 15, 14)):
        c.fill(sd_polyline([(x0, y0), (x1, y1)], 1.4), GREY)
    write_png(img("eye_close.png"), c)

    c = Canvas(20, 20)
    c.fill(union(sd_polyline(_eye_lid(10, -5.5), 1.5), sd_polyline(_eye_lid(10, 5.5), 1.5)), ACCENT)
    c.fill(sd_circle(10, 10, 2.6), ACCENT)
    write_png(img("eye_open.png"), c)


def information_backdrop():
    # Parchment: the news panel's texts are browns meant for a light ground.
    c = Canvas(384, 206)
    c.fill(sd_round_rect(0, 0, 384, 206, 6), lambda x, y: linear((0xF5, 0xEE, 0xE1), (0xE6, 0xD8, 0xBF), y / 206.0),
           alpha=0.96)
    c.fill(subtract(sd_round_rect(0, 0, 384, 206, 6), sd_round_rect(1, 1, 383, 205, 5)), GOLD_DARK, alpha=0.6)
    write_png(os.path.join(RES, "disk", "resource", "image", "information_bk.png"), c)


def animated_icons():
    # The download arrow drops in eight steps.
    frames = []
    for i in range(8):
        c = Canvas(16, 16)
        offset = 2.5 * math.sin(math.pi * i / 8.0)
        download_arrow(c, 8, 2 + offset, 7, GOLD)
        c.fill(sd_polyline([(3, 13.5), (13, 13.5)], 1.6), GOLD)
        frames.append(c)
    write_gif(os.path.join(RES, "apng", "image", "pre_downloading_icon.gif"), frames, 10)

    frames = []
    for i in range(8):
        c = Canvas(16, 16)
        c.fill(sd_ring(8, 8, 6, 1.4), GOLD, alpha=0.3)
        c.fill(sd_arc(8, 8, 6, 1.6, i * 45, i * 45 + 120), GOLD)
        c.fill(sd_polyline([(8, 5), (8, 10)], 1.4), GOLD)
        c.fill(sd_polyline([(6, 8), (8, 10), (10, 8)], 1.4), GOLD)
        frames.append(c)
    write_gif(os.path.join(RES, "apng", "image", "pre_downloading_tips_icon.gif"), frames, 10)


def test_fixtures():
    # Three frames of distinct colours for the animated-picture tests.
    frames = []
    for colour in ((0xE0, 0x40, 0x40), (0x40, 0xC0, 0x40), (0x40, 0x60, 0xE0)):
        c = Canvas(8, 8)
        c.fill(sd_round_rect(0, 0, 8, 8, 0), colour)
        frames.append(c)
    write_gif(os.path.join(ROOT, "tests", "ui", "data", "three-frames.gif"), frames, 5)


def main():
    icon_dialog()
    icon_close("setting_close.png", GREY, None)
    icon_close("setting_close_hover.png", TEXT, (0xE6, 0xE8, 0xEF))
    icon_checkbox("checkbox_nor.png", LINE, WHITE, False)
    icon_checkbox("checkbox_hover.png", ACCENT, WHITE, False)
    icon_checkbox("checkbox_checked.png", ACCENT, ACCENT, True)
    icon_combo_checked()
    icon_chevron("check_arrow_on.png", True)
    icon_chevron("check_arrow_down.png", False)
    icon_folder("folder.png", GREY)
    icon_folder("folder_hover.png", ACCENT)
    background_main()
    main_button("main_btn_enable_bk.png", GOLD, GOLD_DARK)
    main_button("main_btn_mask.png", WHITE, WHITE, alpha=0.18)
    main_button("main_btn_disenable_bk.png", (0x5A, 0x5E, 0x6E), (0x44, 0x47, 0x55), alpha=0.92)
    more_button("more_btn.png", 0.35)
    more_button("more_hover_btn.png", 0.55)
    tab_backgrounds()
    slide_arrow("btn_left.png", 0.3)
    slide_arrow("btn_left_hover.png", 0.55)
    small_arrow()
    icon_unzip()
    icon_download_tips()
    pre_download_button("pre_download_normal.png", 0.6, (0xB8, 0x8E, 0x4E))
    pre_download_button("pre_download_hover.png", 0.45, GOLD)
    pre_download_button("pre_download_pressed.png", 0.8, GOLD_DARK)
    small_icons()
    tooltip()
    main_logos()
    app_icon()
    settings_icons()
    spinner("titleloading.png", 16, WHITE)
    title_bar_icons()
    spinner("blackloading.png", 24, TEXT)
    icon_user()
    icon_eye()
    information_backdrop()
    animated_icons()
    test_fixtures()


if __name__ == "__main__":
    main()
