#!/usr/bin/env python3
"""Writes the demo game folder's sprite menu pictures and its texts.

Called by tools/make_demo_images.py (which writes system.txt with
SPRITE_MENU_SYSTEM_LINES). Three 1024 x 1024 textures, each drawn to the
texel rectangles of the sprites the menu reads from it:
- textures/Interface/sprite_menu.dds: the eight entry labels (sprites 50-57
  at (0, 4 + 36 n), 254 x 26) and their highlighted looks (60-67 at x 273),
  the plain and the hover bar (206 at (2, 456), 207 at (2, 496), 800 x 33)
  and two thin bars (208, 209 at (0, 536) and (0, 570), 800 x 26);
- textures/Interface/sprite_menu_back.dds: the menu picture (sprite 400, the
  top 1024 x 768);
- textures/Interface/save_load.dds: the save and load page's plate (sprite
  200, the top 1024 x 768) with the preview frame and its OK (406) and Back
  (407) buttons, the page titles (201 "Save game", 202 "Load game",
  1024 x 48) and a slot row's looks (203 normal, 204 under the mouse, 205
  selected; 192 x 31).
The slot captions (lines 203 to 216 and 218) are written with the front-end
menu's lines (tools/make_demo_menu.py).
"""

import sys

from make_demo_menu import Canvas, mix, night_backdrop, text_width, write

SPRITE_MENU_SYSTEM_LINES = []

LABELS = ["New game", "Load game", "Save game", "Options", "Multiplayer", "Continue", "Credits", "Exit"]
LABEL_W, LABEL_H = 254, 26
LABEL_COLOUR = (236, 222, 186)
LABEL_HIGH = (255, 214, 72)
SHADOW = (20, 14, 10)
BAR_W, BAR_H = 800, 33


def label(c, x, y, text, colour):
    """An entry label in its 254 x 26 cell: letters of scale 3, left-aligned."""
    scale = 3
    width = text_width(text, scale)
    assert width <= LABEL_W - 8, text
    c.text(x + 4, y + (LABEL_H - 7 * scale) // 2, text, scale, colour, shadow=SHADOW)


def bar(c, x, y, w, h, top, bottom, rim):
    """A bar fading out to the right, with a bright upper rim."""
    for row in range(h):
        t = row / max(1, h - 1)
        base = mix(top, bottom, t)
        for col0 in range(0, w, 16):
            fade = 1.0 - max(0.0, (col0 - 360) / (w - 360))
            a = int(base[3] * fade) if col0 > 360 else base[3]
            c.span(x + col0, x + min(w, col0 + 16), y + row, base[:3] + (a,))
    c.rect(x, y, x + 420, y + 2, rim)


def menu_sheet():
    c = Canvas(1024, 1024)
    for n, text in enumerate(LABELS):
        label(c, 0, 4 + 36 * n, text, LABEL_COLOUR)
        label(c, 273, 4 + 36 * n, text, LABEL_HIGH)
    bar(c, 2, 456, BAR_W, BAR_H, (30, 34, 60, 200), (14, 16, 32, 200), (150, 130, 90, 255))
    bar(c, 2, 496, BAR_W, BAR_H, (170, 60, 30, 230), (110, 30, 16, 230), (255, 200, 110, 255))
    bar(c, 0, 536, BAR_W, 26, (60, 60, 70, 160), (30, 30, 40, 160), (120, 120, 130, 255))
    bar(c, 0, 570, BAR_W, 26, (120, 100, 60, 180), (70, 56, 30, 180), (200, 180, 120, 255))
    return c


def menu_picture():
    c = Canvas(1024, 1024)
    night_backdrop(c)
    # A tower on the hill at the left, a moon, and the title.
    c.disc(860, 110, 46, (240, 236, 200))
    c.disc(842, 98, 40, (52, 66, 104))
    c.rect(120, 330, 210, 640, (36, 32, 40))
    c.polygon([(104, 334), (226, 334), (165, 250)], (70, 30, 30))
    for k in range(4):
        c.rect(150, 380 + 60 * k, 180, 404 + 60 * k, (250, 210, 110))
    c.text(60, 60, "KRAVO", 12, (250, 220, 120), shadow=(20, 20, 30))
    c.text(66, 160, "DEMO", 6, (230, 220, 190), shadow=(20, 20, 30))
    return c


PARCH_TOP = (246, 234, 204)
PARCH_BOTTOM = (226, 206, 164)
RIM = (110, 66, 30)
INK = (101, 24, 0)


def button(c, x, y, w, h, text, face_top, face_bottom, ink):
    c.panel(x, y, x + w, y + h, face_top, face_bottom, RIM, 3, 8)
    c.centred_text(x + w // 2, y + (h - 21) // 2, text, 3, ink)


def save_load_sheet():
    c = Canvas(1024, 1024)
    # The plate: the menu's night under a parchment page.
    night_backdrop(c)
    c.panel(0, 80, 1024, 708, PARCH_TOP, PARCH_BOTTOM, RIM, 4, 18)
    # The preview frame (10, 172)-(380, 450) and the time line under it.
    c.frame(4, 166, 386, 456, 6, RIM)
    c.rect(10, 172, 380, 450, (60, 54, 48))
    c.centred_text(195, 300, "NO PICTURE", 2, (150, 140, 120))
    c.rect(14, 474, 380, 504, (60, 40, 28))
    # The slot column's well.
    c.rect(412, 90, 622, 550, (200, 178, 136))
    button(c, 454, 624, 180, 63, "OK", (250, 226, 160), (214, 170, 90), INK)
    button(c, 634, 624, 168, 63, "BACK", (250, 226, 160), (214, 170, 90), INK)
    # The titles.
    for y, text in ((788, "SAVE GAME"), (840, "LOAD GAME")):
        c.vgradient(0, y, 1024, y + 48, (120, 40, 20), (70, 20, 10))
        c.centred_text(512, y + 10, text, 4, (255, 230, 170), shadow=(30, 10, 5))
    # A row's looks: normal, under the mouse, selected.
    # The captions are drawn over them in orange, the selected one in red.
    for y, top, bottom, rim in ((892, (76, 46, 28), (52, 30, 18), RIM),
                                (928, (112, 70, 40), (80, 48, 26), (200, 150, 80)),
                                (964, (36, 22, 14), (24, 14, 8), (255, 214, 72))):
        c.panel(0, y, 192, y + 31, top, bottom, rim, 2, 4)
    return c


def write_sprite_menu(folder):
    write(folder, "textures/Interface/sprite_menu.dds", menu_sheet().dds())
    write(folder, "textures/Interface/sprite_menu_back.dds", menu_picture().dds())
    write(folder, "textures/Interface/save_load.dds", save_load_sheet().dds())


if __name__ == "__main__":
    write_sprite_menu(sys.argv[1] if len(sys.argv) > 1 else "demo")
