#!/usr/bin/env python3
"""Writes the demo game folder's front-end menu: its pictures, the control
description files, the level list, the comics and the key names.

Called by tools/make_demo_images.py (which also writes the text tables that
take this module's MENU_SYSTEM_LINES and MENU_DIALOG_LINES), or on its own:
    tools/make_demo_menu.py [game folder]   (default demo; no text tables)

Everything is placed on the 1024 x 768 virtual screen. The pages:
- main page: a column of five buttons in the middle (start game, saved
  games, player, settings, exit) under the title;
- level page: the carousel of level pictures (x 113..911, y 200..444),
  under it "Previous", "Start", "Next" and, below those, "Back";
- player page: the player list (370..624 x 180..455) in a framed box, the
  new / choose / delete buttons on its right, "Back" on its left; the
  dialogs (plate 256..768 x 279..489) with their text, the name field and
  their OK / cancel buttons;
- settings page: the three volume and mouse bars on the left, the six
  check boxes in the middle box, the six key buttons (each with its action
  named on its left) on the right, "Back" under the middle box; the saved
  games page shows the same plate with the slot list in the middle box and
  its save / load buttons on the right.

Pictures are uncompressed 32-bit DDS files (A8R8G8B8, one level) drawn from
simple shapes and a small built-in letter set.
"""
import math
import os
import struct
import sys

# --------------------------------------------------------------------------
# Pictures


def dds_header(width, height):
    """The header of an A8R8G8B8 DDS file of one level."""
    return struct.pack(
        "<4s7I44s8I5I",
        b"DDS ",
        124,  # header size
        0x1 | 0x2 | 0x4 | 0x8 | 0x1000,  # caps, height, width, pitch, pixel format
        height,
        width,
        width * 4,  # pitch
        0,  # depth
        1,  # mip levels
        bytes(44),  # reserved
        32,  # pixel format size
        0x1 | 0x40,  # alpha pixels, RGB
        0,  # no four-character code
        32,  # bits per pixel
        0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000,  # R, G, B, A masks
        0x1000,  # texture
        0, 0, 0, 0)


# 5 x 7 capital letters, digits and a few signs for titles drawn into the
# pictures ("#" = a lit cell).
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "J": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": [".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    ",": [".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."],
    "!": ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
    "?": [".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."],
    "-": [".....", ".....", ".....", ".###.", ".....", ".....", "....."],
    "'": ["..#..", "..#..", ".#...", ".....", ".....", ".....", "....."],
}


def text_width(text, scale):
    """Width in pixels of a title drawn with the built-in letters."""
    return max(0, len(text) * 6 * scale - scale)


class Canvas:
    """A picture being drawn: RGBA colours, kept in the file's B, G, R, A order."""

    def __init__(self, width, height, colour=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.data = bytearray(self.pixel(colour) * (width * height))

    @staticmethod
    def pixel(colour):
        r, g, b = colour[0], colour[1], colour[2]
        a = colour[3] if len(colour) > 3 else 255
        return bytes((b, g, r, a))

    def span(self, x0, x1, y, colour):
        """Fills the texels x0 <= x < x1 of row y (clipped to the picture)."""
        x0, x1 = max(0, int(x0)), min(self.width, int(x1))
        if x0 >= x1 or not 0 <= y < self.height:
            return
        start = (y * self.width + x0) * 4
        self.data[start:start + (x1 - x0) * 4] = self.pixel(colour) * (x1 - x0)

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, int(y0)), min(self.height, int(y1))):
            self.span(x0, x1, y, colour)

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        h = max(1, int(y1) - int(y0) - 1)
        for y in range(max(0, int(y0)), min(self.height, int(y1))):
            t = (y - int(y0)) / h
            self.span(x0, x1, y, mix(top, bottom, t))

    def frame(self, x0, y0, x1, y1, width, colour):
        self.rect(x0, y0, x1, y0 + width, colour)
        self.rect(x0, y1 - width, x1, y1, colour)
        self.rect(x0, y0, x0 + width, y1, colour)
        self.rect(x1 - width, y0, x1, y1, colour)

    def panel(self, x0, y0, x1, y1, top, bottom, rim, rim_width=3, cut=6):
        """A framed box with cut corners: a gradient inside a rim."""
        for y in range(max(0, int(y0)), min(self.height, int(y1))):
            d = min(y - y0, y1 - 1 - y)
            inset = max(0, cut - d)
            t = (y - y0) / max(1, y1 - y0 - 1)
            if d < rim_width:
                self.span(x0 + inset, x1 - inset, y, rim)
                continue
            self.span(x0 + inset, x0 + max(inset, 0) + rim_width, y, rim)
            self.span(x1 - inset - rim_width, x1 - inset, y, rim)
            self.span(x0 + inset + rim_width, x1 - inset - rim_width, y, mix(top, bottom, t))

    def disc(self, cx, cy, radius, colour):
        for y in range(int(cy - radius), int(cy + radius) + 1):
            dy = y + 0.5 - cy
            if abs(dy) > radius:
                continue
            dx = math.sqrt(radius * radius - dy * dy)
            self.span(round(cx - dx), round(cx + dx), y, colour)

    def polygon(self, points, colour):
        """A filled polygon (even-odd rule, texel centres)."""
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(self.height, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            for i in range(len(points)):
                (ax, ay), (bx, by) = points[i], points[(i + 1) % len(points)]
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for k in range(0, len(xs) - 1, 2):
                self.span(round(xs[k]), round(xs[k + 1]), y, colour)

    def text(self, x, y, text, scale, colour, shadow=None):
        """Capital letters of the built-in set, scale texels per cell."""
        if shadow:
            self.text(x + max(1, scale // 2), y + max(1, scale // 2), text, scale, shadow)
        for i, ch in enumerate(text.upper()):
            glyph = GLYPHS.get(ch, GLYPHS["?"])
            for row, bits in enumerate(glyph):
                for col, bit in enumerate(bits):
                    if bit == "#":
                        gx = x + (i * 6 + col) * scale
                        gy = y + row * scale
                        self.rect(gx, gy, gx + scale, gy + scale, colour)

    def centred_text(self, cx, y, text, scale, colour, shadow=None):
        self.text(cx - text_width(text, scale) // 2, y, text, scale, colour, shadow)

    def grey(self, x0, y0, x1, y1, darken):
        """Turns a part of the picture to grey, darkened by the factor given."""
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                i = (y * self.width + x) * 4
                b, g, r = self.data[i], self.data[i + 1], self.data[i + 2]
                v = int((0.3 * r + 0.59 * g + 0.11 * b) * darken)
                self.data[i:i + 3] = bytes((v, v, v))

    def dds(self):
        return dds_header(self.width, self.height) + bytes(self.data)


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    out = tuple(int(round(a[k] + (b[k] - a[k]) * t)) for k in range(3))
    alpha_a = a[3] if len(a) > 3 else 255
    alpha_b = b[3] if len(b) > 3 else 255
    return out + (int(round(alpha_a + (alpha_b - alpha_a) * t)),)


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


# The menu's colours: parchment plates and buttons under the dark red-brown
# captions the menu draws (A 255, R 101, G 24, B 0).
PARCHMENT_TOP = (246, 234, 204)
PARCHMENT_BOTTOM = (226, 206, 164)
RIM = (110, 66, 30)
INK = (101, 24, 0)
NIGHT_TOP = (18, 24, 52)
NIGHT_BOTTOM = (52, 70, 110)
CLEAR = (0, 0, 0, 0)


def night_backdrop(c, height=768):
    """Night sky over a row of hills: the backdrop of the full-screen plates."""
    c.vgradient(0, 0, 1024, height, NIGHT_TOP, NIGHT_BOTTOM)
    for x in range(1024):
        hill = int(600 + 50 * math.sin(x / 95.0) + 20 * math.sin(x / 33.0))
        c.rect(x, hill, x + 1, height, (28, 58 + (x * 7 % 13), 40))
    for k in range(40):
        sx, sy = (k * 271) % 1024, (k * 149) % 420
        c.rect(sx, sy, sx + 2, sy + 2, (230, 230, 200))


# --------------------------------------------------------------------------
# The shared sheet of the menu's controls: textures/Interface/menu_widgets.dds
# (512 x 512). Texel rectangles: left, top, right, bottom.

SHEET = "textures/Interface/menu_widgets.dds"
# Big buttons (main page): idle, hovered, disabled, checked, clicked.
BIG = [(0, 0, 256, 64), (256, 0, 512, 64), (0, 64, 256, 128), (256, 64, 512, 128), (0, 128, 256, 192)]
EDIT_FIELD = (256, 128, 512, 192)
# Small buttons (every other page and the dialogs).
SMALL = [(0, 192, 160, 240), (160, 192, 320, 240), (320, 192, 480, 240), (0, 240, 160, 288), (160, 240, 320, 288)]
# Key buttons: idle, hovered, disabled, checked (the idle look), clicked.
KEY = [(0, 288, 128, 320), (128, 288, 256, 320), (256, 288, 384, 320), (0, 288, 128, 320), (384, 288, 512, 320)]
ARROW_LEFT = [(0, 320, 32, 352), (32, 320, 64, 352), (64, 320, 96, 352)]      # idle, hovered, clicked
ARROW_RIGHT = [(96, 320, 128, 352), (128, 320, 160, 352), (160, 320, 192, 352)]
ROLL = [(198, 320, 218, 352), (230, 320, 250, 352), (262, 320, 282, 352)]  # 20 x 32 knobs
# The check marks are 24 x 32 texels: the check box draws its mark as high as
# the box and the sprite's width over height times as wide in screen units
# (x over 1024, y over 768), so a box 32 virtual pixels high shows them
# 32 x 32 pixels.
CHECK_EMPTY = (288, 320, 312, 352)
CHECK_TICKED = (312, 320, 336, 352)
CHECK_BACK = [(352, 320, 384, 352), (384, 320, 416, 352)]  # clear; a faint hover glow
TRACK = (0, 352, 256, 384)

BUTTON_LOOKS = {
    "idle": (PARCHMENT_TOP, PARCHMENT_BOTTOM, RIM),
    "hovered": ((255, 246, 214), (246, 214, 150), (200, 130, 30)),
    "disabled": ((190, 186, 178), (165, 160, 152), (120, 116, 110)),
    "checked": ((222, 238, 200), (190, 214, 160), (70, 110, 40)),
    "clicked": ((214, 190, 140), (236, 218, 176), (90, 50, 20)),
}
LOOK_ORDER = ["idle", "hovered", "disabled", "checked", "clicked"]


def arrow_shape(c, x0, y0, size, pointing_right, colour):
    mid = y0 + size / 2
    if pointing_right:
        pts = [(x0 + size * 0.3, y0 + size * 0.2), (x0 + size * 0.75, mid), (x0 + size * 0.3, y0 + size * 0.8)]
    else:
        pts = [(x0 + size * 0.7, y0 + size * 0.2), (x0 + size * 0.25, mid), (x0 + size * 0.7, y0 + size * 0.8)]
    c.polygon(pts, colour)


def widget_sheet():
    c = Canvas(512, 512, CLEAR)
    for rects, cut in ((BIG, 10), (SMALL, 8), (KEY[:3] + KEY[4:], 5)):
        looks = LOOK_ORDER if len(rects) == 5 else ["idle", "hovered", "disabled", "clicked"]
        for (l, t, r, b), look in zip(rects, looks):
            top, bottom, rim = BUTTON_LOOKS[look]
            c.panel(l, t, r, b, top, bottom, rim, 3, cut)
            if look == "hovered":
                c.frame(l + 6, t + 6, r - 6, b - 6, 1, (230, 170, 60))
    # The name field: a white field with a thin dark rim.
    l, t, r, b = EDIT_FIELD
    c.panel(l, t, r, b, (255, 255, 250), (240, 236, 226), RIM, 2, 4)
    # Bar arrows and roll: round knobs.
    for rects, right in ((ARROW_LEFT, False), (ARROW_RIGHT, True)):
        for (l, t, r, b), look in zip(rects, ["idle", "hovered", "clicked"]):
            top, bottom, rim = BUTTON_LOOKS[look]
            c.panel(l, t, r, b, top, bottom, rim, 2, 6)
            arrow_shape(c, l, t, 32, right, INK)
    for (l, t, r, b), look in zip(ROLL, ["idle", "hovered", "clicked"]):
        top, bottom, rim = BUTTON_LOOKS[look]
        c.panel(l, t, r, b, top, bottom, rim, 2, 4)
        c.rect(l + 7, t + 8, l + 13, b - 8, rim)
    # Check marks: an empty box and a ticked one.
    for (l, t, r, b), ticked in ((CHECK_EMPTY, False), (CHECK_TICKED, True)):
        c.panel(l + 2, t + 3, r - 2, b - 3, (255, 252, 240), (236, 226, 200), RIM, 2, 2)
        if ticked:
            tick = [(8, 16), (12, 12), (15, 17), (24, 7), (27, 11), (15, 25)]
            c.polygon([(l + x * 0.75, t + y) for x, y in tick], (40, 120, 30))
    l, t, r, b = CHECK_BACK[1]
    c.rect(l, t, r, b, (255, 240, 190, 70))
    # The bar's track: a groove with tick marks.
    l, t, r, b = TRACK
    c.panel(l, t + 11, r, b - 11, (150, 110, 70), (190, 150, 100), RIM, 2, 2)
    for k in range(1, 10):
        x = l + k * (r - l) // 10
        c.rect(x, t + 6, x + 1, t + 10, RIM)
    return c


# --------------------------------------------------------------------------
# Plates


def main_menu_back():
    # Textures are made a power of two in both sizes when they load (a
    # 1024 x 768 picture would be stretched): the page is the top 768 rows.
    c = Canvas(1024, 1024)
    night_backdrop(c)
    c.centred_text(512, 70, "DEMO", 14, (250, 220, 120), shadow=(20, 20, 30))
    c.centred_text(512, 180, "MAIN MENU", 3, (230, 220, 190))
    c.panel(320, 214, 704, 612, (34, 38, 64), (22, 26, 46), (170, 140, 80), 3, 14)
    return c


def start_game_back():
    c = Canvas(1024, 1024)
    night_backdrop(c)
    # The stage band behind the level pictures, and the bands of the level's
    # two caption lines (top and bottom).
    c.panel(60, 180, 964, 476, (52, 62, 100), (34, 40, 70), (170, 140, 80), 3, 10)
    c.panel(24, 26, 1000, 70, PARCHMENT_TOP, PARCHMENT_BOTTOM, RIM, 2, 6)
    c.panel(24, 651, 1000, 695, PARCHMENT_TOP, PARCHMENT_BOTTOM, RIM, 2, 6)
    c.panel(180, 484, 844, 640, (34, 38, 64), (22, 26, 46), (170, 140, 80), 3, 10)
    # Below the screen area: the plate behind a level's result texts
    # (227, 814, 338, 892).
    c.panel(227, 814, 338, 892, PARCHMENT_TOP, PARCHMENT_BOTTOM, RIM, 3, 8)
    return c


def settings_back():
    # Shared by the settings page and the saved games page: no title, a big
    # panel and the middle box (check boxes there, the slot list here).
    # Textures are made a power of two in both sizes when they load (a
    # 1024 x 768 picture would be stretched): the page is the top 768 rows.
    c = Canvas(1024, 1024)
    night_backdrop(c)
    c.panel(40, 60, 984, 700, PARCHMENT_TOP, PARCHMENT_BOTTOM, RIM, 4, 16)
    c.panel(360, 170, 634, 466, (252, 246, 228), (240, 228, 200), RIM, 2, 6)
    return c


def profiles_back():
    # Textures are made a power of two in both sizes when they load (a
    # 1024 x 768 picture would be stretched): the page is the top 768 rows.
    c = Canvas(1024, 1024)
    night_backdrop(c)
    c.panel(120, 60, 904, 560, PARCHMENT_TOP, PARCHMENT_BOTTOM, RIM, 4, 16)
    c.centred_text(512, 96, "PLAYERS", 6, INK)
    # The player list's box, with a line under each row (row height 0.07 of
    # the list's 275 pixels).
    c.panel(360, 170, 634, 466, (252, 246, 228), (240, 228, 200), RIM, 2, 6)
    row = 275 * 0.07
    for k in range(1, 14):
        y = int(180 + row * k)
        c.rect(366, y, 628, y + 1, (220, 200, 160))
    return c


def dialog_plate(tint):
    """player.dds / defeat.dds: the dialog plate, 512 x 512; the menu cuts
    (0, 70, 512, 280) or (0, 65, 512, 275), the in-game pages (0, 65, 512, 275),
    and the in-game OK / cancel sprites below it stay where they were."""
    c = Canvas(512, 512, CLEAR)
    top = mix(PARCHMENT_TOP, tint, 0.25)
    bottom = mix(PARCHMENT_BOTTOM, tint, 0.25)
    c.panel(0, 65, 512, 280, top, bottom, RIM, 6, 14)
    c.frame(14, 79, 498, 266, 1, (180, 140, 90))
    for (l, t, r, b), colour in (((27, 423, 133, 450), (150, 110, 60)), ((27, 453, 133, 480), (200, 150, 80)),
                                 ((27, 483, 133, 510), (110, 80, 40))):
        c.rect(l, t, r, b, colour + (255,))
        c.frame(l, t, r, b, 1, (255, 255, 255))
    return c


def gold_cup():
    c = Canvas(128, 128, CLEAR)
    gold, dark = (240, 190, 40), (170, 120, 20)
    # Handles, bowl, stem and foot.
    for cx in (30, 98):
        c.disc(cx, 42, 16, dark)
        c.disc(cx, 42, 10, CLEAR)
    c.polygon([(26, 18), (102, 18), (96, 52), (80, 72), (48, 72), (32, 52)], gold)
    c.rect(34, 22, 42, 58, (255, 236, 150))
    c.rect(58, 72, 70, 96, dark)
    c.panel(36, 96, 92, 112, gold, dark, dark, 2, 3)
    return c


def level_picture(locked):
    """The demo level from above: stone and terracotta floor, crates, the
    guard and the hero; the locked one greyed with a padlock."""
    c = Canvas(256, 256)
    for ty in range(0, 256, 32):
        for tx in range(0, 256, 32):
            stone = (tx // 32 + ty // 32) % 2 == 0 if ty < 128 else False
            base = (205, 200, 185) if ty < 128 else (190, 110, 70)
            shade = 0.9 + 0.1 * ((tx * 7 + ty * 3) % 5) / 4
            if stone:
                shade *= 1.05
            colour = tuple(min(255, int(v * shade)) for v in base)
            c.rect(tx, ty, tx + 32, ty + 32, (70, 66, 60))
            c.rect(tx + 2, ty + 2, tx + 32, ty + 32, colour)
    for x, y in ((40, 150), (72, 150), (40, 182), (190, 40)):
        c.rect(x, y, x + 30, y + 30, (70, 42, 20))
        c.rect(x + 4, y + 4, x + 26, y + 26, (185, 130, 70))
        c.polygon([(x + 4, y + 4), (x + 8, y + 4), (x + 26, y + 22), (x + 26, y + 26), (x + 22, y + 26),
                   (x + 4, y + 8)], (70, 42, 20))
    c.disc(170, 170, 13, (95, 115, 60))     # the guard
    c.disc(170, 170, 6, (60, 75, 40))
    c.disc(100, 70, 12, (140, 40, 170))      # the hero
    c.disc(100, 70, 5, (90, 20, 110))
    c.polygon([(114, 78), (150, 150), (146, 152), (110, 82)], (250, 240, 120))  # the hero's way
    c.frame(0, 0, 256, 256, 6, (170, 140, 80))
    if locked:
        c.grey(0, 0, 256, 256, 0.55)
        c.rect(98, 120, 158, 176, (200, 200, 200))
        c.rect(104, 126, 152, 170, (120, 120, 120))
        c.frame(108, 88, 148, 124, 8, (200, 200, 200))
        c.rect(124, 138, 132, 158, (40, 40, 40))
    return c


# --------------------------------------------------------------------------
# Comics pictures (textures/comics/)


def night_yard(w, h):
    # A power-of-two texture (loading would stretch any other size); the
    # picture is its top-left w x h.
    c = Canvas(512, 512)
    c.vgradient(0, 0, w, h * 2 // 3, NIGHT_TOP, (60, 76, 120))
    c.rect(0, h * 2 // 3, w, h, (70, 66, 60))
    for x in range(0, w, 40):
        c.rect(x, h * 2 // 3 - 50, x + 6, h * 2 // 3, (40, 34, 30))   # fence posts
    c.rect(0, h * 2 // 3 - 40, w, h * 2 // 3 - 34, (40, 34, 30))
    for k in range(30):
        sx, sy = (k * 131) % w, (k * 71) % (h // 2)
        c.rect(sx, sy, sx + 2, sy + 2, (230, 230, 200))
    return c


def person(c, x, y, size, cloth, skin=(230, 190, 150)):
    c.disc(x, y - size * 1.6, size * 0.45, skin)
    c.rect(x - size * 0.45, y - size * 1.15, x + size * 0.45, y, cloth)
    c.rect(x - size * 0.4, y, x - size * 0.1, y + size * 0.9, (50, 44, 40))
    c.rect(x + size * 0.1, y, x + size * 0.4, y + size * 0.9, (50, 44, 40))


def crate(c, x, y, s):
    c.rect(x, y, x + s, y + s, (70, 42, 20))
    c.rect(x + 4, y + 4, x + s - 4, y + s - 4, (185, 130, 70))
    c.polygon([(x + 4, y + 4), (x + 10, y + 4), (x + s - 4, y + s - 10), (x + s - 4, y + s - 4),
               (x + s - 10, y + s - 4), (x + 4, y + 10)], (70, 42, 20))


def comics_pictures():
    w, h = 480, 320
    night = night_yard(w, h)
    night.disc(380, 70, 34, (240, 236, 200))
    night.disc(366, 62, 30, NIGHT_TOP)  # a crescent moon
    crate(night, 60, 150, 60)
    crate(night, 126, 166, 44)
    night.frame(0, 0, w, h, 4, (20, 20, 20))

    guard = night_yard(w, h)
    crate(guard, 40, 150, 64)
    crate(guard, 110, 166, 48)
    crate(guard, 360, 140, 70)
    person(guard, 260, 200, 40, (95, 115, 60))
    guard.disc(292, 152, 10, (250, 240, 150))  # the guard's lamp
    guard.frame(0, 0, w, h, 4, (20, 20, 20))

    wide = Canvas(1024, 256)
    wide.vgradient(0, 0, 1024, 170, NIGHT_TOP, (60, 76, 120))
    wide.rect(0, 170, 1024, 256, (70, 66, 60))
    for x in range(0, 1024, 48):
        wide.rect(x, 120, x + 6, 170, (40, 34, 30))
    wide.rect(0, 130, 1024, 136, (40, 34, 30))
    crate(wide, 420, 120, 60)
    person(wide, 200, 180, 34, (140, 40, 170))
    person(wide, 760, 180, 34, (95, 115, 60))
    wide.polygon([(250, 190), (700, 190), (700, 176), (740, 196), (700, 216), (700, 202), (250, 202)],
                 (250, 240, 120))
    wide.frame(0, 0, 1024, 256, 4, (20, 20, 20))

    stopped = night_yard(w, h)
    person(stopped, 170, 200, 40, (140, 40, 170))
    stopped.rect(260, 220, 380, 250, (95, 115, 60))     # the guard, lying
    stopped.disc(392, 232, 16, (230, 190, 150))
    stopped.frame(0, 0, w, h, 4, (20, 20, 20))

    dawn = Canvas(512, 512)
    dawn.vgradient(0, 0, w, h * 2 // 3, (250, 170, 90), (255, 226, 160))
    dawn.disc(w // 2, h * 2 // 3, 60, (255, 240, 170))
    dawn.rect(0, h * 2 // 3, w, h, (90, 110, 70))
    dawn.centred_text(w // 2, 60, "THE END", 6, (120, 40, 10))
    dawn.frame(0, 0, w, h, 4, (20, 20, 20))
    return {
        "textures/comics/demo_night.dds": night,
        "textures/comics/demo_guard.dds": guard,
        "textures/comics/demo_sneak.dds": wide,
        "textures/comics/demo_stopped.dds": stopped,
        "textures/comics/demo_dawn.dds": dawn,
    }


# --------------------------------------------------------------------------
# Texts. System texts (txt/system.txt): the menu's fixed entries and the
# captions named by the controls' "text_index".

CAPTIONS = {
    # role: (entry, text)
    "start_game": (400, "Start game"),
    "profile": (401, "Player"),
    "settings": (402, "Settings"),
    "exit": (403, "Exit"),
    "settings_back": (404, "Back"),
    "profiles_back": (405, "Back"),
    "profiles_delete": (406, "Delete"),
    "profiles_create": (407, "New player"),
    "profiles_select": (408, "Choose"),
    "profiles_delete_ok": (409, "Delete"),
    "profiles_delete_cancel": (410, "Cancel"),
    "profiles_create_ok": (411, "Create"),
    "profiles_create_cancel": (412, "Cancel"),
    "profiles_select_ok": (413, "Play"),
    "profiles_select_cancel": (414, "Cancel"),
    "start_game_back": (415, "Back"),
    "start_game_start": (416, "Start"),
    "start_game_next": (417, "Next"),
    "start_game_previous": (418, "Previous"),
    "player_exist_ok": (419, "OK"),
    "save_load": (420, "Saved games"),
    "saves_save": (421, "Save"),
    "saves_load": (422, "Load"),
    "saves_back": (423, "Back"),
    "sound_effects": (430, "Sound effects volume"),
    "sound_music": (431, "Music volume"),
    "mouse_speed": (432, "Mouse speed"),
    "cameraAutoTracking": (440, "Camera follows the hero"),
    "Plaincamera": (441, "Tilt the camera"),
    "sound_mute": (442, "Mute all sound"),
    "Mirror": (443, "Mirror reflections"),
    "Inking": (444, "Ink outlines"),
    "fur": (445, "Fur"),
    "forward": (450, "Walk forward"),
    "backward": (451, "Walk backward"),
    "left": (452, "Step left"),
    "right": (453, "Step right"),
    "jump": (454, "Jump"),
    "use": (455, "Use"),
}
TEXT_CLICK_KEY = 324
TEXT_CREATE_PROFILE = 460
TEXT_PLAYER_EXIST = 461

MENU_SYSTEM_LINES = [
    "16 Changes take effect after a restart",
    "23 Delete the player",
    "26 Play as",
    "35 Player",
] + ["%d Saved game" % (202 + n) for n in range(1, 15)] + [
    "218 Empty",
    "%d Press a key" % TEXT_CLICK_KEY,
] + ["%d %s" % (entry, text) for entry, text in sorted(CAPTIONS.values())] + [
    "%d Type the new player's name:" % TEXT_CREATE_PROFILE,
    "%d A player of that name already exists." % TEXT_PLAYER_EXIST,
]

# Dialog texts (txt/dialogs.txt): the comics' prompt, the level's caption
# lines and the comics captions.
LEVEL_UP_TEXT = 3000
LEVEL_DOWN_TEXT = 3001
MENU_DIALOG_LINES = [
    "2920 Click to go on",
    "%d The yard at night" % LEVEL_UP_TEXT,
    "%d Find the guard and stop it before dawn." % LEVEL_DOWN_TEXT,
    "3010 Night falls on the old yard.",
    "3011 A guard walks its rounds among the crates.",
    "3012 Slip up behind the guard and stop it.",
    "3020 The guard is stopped and the yard is quiet.",
    "3021 Dawn breaks. Thank you for playing the demo!",
]


def key_names():
    """Entry N of txt/key_tokens.txt: the name of key code N (DirectInput
    scan codes; 238/239 the mouse wheel, 240-242 the mouse buttons)."""
    names = {1: "Esc", 12: "-", 13: "=", 14: "Backspace", 15: "Tab", 26: "[", 27: "]", 28: "Enter",
             29: "Left Ctrl", 39: ";", 40: "'", 41: "`", 42: "Left Shift", 43: "\\", 51: ",", 52: ".", 53: "/",
             54: "Right Shift", 55: "Num *", 56: "Left Alt", 57: "Space", 58: "Caps Lock", 69: "Num Lock",
             70: "Scroll Lock", 74: "Num -", 78: "Num +", 83: "Num .", 86: "< >", 87: "F11", 88: "F12",
             100: "F13", 101: "F14", 102: "F15", 112: "Kana", 115: "Abnt C1", 121: "Convert", 123: "No Convert",
             125: "Yen", 126: "Abnt C2", 141: "Num =", 144: "Previous Track", 145: "@", 146: ":", 147: "_",
             148: "Kanji", 149: "Stop", 150: "AX", 151: "Unlabeled", 153: "Next Track", 156: "Num Enter",
             157: "Right Ctrl", 160: "Mute", 161: "Calculator", 162: "Play/Pause", 164: "Media Stop",
             174: "Volume Down", 176: "Volume Up", 178: "Web Home", 179: "Num ,", 181: "Num /",
             183: "Print Screen", 184: "Right Alt", 197: "Pause", 199: "Home", 200: "Up", 201: "Page Up",
             203: "Left", 205: "Right", 207: "End", 208: "Down", 209: "Page Down", 210: "Insert", 211: "Delete",
             219: "Left Windows", 220: "Right Windows", 221: "Menu", 222: "Power", 223: "Sleep", 227: "Wake",
             229: "Web Search", 230: "Web Favorites", 231: "Web Refresh", 232: "Web Stop", 233: "Web Forward",
             234: "Web Back", 235: "My Computer", 236: "Mail", 237: "Media Select", 238: "Wheel Up",
             239: "Wheel Down", 240: "Left Mouse", 241: "Right Mouse", 242: "Middle Mouse"}
    for k, ch in enumerate("1234567890"):
        names[2 + k] = ch
    for start, row in ((16, "QWERTYUIOP"), (30, "ASDFGHJKL"), (44, "ZXCVBNM")):
        for k, ch in enumerate(row):
            names[start + k] = ch
    for k in range(10):
        names[59 + k] = "F%d" % (k + 1)
    for code, digit in ((71, 7), (72, 8), (73, 9), (75, 4), (76, 5), (77, 6), (79, 1), (80, 2), (81, 3),
                        (82, 0)):
        names[code] = "Num %d" % digit
    return ["%d %s" % (code, names.get(code, "Key %d" % code)) for code in range(1, 256)]


def text_table(lines):
    """A numbered text table: UTF-16LE with its byte-order mark, CR LF lines."""
    text = "\r\n".join(lines) + "\r\n"
    return b"\xff\xfe" + text.encode("utf-16-le")


# --------------------------------------------------------------------------
# Control description files (scripts/interface/)

SOUND_HOVER = "sounds/menu/Bott1.wav"
SOUND_CLICK = "sounds/menu/click1.wav"

# Buttons: role -> (look, x1, y1, x2, y2 on the virtual screen).
BUTTONS = {
    # Main page: a column in the middle.
    "start_game": ("big", 352, 234, 672, 294),
    "save_load": ("big", 352, 308, 672, 368),
    "profile": ("big", 352, 382, 672, 442),
    "settings": ("big", 352, 456, 672, 516),
    "exit": ("big", 352, 530, 672, 590),
    # Level page: under the carousel.
    "start_game_previous": ("small", 212, 502, 392, 550),
    "start_game_start": ("small", 412, 498, 612, 554),
    "start_game_next": ("small", 632, 502, 812, 550),
    "start_game_back": ("small", 422, 574, 602, 622),
    # Player page: beside the list (370..624 x 180..455).
    "profiles_back": ("small", 170, 407, 340, 455),
    "profiles_create": ("small", 664, 180, 854, 228),
    "profiles_select": ("small", 664, 244, 854, 292),
    "profiles_delete": ("small", 664, 308, 854, 356),
    # Dialogs: inside the plate (256..768 x 279..489).
    "profiles_create_ok": ("small", 300, 420, 480, 466),
    "profiles_create_cancel": ("small", 544, 420, 724, 466),
    "profiles_select_ok": ("small", 300, 420, 480, 466),
    "profiles_select_cancel": ("small", 544, 420, 724, 466),
    "profiles_delete_ok": ("small", 300, 420, 480, 466),
    "profiles_delete_cancel": ("small", 544, 420, 724, 466),
    "player_exist_ok": ("small", 422, 420, 602, 466),
    # Settings page (the saved games page shares its plate).
    "settings_back": ("small", 422, 610, 602, 658),
    # Saved games page: the slot list in the middle box, its buttons on the right.
    "saves_save": ("small", 664, 180, 854, 228),
    "saves_load": ("small", 664, 244, 854, 292),
    "saves_back": ("small", 422, 610, 602, 658),
}
# Key buttons on the settings page's right: the action's name on the left of
# its button (a text of the button's file), the key's name on the button.
KEY_ACTIONS = ["forward", "backward", "left", "right", "jump", "use"]
KEY_COLUMN = (690, 830, 960)  # label left, button left, button right
KEY_TOP, KEY_STEP, KEY_HEIGHT = 186, 44, 32
# Bars on the settings page's left (the menu puts each label above its bar).
BARS = {"sound_effects": 232, "sound_music": 322, "mouse_speed": 412}
BAR_X, BAR_HEIGHT = (80, 320), 28
# Check boxes in the settings page's middle box.
CHECKS = ["cameraAutoTracking", "Plaincamera", "sound_mute", "Mirror", "Inking", "fur"]
CHECK_X, CHECK_TOP, CHECK_STEP, CHECK_HEIGHT = (374, 630), 186, 46, 32
# The name field in the create dialog and the dialog texts' lines.
NAME_FIELD = (352, 336, 672, 368)
DIALOG_TEXT_Y = {"text_create_profile": 298, "text_delete_profile": 330, "text_select_profile": 330,
                 "text_player_exist": 330}
CLICK_KEY_TEXT = (690, 462, 960, 486)


def coords(rect):
    return " ".join(fmt(v) for v in rect)


def fmt(v):
    return ("%.8f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def five(idle_hover_clicked):
    """The five looks of a button drawn in three: idle, hovered, disabled
    (idle), checked (idle), clicked."""
    idle, hovered, clicked = idle_hover_clicked
    return [idle, hovered, idle, idle, clicked]


def button_xml(look_rects, rect, text_index=None, click_sound=SOUND_CLICK, children=""):
    rects = dict(zip(["unactive", "active", "disabled", "check", "clicked"], look_rects))
    attrs = ['texture_name="%s"' % SHEET]
    for state in ["active", "unactive", "disabled", "check", "clicked"]:
        attrs.append('%s_sprite_texture_coord="%s"' % (state, coords(rects[state])))
    attrs.append('position="%s"' % coords(rect))
    if text_index is not None:
        attrs.append('text_index="%d"' % text_index)
    attrs.append('sound_activate="%s" sound_click="%s"' % (SOUND_HOVER, click_sound))
    body = "\n  ".join(attrs)
    if children:
        return "<Button %s>\n  <ChildElements %s/>\n</Button>\n" % (body, children)
    return "<Button %s/>\n" % body


def static_text_xml(line, rect, font_size=None, centred=False):
    """A static text of txt/system.txt in the absolute metrics mode: position
    in virtual-screen pixels, lines as wide as the rectangle (a centred text
    is centred between x1 and x1 + x2, so centred texts here span the screen
    from x 0 to 1024)."""
    x1, y1, x2, y2 = rect
    attrs = ['text_file="txt/system.txt"', 'text_line_num="%d"' % line, 'position="%s"' % coords(rect),
             'row_width="%s"' % fmt(x2 - x1 if not centred else x2), 'row_height="%d"' % (y2 - y1),
             'color="255 %d %d %d"' % INK, 'metrics_mode="absolute"']
    if centred:
        attrs.append('centered="1"')
    if font_size:
        attrs.append('font="font.ttf %d 0 0"' % font_size)
    return "<StaticText %s/>\n" % "\n  ".join(attrs)


def control_files():
    """Description files: name -> text."""
    files = {}
    looks = {"big": BIG, "small": SMALL}
    for role, (look, *rect) in BUTTONS.items():
        files["scripts/interface/button_%s.xml" % role] = button_xml(looks[look], rect, CAPTIONS[role][0])
    label_l, button_l, button_r = KEY_COLUMN
    for k, action in enumerate(KEY_ACTIONS):
        top = KEY_TOP + k * KEY_STEP
        label = "MenuKeyLabel_" + action
        label_file = "scripts/interface/menu_key_label_%s.xml" % action
        files[label_file] = static_text_xml(CAPTIONS[action][0], (label_l, top + 7, button_l - 8, top + 27))
        # The action's name is the button's own label child; the button
        # names no caption text, so the menu adds none beside it.
        files["scripts/interface/button_%s.xml" % action] = button_xml(
            KEY, (button_l, top, button_r, top + KEY_HEIGHT), None,
            children='%s="StaticText %s"' % (label, label_file))
    # Bars: arrows and roll are buttons of their own files, placed inside the
    # bar (pixels of the virtual screen over the bar's own size).
    bar_w = BAR_X[1] - BAR_X[0]
    arrow = BAR_HEIGHT * 1024.0 / bar_w
    roll = 20 * 1024.0 / bar_w
    step = "sounds/menu/line1.wav"
    files["scripts/interface/menu_bar_previous.xml"] = button_xml(five(ARROW_LEFT), (0, 0, arrow, 768),
                                                                  click_sound=step)
    files["scripts/interface/menu_bar_next.xml"] = button_xml(five(ARROW_RIGHT), (1024 - arrow, 0, 1024, 768),
                                                              click_sound=step)
    files["scripts/interface/menu_bar_roll.xml"] = button_xml(five(ROLL), (arrow, 0, arrow + roll, 768),
                                                              click_sound="sounds/menu/line2.wav")
    for role, top in BARS.items():
        rect = (BAR_X[0] / 1024.0, top / 768.0, BAR_X[1] / 1024.0, (top + BAR_HEIGHT) / 768.0)
        files["scripts/interface/bar_%s.xml" % role] = (
            '<Bar texture_backGround="%s %s"\n  buttonPrevious="scripts/interface/menu_bar_previous.xml"\n'
            '  buttonNext="scripts/interface/menu_bar_next.xml"\n  position="%s"\n'
            '  roll_button="scripts/interface/menu_bar_roll.xml"\n  text_index="%d"/>\n'
            % (coords(TRACK), SHEET, coords(rect), CAPTIONS[role][0]))
    for k, role in enumerate(CHECKS):
        top = CHECK_TOP + k * CHECK_STEP
        files["scripts/interface/check_%s.xml" % role] = (
            '<Check texture_name="%s"\n  unactive_sprite_texture_coord="%s" active_sprite_texture_coord="%s"\n'
            '  disabled_sprite_texture_coord="%s" check_sprite_texture_coord="%s"\n'
            '  clicked_sprite_texture_coord="%s"\n  position="%s"\n  sound_click="sounds/menu/galka_on.wav"\n'
            '  texture_check="%s" uncheck_sprite_coord="%s" check_sprite_coord="%s"\n'
            '  text="%d txt/system.txt"/>\n'
            % (SHEET, coords(CHECK_BACK[0]), coords(CHECK_BACK[1]), coords(CHECK_BACK[0]), coords(CHECK_BACK[0]),
               coords(CHECK_BACK[1]), coords((CHECK_X[0], top, CHECK_X[1], top + CHECK_HEIGHT)), SHEET,
               coords(CHECK_EMPTY), coords(CHECK_TICKED), CAPTIONS[role][0]))
    # The name field (its background element is the edit's name + "_background").
    x1, y1, x2, y2 = NAME_FIELD
    files["scripts/interface/textEdit_name.xml"] = (
        '<TextEdit texture_name="%s" texture_coord="%s"\n  position="%s"\n  parse_file="35 txt/system.txt"/>\n'
        % (SHEET, coords(EDIT_FIELD), coords((x1 / 1024.0, y1 / 768.0, x2 / 1024.0, y2 / 768.0))))
    lines = {"text_create_profile": TEXT_CREATE_PROFILE, "text_delete_profile": 23, "text_select_profile": 26,
             "text_player_exist": TEXT_PLAYER_EXIST}
    for name, line in lines.items():
        y = DIALOG_TEXT_Y[name]
        files["scripts/interface/%s.xml" % name] = static_text_xml(line, (0, y, 1024, y + 26), 20, centred=True)
    files["scripts/interface/text_click_key.xml"] = static_text_xml(TEXT_CLICK_KEY, CLICK_KEY_TEXT, 18)
    return files


# --------------------------------------------------------------------------
# The level list and the comics files


def levels_xml():
    return ('<!-- The levels of the level page, in order. -->\n<levels>\n'
            '  <level level="levels/demo.txt" upText="%d" downText="%d" icon="demo.dds"'
            ' iconUnactive="demo_locked.dds"/>\n</levels>\n' % (LEVEL_UP_TEXT, LEVEL_DOWN_TEXT))


def argb(a, r, g, b):
    """An ARGB colour as the signed decimal the comics reader takes (atoi)."""
    v = (a << 24) | (r << 16) | (g << 8) | b
    return v - (1 << 32) if v >= 1 << 31 else v


CAPTION_COLOUR = argb(255, 240, 226, 190)


def comics_page(texture, size, screen, fade, queue, text, text_pos):
    return ('  <page texture="%s" texture_coord="0 0 %d %d" screen_coord="%s"\n'
            '        start_fade="%s" end_fade="%s" render_queue="%d">\n'
            '    <text text="%d" color="%d" pos="%s"/>\n  </page>\n'
            % (texture, size[0], size[1], coords(screen), fmt(fade[0]), fmt(fade[1]), queue, text,
               CAPTION_COLOUR, coords(text_pos)))


def comics_files():
    # Captions sit under their pictures, one line each.
    intro = ('<!-- The opening comics: three pictures fading in over six seconds. -->\n<comics>\n'
             + comics_page("textures/comics/demo_night.dds", (480, 320), (40, 40, 500, 347), (0, 2), 1, 3010,
                           (48, 356, 500, 380))
             + comics_page("textures/comics/demo_guard.dds", (480, 320), (524, 40, 984, 347), (2, 4), 2, 3011,
                           (532, 356, 984, 380))
             + comics_page("textures/comics/demo_sneak.dds", (1024, 256), (40, 392, 984, 638), (4, 6), 3, 3012,
                           (48, 647, 984, 671))
             + '</comics>\n')
    end = ('<!-- The closing comics: two pictures. -->\n<comics>\n'
           + comics_page("textures/comics/demo_stopped.dds", (480, 320), (40, 120, 500, 427), (0, 2), 1, 3020,
                         (48, 436, 500, 460))
           + comics_page("textures/comics/demo_dawn.dds", (480, 320), (524, 120, 984, 427), (2, 4), 2, 3021,
                         (532, 436, 984, 460))
           + '</comics>\n')
    return {"scripts/comics/comics_1.xml": intro, "scripts/comics/comics_end_1.xml": end}


# --------------------------------------------------------------------------


def write_menu(folder):
    """Writes every menu file into the game folder but the two text tables
    (make_demo_images.py writes system.txt and dialogs.txt with the menu's
    lines)."""
    write(folder, SHEET, widget_sheet().dds())
    write(folder, "textures/Interface/main_menu_back.dds", main_menu_back().dds())
    write(folder, "textures/Interface/start_game_back.dds", start_game_back().dds())
    write(folder, "textures/Interface/settings_back.dds", settings_back().dds())
    write(folder, "textures/Interface/profiles_back.dds", profiles_back().dds())
    write(folder, "textures/Interface/player.dds", dialog_plate((255, 255, 255)).dds())
    write(folder, "textures/Interface/defeat.dds", dialog_plate((230, 150, 130)).dds())
    write(folder, "textures/Interface/gold_cup.dds", gold_cup().dds())
    write(folder, "textures/Interface/level_thumbnails/demo.dds", level_picture(False).dds())
    write(folder, "textures/Interface/level_thumbnails/demo_locked.dds", level_picture(True).dds())
    for name, picture in comics_pictures().items():
        write(folder, name, picture.dds())
    for name, text in list(control_files().items()) + list(comics_files().items()):
        write(folder, name, text.encode("utf-8"))
    write(folder, "scripts/levels.xml", levels_xml().encode("utf-8"))
    write(folder, "txt/key_tokens.txt", text_table(key_names()))


if __name__ == "__main__":
    write_menu(sys.argv[1] if len(sys.argv) > 1 else "demo")
