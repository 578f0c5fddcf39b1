#!/usr/bin/env python3
"""Writes the demo game folder's interface pictures and the system texts.

- textures/Interface/loading.dds: the loading-screen picture, 1024 x 1024:
  the screen area (0, 0, 1024, 768) and, below it, the progress bar
  (237, 919, 547, 36) that the loading screen draws over the screen area.
- textures/Interface/comics/click.dds and click1.dds: the loading screen's
  page buttons (an arrow pointing right, normal and pressed).
- textures/Interface/CURSORS/cursor_base.dds: the mouse cursor.
- textures/Interface/CURSORS/cross_01.dds, icon_take.dds, icon_use.dds,
  icon_stranglehold.dds and textures/Interface/kvlogo.dds: the rest of the
  cursor set (the aim cross and the interaction icons) and the logo cursor.
- textures/eff/gray.bmp: a plain grey picture of the fixed textures.
- textures/64shade.bmp: the toon ramp, 64 x 4 grey texels; the level
  compiler's toon shading reads the 64 texels of the first row as the light
  level of a cosine from 0 to 1: four bands (0.2, 0.45, 0.75, 1.0) of 16
  texels each.
- textures/demo/floor.dds and floor1.dds: the demo level's two floor
  materials, one texture per 100-unit floor tile: light stone slabs with
  grout, and darker terracotta tiles.
- textures/demo/crate.dds and guard.dds: the crate's wooden planks with a
  dark frame and cross brace, and the guard's olive cloth; wanderer.dds the
  wanderer's teal cloth (green as well, but bluer than red where the
  guard's is redder than blue); hero.dds the hero's violet cloth (red and
  blue both well above green, where both the others are greenest).
- textures/Interface/widgets.dds: the demo level's interface panel, 256 x 32:
  eight 32 x 32 tiles with a light rim (button idle, hovered, disabled,
  checked and pressed; check box empty and ticked; the bar's white roll).
- txt/system.txt: the numbered system texts (UTF-16 with byte-order mark),
  line 5 shown while a level loads, line 6 when it is ready, and the front-end
  menu's texts (make_demo_menu.py).
- txt/dialogs.txt: the subtitles of the voiced dialog lines; entry 1 the
  level's first line (voice sounds/persons/dialogs/0001.wav), entry 20 the
  guard's interactive hint; the menu's level captions, comics captions and
  comics prompt (make_demo_menu.py).
- txt/levels_help.txt: the level help texts of the message line, entry 1.

- textures/Interface/hud.dds, help_panel.dds, stat_screen.dds,
  items/border.dds, items/key.dds and icons/guard.dds: the in-game
  interface's HUD band, help dialog and statistics screen, the item frame,
  the demo item and the enemy icon, drawn at the widgets' rectangles.
- The front-end menu (tools/make_demo_menu.py): its plates and controls'
  pictures (with the dialog plates defeat.dds and player.dds the in-game
  pages share), the control description files, scripts/levels.xml, the
  comics and txt/key_tokens.txt.

Pictures are uncompressed 32-bit DDS files (A8R8G8B8, one level) drawn
here from simple shapes.

Usage: tools/make_demo_images.py [game folder]   (default demo)
"""
import math
import os
import struct
import sys

from make_demo_menu import MENU_DIALOG_LINES, MENU_SYSTEM_LINES, dds_header, write, write_menu
from make_demo_credits_map import write_credits_map
from make_demo_options import OPTIONS_SYSTEM_LINES, write_options
from make_demo_sprite_menu import SPRITE_MENU_SYSTEM_LINES, write_sprite_menu


def dds_bytes(width, height, pixel):
    """An A8R8G8B8 DDS file; pixel(x, y) gives (r, g, b, a)."""
    header = dds_header(width, height)
    data = bytearray(width * height * 4)
    i = 0
    for y in range(height):
        for x in range(width):
            r, g, b, a = pixel(x, y)
            data[i] = b
            data[i + 1] = g
            data[i + 2] = r
            data[i + 3] = a
            i += 4
    return header + bytes(data)


def bmp_bytes(width, height, rgb):
    """A 24-bit bottom-up BMP of one colour."""
    row = bytes((rgb[2], rgb[1], rgb[0])) * width
    row += bytes((4 - len(row) % 4) % 4)
    pixels = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels


def ramp_bmp_bytes(levels, height):
    """A 24-bit bottom-up BMP whose columns are the grey levels (0-255) given."""
    row = b"".join(bytes((v, v, v)) for v in levels)
    row += bytes((4 - len(row) % 4) % 4)
    pixels = row * height
    info = struct.pack("<IiiHHIIiiII", 40, len(levels), height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels


TOON_BANDS = (51, 115, 191, 255)  # 0.2, 0.45, 0.75 and 1.0 of full light


def loading_pixel(x, y):
    if y < 768:
        # Night sky over a row of hills, with a few rings.
        t = y / 767.0
        r, g, b = int(20 + 40 * t), int(30 + 70 * t), int(70 + 90 * t)
        hill = 560 + 60 * math.sin(x / 90.0) + 25 * math.sin(x / 31.0)
        if y > hill:
            r, g, b = 25, 60 + int(40 * (y - hill) / 300.0), 35
        for cx, cy, rad in ((780, 170, 70), (250, 260, 38)):
            d = math.hypot(x - cx, y - cy)
            if abs(d - rad) < 5:
                r, g, b = 230, 220, 170
        return (r, g, b, 255)
    if 919 <= y < 955 and 237 <= x < 784:
        # The progress bar: warm gradient, lighter in the middle rows.
        mid = 1.0 - abs(y - 937) / 18.0
        return (min(255, 200 + int(55 * mid)), 120 + int(80 * mid), 30, 255)
    return (0, 0, 0, 0)


def arrow_pixel(fill):
    def pixel(x, y):
        # An arrow pointing right in a 64 x 32 cell: shaft and head.
        inside = (8 <= x < 36 and 11 <= y < 21) or (36 <= x < 58 and abs(y - 15.5) < (58 - x) * 0.7)
        return fill + (255,) if inside else (0, 0, 0, 0)
    return pixel


def cursor_pixel(x, y):
    # A white arrow with a dark edge, tip at (0, 0).
    if y < 24 and x <= y * 0.6:
        edge = x == 0 or x + 1 > y * 0.6 or y == 23
        return (20, 20, 20, 255) if edge else (250, 250, 250, 255)
    return (0, 0, 0, 0)


def noise(x, y, seed):
    """A repeatable value in [0, 1) per texel."""
    n = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65536.0


def floor_pixel(base, slabs, seed):
    """Square slabs (slabs x slabs per texture) of colour base with grout
    lines, a little speckle and a per-slab shade, on a 128 x 128 texture."""
    cell = 128 // slabs

    def pixel(x, y):
        gx, gy = x % cell, y % cell
        if gx < 3 or gy < 3:
            return (70, 66, 60, 255)
        shade = 0.85 + 0.3 * noise(x // cell, y // cell, seed)
        speck = 0.9 + 0.2 * noise(x, y, seed + 1)
        bevel = 1.12 if gx < 6 or gy < 6 else (0.86 if gx >= cell - 3 or gy >= cell - 3 else 1.0)
        return tuple(min(255, int(c * shade * speck * bevel)) for c in base) + (255,)
    return pixel


def crate_pixel(x, y):
    """Planks of wood inside a dark frame with a diagonal brace, 64 x 64."""
    if x < 5 or y < 5 or x >= 59 or y >= 59 or abs(x - y) < 4:
        return (70, 42, 20, 255)
    grain = 0.85 + 0.3 * noise(x // 3, y // 16, 11)
    seam = 0.7 if y % 16 == 0 else 1.0
    return tuple(min(255, int(c * grain * seam)) for c in (185, 130, 70)) + (255,)


def guard_pixel(x, y):
    """Olive cloth with a faint weave, 32 x 32."""
    weave = 0.9 + 0.2 * ((x + y) % 4 < 2)
    return tuple(min(255, int(c * weave)) for c in (95, 115, 60)) + (255,)


def wanderer_pixel(x, y):
    """Teal cloth with the same weave, 32 x 32."""
    weave = 0.9 + 0.2 * ((x + y) % 4 < 2)
    return tuple(min(255, int(c * weave)) for c in (40, 125, 90)) + (255,)


def hero_pixel(x, y):
    """Violet cloth with the same weave, 32 x 32."""
    weave = 0.9 + 0.2 * ((x + y) % 4 < 2)
    return tuple(min(255, int(c * weave)) for c in (140, 40, 170)) + (255,)


def cross_pixel(x, y):
    # A thin cross with a gap in the middle, in a 32 x 32 cell.
    arm = (abs(x - 15.5) < 1 and 4 <= abs(y - 15.5) < 13) or (abs(y - 15.5) < 1 and 4 <= abs(x - 15.5) < 13)
    return (240, 240, 240, 255) if arm else (0, 0, 0, 0)


def icon_pixel(fill, shape):
    def pixel(x, y):
        # A filled ring with a mark inside: a dot, a bar or a diagonal.
        d = math.hypot(x - 15.5, y - 15.5)
        if 12 <= d < 15:
            return fill + (255,)
        inner = {"dot": d < 5,
                 "bar": abs(y - 15.5) < 2.5 and abs(x - 15.5) < 8,
                 "slash": abs(x - y) < 2.5 and d < 10}[shape]
        return fill + (255,) if inner else (0, 0, 0, 0)
    return pixel


def logo_pixel(x, y):
    # A ringed "K" shape on a dark disc.
    d = math.hypot(x - 31.5, y - 31.5)
    if d >= 30:
        return (0, 0, 0, 0)
    stem = 20 <= x < 26 and 14 <= y < 50
    leg = abs((x - 26) - abs(y - 32) * 0.9) < 3 and 26 <= x < 46 and 14 <= y < 50
    if stem or leg or 27 <= d:
        return (235, 200, 90, 255)
    return (30, 30, 40, 230)


def system_texts():
    lines = [
        "0 Kravo engine demo",
        "5 Loading\u2026",
        "6 Press any key to continue",
        "15 Game saved",
    ]
    return text_table(lines + MENU_SYSTEM_LINES + SPRITE_MENU_SYSTEM_LINES + OPTIONS_SYSTEM_LINES)


def text_table(lines):
    """A numbered text table: UTF-16LE with its byte-order mark, CR LF lines."""
    text = "\r\n".join(lines) + "\r\n"
    return b"\xff\xfe" + text.encode("utf-16-le")


def level_dialog_lines():
    return [
        "1 Find the guard and stop it.",
        "20 the guard",
    ]


# The in-game interface's texts: its dialog pages, the statistics screen and
# the selected item's hint line.
def interface_dialog_lines():
    return [
        "1020 the guard", "2900 Leave the level now?", "2901 Yes", "2902 No",
        "2910 You have been caught.", "2911 The level is lost.", "2930 Time: ", "2931 Actions: ",
        "2932 Medal: ", "2933 silver", "2934 gold", "2936 Click OK to go on", "2937 Rating: ",
        "2940 Leave the game?", "2941 Yes", "2942 No", "2943 Progress in this level is lost.",
        "2950 Use ", "2951  on ",
    ]


def level_help_lines():
    return [
        "1 Walk up to the guard and click it to stop it.",
    ]


WIDGET_TILES = [(40, 70, 140), (70, 130, 220), (90, 90, 90), (60, 160, 80), (240, 160, 40),
                (50, 50, 50), (60, 200, 90), (250, 250, 250)]


def widget_pixel(x, y):
    tile, tx = divmod(x, 32)
    r, g, b = WIDGET_TILES[tile]
    if tx < 2 or tx > 29 or y < 2 or y > 29:
        return (min(r + 80, 255), min(g + 80, 255), min(b + 80, 255), 255)
    return (r, g, b, 255)


# The in-game interface's pictures, laid out at the sprite rectangles its
# widgets cut from them (texture pixels: left, top, right, bottom).
HUD_RECTS = [
    ((0, 820, 1024, 1024), (40, 44, 60, 235)),      # the HUD band
    ((5, 99, 35, 257), (200, 40, 30, 255)),         # the rage bar
    ((144, 112, 590, 271), (235, 225, 190, 255)),   # the item tooltip panel
    ((62, 494, 117, 548), (90, 110, 150, 255)),     # next arrow: normal, hovered, pressed
    ((62, 437, 117, 491), (130, 160, 210, 255)),
    ((62, 380, 117, 434), (60, 80, 120, 255)),
    ((0, 494, 55, 548), (90, 110, 150, 255)),       # previous arrow
    ((0, 437, 55, 491), (130, 160, 210, 255)),
    ((0, 380, 55, 434), (60, 80, 120, 255)),
    ((6, 718, 90, 758), (60, 150, 70, 255)),        # exit button: normal, hovered, pressed, disabled
    ((6, 674, 90, 714), (90, 200, 100, 255)),
    ((6, 630, 90, 670), (40, 100, 50, 255)),
    ((6, 762, 90, 802), (90, 90, 90, 255)),
    ((7, 575, 43, 611), (200, 200, 210, 255)),      # silver medal
    ((50, 575, 86, 611), (240, 190, 40, 255)),      # gold medal
]
DIALOG_RECTS = [
    ((0, 65, 512, 275), (70, 60, 50, 240)),         # dialog panel
    ((27, 423, 133, 450), (150, 110, 60, 255)),     # OK / cancel: normal, hovered, pressed
    ((27, 453, 133, 480), (200, 150, 80, 255)),
    ((27, 483, 133, 510), (110, 80, 40, 255)),
]


def rect_pixel(rects, background):
    def pixel(x, y):
        for (l, t, r, b), colour in rects:
            if l <= x < r and t <= y < b:
                edge = x in (l, r - 1) or y in (t, b - 1)
                return (255, 255, 255, 255) if edge else colour
        return background
    return pixel


def ring_frames(fill):
    """A 256 x 256 sheet of 64 cursor frames (32 x 32 tiles, row by row): a
    ring that swells and shrinks over the loop."""
    def pixel(x, y):
        k = (y // 32) * 8 + x // 32
        r = 7 + 5 * (1 + math.sin(k * 2 * math.pi / 64))
        d = math.hypot(x % 32 - 15.5, y % 32 - 15.5)
        if abs(d - r) < 1.6:
            return fill + (255,)
        return (0, 0, 0, 0)
    return pixel


def cursor_textures(folder):
    # The player's cursors: the walk and use cursors' animated sheets (the
    # use sheet's first tile is also the plain use cursor) and the special
    # cursor's.
    base = "textures/Interface/CURSORS/"
    write(folder, base + "cursor_move.dds", dds_bytes(32, 32, lambda x, y: ring_frames((120, 230, 120))(x, y)))
    write(folder, base + "cursor_interactive.dds", dds_bytes(256, 256, ring_frames((120, 180, 250))))
    write(folder, base + "walk.dds", dds_bytes(256, 256, ring_frames((120, 230, 120))))
    write(folder, base + "transition.dds", dds_bytes(256, 256, ring_frames((250, 200, 80))))


def hud_textures(folder):
    clear = (0, 0, 0, 0)
    # In the one interface folder (file lookups ignore case, so a second
    # folder differing only in case would hide the first).
    base = "textures/Interface/"
    write(folder, base + "hud.dds", dds_bytes(1024, 1024, rect_pixel(HUD_RECTS, clear)))
    help_rects = [((0, 0, 512, 356), (60, 70, 90, 235))] + DIALOG_RECTS[1:]
    write(folder, base + "help_panel.dds", dds_bytes(512, 512, rect_pixel(help_rects, clear)))
    # defeat.dds and player.dds, the dialog plates the menu shares, are drawn
    # by make_demo_menu.py at the same rectangles.
    write(folder, base + "stat_screen.dds", dds_bytes(1024, 768, lambda x, y: (30, 30, 45, 255)))
    write(folder, base + "items/border.dds", dds_bytes(64, 64, rect_pixel([((0, 0, 64, 64), clear)], clear)))
    write(folder, base + "items/key.dds", dds_bytes(64, 64, lambda x, y: icon_pixel((240, 200, 60), "dot")(x // 2, y // 2)))
    write(folder, base + "icons/guard.dds", dds_bytes(128, 128, lambda x, y: guard_pixel(x // 4, y // 4)))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "demo"
    write(folder, "textures/Interface/loading.dds", dds_bytes(1024, 1024, loading_pixel))
    write(folder, "textures/Interface/comics/click.dds", dds_bytes(64, 32, arrow_pixel((240, 200, 60))))
    write(folder, "textures/Interface/comics/click1.dds", dds_bytes(64, 32, arrow_pixel((255, 120, 40))))
    write(folder, "textures/Interface/CURSORS/cursor_base.dds", dds_bytes(32, 32, cursor_pixel))
    write(folder, "textures/Interface/CURSORS/cross_01.dds", dds_bytes(32, 32, cross_pixel))
    write(folder, "textures/Interface/CURSORS/icon_take.dds", dds_bytes(32, 32, icon_pixel((120, 220, 120), "dot")))
    write(folder, "textures/Interface/CURSORS/icon_use.dds", dds_bytes(32, 32, icon_pixel((120, 180, 240), "bar")))
    write(folder, "textures/Interface/CURSORS/icon_stranglehold.dds",
          dds_bytes(32, 32, icon_pixel((230, 90, 80), "slash")))
    write(folder, "textures/Interface/kvlogo.dds", dds_bytes(64, 64, logo_pixel))
    write(folder, "textures/eff/gray.bmp", bmp_bytes(16, 16, (128, 128, 128)))
    write(folder, "textures/64shade.bmp", ramp_bmp_bytes([TOON_BANDS[k // 16] for k in range(64)], 4))
    write(folder, "textures/demo/floor.dds", dds_bytes(128, 128, floor_pixel((205, 200, 185), 2, 3)))
    write(folder, "textures/demo/floor1.dds", dds_bytes(128, 128, floor_pixel((190, 110, 70), 4, 7)))
    write(folder, "textures/demo/crate.dds", dds_bytes(64, 64, crate_pixel))
    write(folder, "textures/demo/guard.dds", dds_bytes(32, 32, guard_pixel))
    write(folder, "textures/demo/wanderer.dds", dds_bytes(32, 32, wanderer_pixel))
    write(folder, "textures/demo/hero.dds", dds_bytes(32, 32, hero_pixel))
    write(folder, "textures/Interface/widgets.dds", dds_bytes(256, 32, widget_pixel))
    write(folder, "txt/system.txt", system_texts())
    write(folder, "txt/dialogs.txt", text_table(level_dialog_lines() + interface_dialog_lines() + MENU_DIALOG_LINES))
    write(folder, "txt/levels_help.txt", text_table(level_help_lines()))
    hud_textures(folder)
    cursor_textures(folder)
    write_menu(folder)
    write_sprite_menu(folder)
    write_options(folder)
    write_credits_map(folder)


if __name__ == "__main__":
    main()
