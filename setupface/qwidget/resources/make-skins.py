#!/usr/bin/env python3
"""Draws the installer's skin pictures, the ones its style sheet names, with the shapes,
palette and PNG writer of the launcher's artwork tool. Standard library only:

    python3 make-skins.py --out DIR NAME...

writes DIR/NAME.png and its high-density twin DIR/NAME@2x.png (twice the size) for each
NAME. The build runs it once per picture. Output is deterministic.
"""

import argparse
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ARTWORK = os.path.join(HERE, "..", "..", "..", "kestrun", "resources", "tools", "make-artwork.py")

_spec = importlib.util.spec_from_file_location("make_artwork", ARTWORK)
art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(art)

Canvas = art.Canvas
ACCENT, TEXT, GREY, LINE, WHITE = art.ACCENT, art.TEXT, art.GREY, art.LINE, art.WHITE
ACCENT_DARK = (0x60, 0x90, 0xB7)
SKY = (0x93, 0xDE, 0xEE)
MIST = (0xF6, 0xF4, 0xFB)
WARN = (0xF6, 0xBB, 0x62)
RED = (0xE8, 0x6A, 0x5A)


class Scaled:
    """A canvas drawn in 1x coordinates at scale s: every shape is scaled with it."""

    def __init__(self, width, height, s):
        self.s = s
        self.canvas = Canvas(int(round(width * s)), int(round(height * s)))

    def fill(self, make_shape, colour, alpha=1.0, box=None):
        s = self.s
        shape = make_shape(s)
        if callable(colour):
            inner = colour
            colour = lambda x, y: inner(x / s, y / s)
        scaled_box = tuple(v * s for v in box) if box else None
        self.canvas.fill(shape, colour, alpha, scaled_box)

    def gradient_rows(self, top, bottom):
        """Fills every row with one colour of a vertical gradient (fast for big pictures)."""
        c = self.canvas
        for y in range(c.h):
            colour = art.linear(top, bottom, y / max(1.0, c.h - 1.0))
            px = [colour[0] / 255.0, colour[1] / 255.0, colour[2] / 255.0, 1.0]
            for x in range(c.w):
                c.px[y * c.w + x] = list(px)

    def fill_below(self, ridge, colour):
        """Fills everything below a ridge line (1x points, left to right, spanning the
        width), column by column with the ridge edge anti-aliased: far faster than a
        polygon's distance field on a big picture."""
        c, s = self.canvas, self.s
        r, g, b = (v / 255.0 for v in colour)
        points = [(x * s, y * s) for x, y in ridge]
        for px in range(c.w):
            x = px + 0.5
            for (x0, y0), (x1, y1) in zip(points, points[1:]):
                if x0 <= x <= x1:
                    top = y0 + (y1 - y0) * (x - x0) / (x1 - x0)
                    break
            else:
                continue
            for py in range(max(0, int(top)), c.h):
                coverage = min(1.0, py + 1.0 - top)
                c._blend(py * c.w + px, r, g, b, coverage)


# Shape makers: each takes the scale and answers a signed-distance function in pixels.

def circle(cx, cy, r):
    return lambda s: art.sd_circle(cx * s, cy * s, r * s)


def round_rect(x0, y0, x1, y1, r):
    return lambda s: art.sd_round_rect(x0 * s, y0 * s, x1 * s, y1 * s, r * s)


def polyline(points, width):
    return lambda s: art.sd_polyline([(x * s, y * s) for x, y in points], width * s)


def polygon(points):
    return lambda s: art.sd_polygon([(x * s, y * s) for x, y in points])


def ring(cx, cy, r, width):
    return lambda s: art.sd_ring(cx * s, cy * s, r * s, width * s)


def both(a, b):
    return lambda s: art.union(a(s), b(s))


# ---------------------------------------------------------------------------------------
# The pictures, each drawn at scale s.

def header(s, top, bottom, hills, far, near, sun):
    """Top of the install and uninstall windows: sky, sun and two rows of hills."""
    p = Scaled(800, 372, s)
    p.gradient_rows(top, bottom)
    p.fill(circle(620, 130, 54), sun, alpha=0.85, box=(560, 70, 680, 190))
    far_line = [(0, 250), (120, 196), (250, 236), (400, 170), (540, 226), (680, 180), (800, 214)]
    near_line = [(0, 300), (150, 250), (300, 292), (470, 236), (640, 296), (800, 258)]
    if hills:
        p.fill_below(far_line, far)
        p.fill_below(near_line, near)
    return p


def install(s):
    return header(s, (0x5E, 0x8F, 0xC0), (0xC8, 0xE6, 0xF2), True, (0x8B, 0xB7, 0xD6), (0x6A, 0x9C, 0xC4),
                  (0xFF, 0xF1, 0xD6))


def uninstall(s):
    return header(s, (0x6B, 0x70, 0x8A), (0xC9, 0xCC, 0xD9), True, (0x9A, 0x9E, 0xB3), (0x7E, 0x83, 0x9B),
                  (0xE6, 0xE8, 0xEF))


def uninstall_front(s):
    return header(s, (0x5E, 0x8F, 0xC0), (0xDD, 0xEE, 0xF6), True, (0xA4, 0xC8, 0xE0), (0x86, 0xB2, 0xD3),
                  (0xFF, 0xF1, 0xD6))


def headset(colour):
    def draw(s):
        p = Scaled(24, 24, s)
        p.fill(lambda k: art.sd_arc(12 * k, 13 * k, 7.5 * k, 1.8 * k, -90, 90), colour)
        p.fill(round_rect(3.2, 12, 7.2, 19, 1.5), colour)
        p.fill(round_rect(16.8, 12, 20.8, 19, 1.5), colour)
        return p
    return draw


def window_box(kind, colour, disc):
    def draw(s):
        p = Scaled(24, 24, s)
        if disc:
            p.fill(circle(12, 12, 12), disc)
        if kind == "min":
            p.fill(polyline([(7, 12), (17, 12)], 1.6), colour)
        else:
            p.fill(both(polyline([(7.5, 7.5), (16.5, 16.5)], 1.6), polyline([(16.5, 7.5), (7.5, 16.5)], 1.6)), colour)
        return p
    return draw


def attention(s):
    p = Scaled(20, 20, s)
    p.fill(polygon([(10, 2), (18.5, 17), (1.5, 17)]), WARN)
    p.fill(polyline([(10, 7.5), (10, 11.8)], 1.8), WHITE)
    p.fill(circle(10, 14.4, 1.1), WHITE)
    return p


def xinsui(s):
    """A small shield with a tick: the installer's promise of a clean install."""
    p = Scaled(20, 20, s)
    p.fill(polygon([(10, 2), (17, 4.5), (16, 12), (10, 18), (4, 12), (3, 4.5)]), ACCENT)
    p.fill(polyline([(6.8, 10), (9.2, 12.3), (13.4, 7.6)], 1.6), WHITE)
    return p


def folder(colour):
    def draw(s):
        p = Scaled(20, 20, s)
        outline = polygon([(2.5, 4.5), (8, 4.5), (9.8, 6.5), (17.5, 6.5), (17.5, 15.5), (2.5, 15.5)])
        inner = polygon([(4, 6), (7.4, 6), (9.2, 8), (16, 8), (16, 14), (4, 14)])
        p.fill(lambda k: art.subtract(outline(k), inner(k)), colour)
        p.fill(polyline([(4, 9.5), (16, 9.5)], 1.2), colour)
        return p
    return draw


def prompt_close(width, colour, disc):
    def draw(s):
        p = Scaled(width, 20, s)
        cx = width / 2.0
        if disc:
            p.fill(circle(cx, 10, 10), disc)
        p.fill(both(polyline([(cx - 4, 6), (cx + 4, 14)], 1.6), polyline([(cx + 4, 6), (cx - 4, 14)], 1.6)), colour)
        return p
    return draw


def checkbox(border, fill, tick):
    def draw(s):
        p = Scaled(17, 17, s)
        p.fill(round_rect(1, 1, 16, 16, 3), border)
        p.fill(round_rect(2.2, 2.2, 14.8, 14.8, 2.2), fill)
        if tick:
            p.fill(polyline([(4.8, 8.7), (7.4, 11.3), (12.2, 5.8)], 1.7), WHITE)
        return p
    return draw


def path_button(open_):
    """The chevron beside the install-path switch: down when closed, up when open."""
    def draw(s):
        p = Scaled(16, 16, s)
        points = [(4, 10), (8, 6), (12, 10)] if open_ else [(4, 6), (8, 10), (12, 6)]
        p.fill(polyline(points, 1.6), GREY)
        return p
    return draw


PICTURES = {
    "install": install,
    "uninstall": uninstall,
    "uninstall_front": uninstall_front,
    "headset": headset(WHITE),
    "headset_hover": headset(SKY),
    "min": window_box("min", WHITE, None),
    "min_hover": window_box("min", WHITE, (0x00, 0x00, 0x00)),
    "close": window_box("close", WHITE, None),
    "close_hover": window_box("close", WHITE, RED),
    "attention": attention,
    "xinsui": xinsui,
    "folder": folder(GREY),
    "folder_hover": folder(ACCENT),
    "prompt_close": prompt_close(20, GREY, None),
    "prompt_close_hover": prompt_close(21, TEXT, (0xE6, 0xE8, 0xEF)),
    "checkbox": checkbox(LINE, WHITE, False),
    "checkbox_hover": checkbox(ACCENT, WHITE, False),
    "checkbox_checked": checkbox(ACCENT, ACCENT, True),
    "checkbox_checked_hover": checkbox(ACCENT_DARK, ACCENT_DARK, True),
    "pthbtn_close": path_button(False),
    "pthbtn_open": path_button(True),
}

# Pictures that cover their whole area are written without an alpha channel.
OPAQUE = {"install", "uninstall", "uninstall_front"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="directory of the pictures")
    parser.add_argument("names", nargs="+", choices=sorted(PICTURES))
    args = parser.parse_args()
    for name in args.names:
        for scale, suffix in ((1, ""), (2, "@2x")):
            picture = PICTURES[name](scale)
            art.write_png(os.path.join(args.out, name + suffix + ".png"), picture.canvas,
                          with_alpha=name not in OPAQUE)


if __name__ == "__main__":
    main()
