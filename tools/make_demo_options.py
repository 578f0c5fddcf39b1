#!/usr/bin/env python3
"""Writes the demo game folder's options page picture and its texts.

Called by tools/make_demo_images.py (which writes system.txt with
OPTIONS_SYSTEM_LINES).

textures/Interface/settings.dds (1024 x 1024) holds, in texels:
- the page frame (sprite 500): 0, 0, 1024 x 768, a night backdrop with a
  plate behind the controls (x 40..600) and the title;
- check box clear (501) at 0, 768 and checked (502) at 32, 768, 24 x 24;
- the slider background (503) at 64, 768, 224 x 24: a minus box (0..29), the
  groove (about 20..184) and a plus box (194..224);
- the slider knob (504) at 296, 768, 12 x 24;
- the page buttons, 256 x 40 each, for buttons 10 + k (video, sound,
  controls, keys 1-3, OK, back): sprite 540 + k at (256 (k mod 4),
  800 + 40 (k div 4)), lit under the mouse 550 + k 80 texels lower.
"""
from make_demo_menu import BUTTON_LOOKS, CLEAR, INK, RIM, Canvas, night_backdrop, write

# Labels of the page's controls (entry 324, the key prompt, is written by the
# front-end menu's texts already; 216 is a saved-game caption there).
OPTIONS_SYSTEM_LINES = [
    "101 Forward",
    "102 Backward",
    "103 Left",
    "104 Right",
    "107 Attack",
    "108 Second attack",
    "109 Use",
    "113 Reload",
    "114 Mouse sensitivity",
    "115 Invert mouse",
    "116 Action 26",
    "117 Action 27",
    "122 Screenshot",
    "125 Run",
    "127 Action 34",
    "129 Action 43",
] + ["%d Weapon %d" % (130 + n, n + 1) for n in range(8)] + [
    "141 Notebook",
    "142 Flashlight",
    "143 Action 84",
    "144 Action 87",
    "145 Next item",
    "146 Previous item",
    "147 Action 47",
    "149 Block",
    "150 Sound volume",
    "151 Dynamic music volume",
    "152 Music volume",
    "153 Music",
    "154 Character shadows",
    "155 Shadow quality",
    "157 Brightness",
    "158 Detail textures",
    "159 Object shadows",
    "160 Soft shadows",
    "161 Mirrors",
    "162 Sky projection",
    "163 Grass",
    "164 Grass animation",
    "217 Quick load",
]

BUTTON_TEXTS = ["VIDEO", "SOUND", "CONTROLS", "KEYS 1", "KEYS 2", "KEYS 3", "OK", "BACK"]


def settings_sheet():
    c = Canvas(1024, 1024, CLEAR)
    # The frame: backdrop, title and the plate behind the controls.
    night_backdrop(c)
    c.centred_text(512, 40, "OPTIONS", 6, (246, 234, 204), (20, 20, 30))
    c.panel(40, 110, 600, 740, (40, 46, 70, 220), (30, 34, 56, 220), RIM, 3, 10)
    # Check boxes: clear and checked.
    for x0, ticked in ((0, False), (32, True)):
        c.panel(x0, 768, x0 + 24, 792, (255, 252, 240), (236, 226, 200), RIM, 2, 2)
        if ticked:
            tick = [(4, 12), (7, 9), (10, 13), (18, 4), (21, 7), (10, 19)]
            c.polygon([(x0 + x, 768 + y) for x, y in tick], (40, 120, 30))
    # Slider background: minus box, groove, plus box.
    l = 64
    c.panel(l, 768, l + 29, 792, (246, 234, 204), (226, 206, 164), RIM, 2, 3)
    c.rect(l + 8, 779, l + 21, 781, INK)
    c.panel(l + 30, 776, l + 178, 784, (150, 110, 70), (190, 150, 100), RIM, 1, 1)
    c.panel(l + 194, 768, l + 224, 792, (246, 234, 204), (226, 206, 164), RIM, 2, 3)
    c.rect(l + 203, 779, l + 216, 781, INK)
    c.rect(l + 208, 774, l + 210, 786, INK)
    # Knob.
    c.panel(296, 768, 308, 792, (255, 246, 214), (246, 214, 150), RIM, 2, 2)
    # Page buttons, normal and lit.
    for k, text in enumerate(BUTTON_TEXTS):
        x0 = 256 * (k % 4)
        for y0, look in ((800 + 40 * (k // 4), "idle"), (880 + 40 * (k // 4), "hovered")):
            top, bottom, rim = BUTTON_LOOKS[look]
            c.panel(x0 + 2, y0 + 2, x0 + 254, y0 + 38, top, bottom, rim, 3, 8)
            c.centred_text(x0 + 128, y0 + 13, text, 2, INK)
    return c


def write_options(folder):
    write(folder, "textures/Interface/settings.dds", settings_sheet().dds())
