#!/usr/bin/env python3
"""Draws the pictures and the short background video of the stand-in news page, with the
shapes and PNG writer of the launcher's artwork tool. Standard library only:

    python3 make-news-media.py --out DIR

writes into DIR every file the built-in news document of routes.py names (backgrounds,
banners, social and shortcut icons, the QR picture, the age badge, the title and desktop
icons) and "background-night.avi", a two-second loop of uncompressed I420 frames in an AVI
file, which GStreamer's avidemux plays without any extra codec. The build runs it once;
the service serves DIR under /news/. Output is deterministic.
"""

import argparse
import importlib.util
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ARTWORK_CANDIDATES = [
    os.path.join(HERE, "make-artwork.py"),
    os.path.join(HERE, "..", "..", "kestrun", "resources", "tools", "make-artwork.py"),
]
if os.environ.get("KESTRUN_SOURCE_DIR"):
    ARTWORK_CANDIDATES.append(os.path.join(os.environ["KESTRUN_SOURCE_DIR"], "kestrun", "resources", "tools",
                                           "make-artwork.py"))


def _load_artwork():
    for path in ARTWORK_CANDIDATES:
        if os.path.isfile(path):
            spec = importlib.util.spec_from_file_location("make_artwork", path)
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)
            return module
    raise SystemExit("make-news-media: make-artwork.py not found")


art = _load_artwork()
Canvas = art.Canvas
WHITE = art.WHITE

# Scenes of the backgrounds: sky top, sky bottom, far hills, near hills, sun or moon.
SCENES = {
    "background-dawn": ((0xF2, 0xB3, 0x8C), (0xF7, 0xDE, 0xB5), (0xB5, 0x7F, 0x76), (0x6E, 0x4B, 0x5C),
                        (0xFF, 0xF1, 0xC9)),
    "background-day": ((0x5C, 0xA8, 0xD8), (0xC8, 0xE6, 0xF2), (0x6F, 0xA5, 0x7E), (0x3E, 0x6E, 0x50),
                       (0xFF, 0xFB, 0xE6)),
    "background-night": ((0x20, 0x2A, 0x48), (0x0D, 0x11, 0x1F), (0x2E, 0x3A, 0x60), (0x16, 0x1C, 0x30),
                         (0xF3, 0xD9, 0xA4)),
}
BANNERS = {
    "banner-festival": ((0xC0, 0x4E, 0x3C), (0xF2, 0xA6, 0x5A), "EVENT"),
    "banner-region": ((0x2E, 0x6B, 0x8A), (0x7C, 0xC4, 0xD6), "NEW"),
    "banner-contest": ((0x5B, 0x3F, 0x8C), (0xB0, 0x8B, 0xE0), "PIC"),
}
# The round social buttons: disc colour and the drawing on it (see GLYPH_DRAWINGS).
SOCIAL_ICONS = {
    "social-site": (0x3B, 0x82, 0xC4),
    "social-community": (0x4C, 0xA3, 0x6E),
    "social-video": (0xD0, 0x4A, 0x4A),
}
# The title bar's shortcut icons: drawn in one light colour on nothing, like the title bar's
# own buttons.
ENTRANCE_ICONS = ("entrance-gift", "entrance-wiki")
BACKGROUND_SIZE = (640, 360)
BANNER_SIZE = (384, 216)
VIDEO_SIZE = (320, 180)
VIDEO_FPS = 8
VIDEO_FRAMES = 16


def save(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def scene_colour(scene, x, y, width, height, sun_x):
    """The RGB colour of a background scene at (x, y); the sun or moon at sun_x (0..1)."""
    top, bottom, far, near, light = scene
    colour = art.linear(top, bottom, y / (height - 1.0))
    sun = math.hypot(x - width * sun_x, y - height * 0.3) - height * 0.1
    if sun < 0:
        colour = light
    elif sun < height * 0.08:
        colour = art.linear(light, colour, sun / (height * 0.08))
    far_line = height * (0.66 + 0.06 * math.sin(x / width * 7.0))
    near_line = height * (0.8 + 0.05 * math.sin(x / width * 11.0 + 1.3))
    if y > near_line:
        colour = near
    elif y > far_line:
        colour = far
    return colour


def background(name):
    width, height = BACKGROUND_SIZE
    scene = SCENES[name]
    canvas = Canvas(width, height)
    for y in range(height):
        for x in range(width):
            r, g, b = scene_colour(scene, x + 0.5, y + 0.5, width, height, 0.72)
            canvas.px[y * width + x] = [r / 255.0, g / 255.0, b / 255.0, 1.0]
    return art.png_bytes(canvas, with_alpha=False)


def _lantern(canvas, cx, top, size, colour):
    """A hanging paper lantern on its string."""
    canvas.fill(art.sd_polyline([(cx, 0), (cx, top)], 1.2), (0x3A, 0x1E, 0x14), alpha=0.6)
    canvas.fill(art.sd_circle(cx, top + size * 0.6, size * 0.9), (0xFF, 0xD5, 0x8A), alpha=0.25)
    canvas.fill(art.sd_round_rect(cx - size * 0.5, top, cx + size * 0.5, top + size * 1.2, size * 0.45), colour)
    canvas.fill(art.sd_round_rect(cx - size * 0.3, top + size * 0.15, cx + size * 0.3, top + size * 1.05,
                                  size * 0.28), (0xFF, 0xE2, 0x9E), alpha=0.55)
    canvas.fill(art.sd_round_rect(cx - size * 0.22, top - 2, cx + size * 0.22, top + 2, 1), (0x3A, 0x1E, 0x14))


def _mountains(canvas, width, height):
    """Snowy peaks over a lake."""
    far = [(0, height * 0.62), (width * 0.18, height * 0.3), (width * 0.34, height * 0.55), (width * 0.55, height * 0.2),
           (width * 0.78, height * 0.5), (width, height * 0.34), (width, height), (0, height)]
    canvas.fill(art.sd_polygon(far), (0x2B, 0x4F, 0x6E))
    for px, py in ((width * 0.18, height * 0.3), (width * 0.55, height * 0.2), (width, height * 0.34)):
        canvas.fill(art.sd_polygon([(px, py), (px - 22, py + 26), (px + 22, py + 26)]), WHITE, alpha=0.85)
    canvas.fill(art.sd_round_rect(-4, height * 0.72, width + 4, height + 4, 1),
                lambda x, y: art.linear((0x5E, 0xA9, 0xC9), (0x2E, 0x6B, 0x8A), (y - height * 0.72) / (height * 0.28)))


def _camera(canvas, cx, cy, size):
    """A camera with a lens and a flash."""
    canvas.fill(art.sd_round_rect(cx - size, cy - size * 0.6, cx + size, cy + size * 0.7, size * 0.18), WHITE,
                alpha=0.9)
    canvas.fill(art.sd_round_rect(cx - size * 0.35, cy - size * 0.8, cx + size * 0.25, cy - size * 0.5, 3), WHITE,
                alpha=0.9)
    canvas.fill(art.sd_circle(cx, cy + size * 0.05, size * 0.48), (0x5B, 0x3F, 0x8C))
    canvas.fill(art.sd_circle(cx, cy + size * 0.05, size * 0.3), (0x2A, 0x1D, 0x45))
    canvas.fill(art.sd_circle(cx - size * 0.1, cy - size * 0.07, size * 0.09), WHITE, alpha=0.8)
    canvas.fill(art.sd_circle(cx + size * 0.72, cy - size * 0.35, size * 0.1), (0xFF, 0xD5, 0x8A))


def banner(name):
    """A banner: an illustration on the left two thirds and its label, as event art has."""
    width, height = BANNER_SIZE
    c0, c1, label = BANNERS[name]
    canvas = Canvas(width, height)
    canvas.fill(art.sd_round_rect(0, 0, width, height, 1), lambda x, y: art.linear(c0, c1, (x + y) / (width + height)))
    if name == "banner-festival":
        for i, (x, top, size) in enumerate(((190, 30, 26), (250, 62, 34), (318, 24, 24), (352, 84, 18))):
            _lantern(canvas, x, top, size, (0xE0, 0x4F, 0x3A) if i % 2 == 0 else (0xF2, 0x8A, 0x3C))
    elif name == "banner-region":
        _mountains(canvas, width, height)
    else:
        for i in range(6):
            canvas.fill(art.sd_round_rect(200 + 26 * i, 40 + 14 * (i % 3), 236 + 26 * i, 80 + 14 * (i % 3), 3), WHITE,
                        alpha=0.12)
        _camera(canvas, 280, 110, 52)
    # The label on a dark band at the bottom left.
    canvas.fill(art.sd_round_rect(0, height - 64, art.text_width(label, 5) + 44, height - 20, 4), (0, 0, 0), alpha=0.35)
    shape, box = art.text_shape(label, 22, height - 57, 5, 3.4)
    canvas.fill(shape, WHITE, box=box)
    return art.png_bytes(canvas, with_alpha=False)


def _globe(canvas, cx, cy, r, colour, stroke):
    """A globe: the outline, the equator, two parallels and a meridian ellipse."""
    canvas.fill(art.sd_ring(cx, cy, r, stroke), colour)
    canvas.fill(art.sd_polyline([(cx - r, cy), (cx + r, cy)], stroke), colour)
    for dy in (-0.5, 0.5):
        half = r * math.sqrt(1 - dy * dy)
        canvas.fill(art.sd_polyline([(cx - half, cy + dy * r), (cx + half, cy + dy * r)], stroke * 0.8), colour)
    canvas.fill(art.sd_polyline([(cx, cy - r), (cx, cy + r)], stroke), colour)
    meridian = lambda x, y: abs(math.hypot((x - cx) / 0.45, y - cy) - r) * 0.45 - stroke / 2.0
    canvas.fill(meridian, colour)


def _speech_bubbles(canvas, cx, cy, r, colour, back):
    """Two speech bubbles, the front one with three dots."""
    canvas.fill(art.sd_round_rect(cx - r * 0.55, cy - r * 0.85, cx + r * 0.95, cy + r * 0.15, r * 0.3), colour,
                alpha=0.55)
    front = art.union(art.sd_round_rect(cx - r * 0.95, cy - r * 0.45, cx + r * 0.55, cy + r * 0.6, r * 0.3),
                      art.sd_polygon([(cx - r * 0.6, cy + r * 0.5), (cx - r * 0.75, cy + r * 0.95),
                                      (cx - r * 0.2, cy + r * 0.55)]))
    canvas.fill(front, colour)
    for i in range(3):
        canvas.fill(art.sd_circle(cx - r * 0.62 + i * r * 0.42, cy + r * 0.08, r * 0.11), back)


def _play_screen(canvas, cx, cy, r, colour, back):
    """A screen with a play triangle."""
    canvas.fill(art.sd_round_rect(cx - r * 0.95, cy - r * 0.65, cx + r * 0.95, cy + r * 0.65, r * 0.28), colour)
    canvas.fill(art.sd_polygon([(cx - r * 0.28, cy - r * 0.36), (cx + r * 0.42, cy), (cx - r * 0.28, cy + r * 0.36)]),
                back)


def _gift(canvas, cx, cy, r, colour, stroke):
    """A wrapped gift box with a bow."""
    canvas.fill(art.sd_round_rect(cx - r * 0.85, cy - r * 0.3, cx + r * 0.85, cy + r * 0.05, r * 0.08), colour)
    canvas.fill(art.sd_round_rect(cx - r * 0.7, cy + r * 0.12, cx + r * 0.7, cy + r * 0.9, r * 0.08), colour)
    canvas.fill(art.sd_polyline([(cx, cy - r * 0.3), (cx, cy + r * 0.9)], stroke * 1.4), (0, 0, 0), alpha=0.35)
    canvas.fill(art.sd_ring(cx - r * 0.32, cy - r * 0.55, r * 0.22, stroke), colour)
    canvas.fill(art.sd_ring(cx + r * 0.32, cy - r * 0.55, r * 0.22, stroke), colour)


def _book(canvas, cx, cy, r, colour, stroke):
    """An open book."""
    left = art.sd_polygon([(cx - r * 0.05, cy - r * 0.55), (cx - r * 0.95, cy - r * 0.75), (cx - r * 0.95, cy + r * 0.6),
                           (cx - r * 0.05, cy + r * 0.8)])
    right = art.sd_polygon([(cx + r * 0.05, cy - r * 0.55), (cx + r * 0.95, cy - r * 0.75), (cx + r * 0.95, cy + r * 0.6),
                            (cx + r * 0.05, cy + r * 0.8)])
    canvas.fill(art.union(left, right), colour)
    for i in range(3):
        y = cy - r * 0.3 + i * r * 0.3
        canvas.fill(art.sd_polyline([(cx - r * 0.75, y - r * 0.08), (cx - r * 0.25, y)], stroke * 0.7), (0, 0, 0),
                    alpha=0.3)
        canvas.fill(art.sd_polyline([(cx + r * 0.25, y), (cx + r * 0.75, y - r * 0.08)], stroke * 0.7), (0, 0, 0),
                    alpha=0.3)


def _emblem(canvas, cx, cy, r):
    """The game's emblem: a gold diamond with a light core and a ring around it."""
    canvas.fill(art.sd_ring(cx, cy, r * 0.92, r * 0.12), art.GOLD)
    canvas.fill(art.sd_polygon([(cx, cy - r * 0.75), (cx + r * 0.5, cy), (cx, cy + r * 0.75), (cx - r * 0.5, cy)]),
                lambda x, y: art.linear(art.GOLD, art.GOLD_DARK, (y - cy + r) / (2 * r)))
    canvas.fill(art.sd_polygon([(cx, cy - r * 0.35), (cx + r * 0.22, cy), (cx, cy + r * 0.35), (cx - r * 0.22, cy)]),
                WHITE, alpha=0.85)


def social_icon(name, size=48):
    """A round button: a coloured disc with a white drawing."""
    colour = SOCIAL_ICONS[name]
    canvas = Canvas(size, size)
    c = size / 2.0
    canvas.fill(art.sd_circle(c, c, c - 1), lambda x, y: art.linear(colour, tuple(v * 0.75 for v in colour), y / size))
    r = size * 0.3
    if name == "social-site":
        _globe(canvas, c, c, r, WHITE, size / 20.0)
    elif name == "social-community":
        _speech_bubbles(canvas, c, c, r, WHITE, colour)
    else:
        _play_screen(canvas, c, c, r, WHITE, colour)
    return art.png_bytes(canvas)


def entrance_icon(name, size=48):
    """A title-bar shortcut: a light drawing with a soft dark rim, readable on any background."""
    canvas = Canvas(size, size)
    c = size / 2.0
    r = size * 0.4
    light = (0xF4, 0xEC, 0xDC)
    draw = _gift if name == "entrance-gift" else _book
    # The rim: the same drawing, wider and dark, underneath.
    shadow = Canvas(size, size)
    draw(shadow, c, c + 1, r, (0, 0, 0), size / 12.0)
    for i, p in enumerate(shadow.px):
        if p[3] > 0:
            canvas.px[i] = [0.0, 0.0, 0.0, p[3] * 0.35]
    draw(canvas, c, c, r, light, size / 16.0)
    return art.png_bytes(canvas)


def title_icon(size=48):
    canvas = Canvas(size, size)
    _emblem(canvas, size / 2.0, size / 2.0, size / 2.0 - 2)
    return art.png_bytes(canvas)


def age_badge():
    width, height = 80, 102
    canvas = Canvas(width, height)
    canvas.fill(art.sd_round_rect(2, 2, width - 2, height - 2, 10), (0x2F, 0x8F, 0x5B))
    canvas.fill(art.sd_round_rect(8, 8, width - 8, height - 8, 6), WHITE, alpha=0.2)
    canvas.fill(art.sd_circle(width / 2, height / 2, 24), WHITE)
    canvas.fill(art.sd_polyline([(30, 40), (36, 36), (36, 66)], 5), (0x2F, 0x8F, 0x5B))
    canvas.fill(art.sd_polyline([(54, 36), (44, 46), (44, 62), (52, 66), (58, 60), (54, 52), (44, 54)], 5),
                (0x2F, 0x8F, 0x5B))
    return art.png_bytes(canvas)


def qr_picture():
    """A QR-like grid: 21 x 21 modules from a fixed pattern, with the three finder squares."""
    modules, scale = 21, 5
    size = modules * scale + 2 * scale
    canvas = Canvas(size, size, background=WHITE)
    seed = 0x5EED
    for my in range(modules):
        for mx in range(modules):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            finder = any(fx <= mx < fx + 7 and fy <= my < fy + 7 for fx, fy in ((0, 0), (14, 0), (0, 14)))
            if finder:
                lx, ly = mx % 7 if mx < 7 else mx - 14, my % 7 if my < 7 else my - 14
                dark = lx in (0, 6) or ly in (0, 6) or (2 <= lx <= 4 and 2 <= ly <= 4)
            else:
                dark = (seed >> 16) & 1
            if dark:
                x0, y0 = scale + mx * scale, scale + my * scale
                canvas.fill(art.sd_round_rect(x0, y0, x0 + scale, y0 + scale, 0.01), (0x1B, 0x22, 0x3A))
    return art.png_bytes(canvas, with_alpha=False)


def desktop_icon():
    """The operator's replacement program icon, as an .ico with one 64 x 64 picture."""
    canvas = Canvas(64, 64)
    canvas.fill(art.sd_round_rect(2, 2, 62, 62, 14), lambda x, y: art.linear((0x4C, 0xA3, 0x6E), (0x2E, 0x6B, 0x8A),
                                                                               y / 64.0))
    shape, box = art.text_shape("K", 20, 14, 6, 5)
    canvas.fill(shape, WHITE, box=box)
    image = art.png_bytes(canvas)
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 64, 64, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


# --- the video --------------------------------------------------------------------------

def i420_frame(index):
    """One frame of the night scene with the moon crossing the sky, as I420 planes."""
    width, height = VIDEO_SIZE
    scene = SCENES["background-night"]
    sun_x = 0.55 + 0.3 * index / VIDEO_FRAMES
    rgb = [scene_colour(scene, x + 0.5, y + 0.5, width, height, sun_x) for y in range(height) for x in range(width)]
    luma = bytearray(width * height)
    for i, (r, g, b) in enumerate(rgb):
        luma[i] = int(round(16 + 0.257 * r + 0.504 * g + 0.098 * b))
    u_plane = bytearray((width // 2) * (height // 2))
    v_plane = bytearray((width // 2) * (height // 2))
    for cy in range(height // 2):
        for cx in range(width // 2):
            block = [rgb[(2 * cy + dy) * width + 2 * cx + dx] for dy in (0, 1) for dx in (0, 1)]
            r = sum(p[0] for p in block) / 4.0
            g = sum(p[1] for p in block) / 4.0
            b = sum(p[2] for p in block) / 4.0
            u_plane[cy * (width // 2) + cx] = int(round(128 - 0.148 * r - 0.291 * g + 0.439 * b))
            v_plane[cy * (width // 2) + cx] = int(round(128 + 0.439 * r - 0.368 * g - 0.071 * b))
    return bytes(luma) + bytes(u_plane) + bytes(v_plane)


def chunk(fourcc, data):
    padding = b"\x00" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + padding


def riff_list(kind, fourcc, data):
    return kind + struct.pack("<I", len(data) + 4) + fourcc + data


def avi(frames):
    """An AVI file holding one uncompressed I420 video stream."""
    width, height = VIDEO_SIZE
    frame_size = len(frames[0])
    avih = struct.pack("<IIIIIIIIII4I", 1000000 // VIDEO_FPS, frame_size * VIDEO_FPS, 0, 0x10, len(frames), 0, 1,
                       frame_size, width, height, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"I420", 0, 0, 0, 0, 1, VIDEO_FPS, 0, len(frames),
                       frame_size, 0xFFFFFFFF, 0, 0, 0, width, height)
    strf = struct.pack("<IiiHH4sIiiII", 40, width, height, 1, 12, b"I420", frame_size, 0, 0, 0, 0)
    header = riff_list(b"LIST", b"hdrl", chunk(b"avih", avih) + riff_list(b"LIST", b"strl",
                                                                            chunk(b"strh", strh) + chunk(b"strf", strf)))
    movi = b""
    index = b""
    for frame in frames:
        # Offsets count from the "movi" fourcc.
        index += struct.pack("<4sIII", b"00dc", 0x10, len(movi) + 4, len(frame))
        movi += chunk(b"00dc", frame)
    body = header + riff_list(b"LIST", b"movi", movi) + chunk(b"idx1", index)
    return b"RIFF" + struct.pack("<I", len(body) + 4) + b"AVI " + body


# --- all of it --------------------------------------------------------------------------

def media():
    """File name -> function making its bytes."""
    files = {}
    for name in SCENES:
        files[name + ".png"] = lambda name=name: background(name)
    for name in BANNERS:
        files[name + ".png"] = lambda name=name: banner(name)
    for name in SOCIAL_ICONS:
        files[name + ".png"] = lambda name=name: social_icon(name)
    for name in ENTRANCE_ICONS:
        files[name + ".png"] = lambda name=name: entrance_icon(name)
    files["title-icon.png"] = title_icon
    files["age-16.png"] = age_badge
    files["social-qr.png"] = qr_picture
    files["desktop-icon.ico"] = desktop_icon
    files["background-night.avi"] = lambda: avi([i420_frame(i) for i in range(VIDEO_FRAMES)])
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="directory to write into")
    parser.add_argument("names", nargs="*", help="only these files (default: all)")
    args = parser.parse_args()
    files = media()
    for name in args.names or sorted(files):
        if name not in files:
            raise SystemExit("make-news-media: unknown file %s" % name)
        save(os.path.join(args.out, name), files[name]())


if __name__ == "__main__":
    main()
