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
- textures/demo/floor.dds and floor1.dds: the demo level's two floor
  materials, one texture per 100-unit floor tile: light stone slabs with
  grout, and darker terracotta tiles.
- textures/demo/wall_red.dds: the bounce room's red wall (plaster of one
  strong red), whose light the radiosity carries onto the floor beside it.
- textures/demo/crate.dds and guard.dds: the crate's wooden planks with a
  dark frame and cross brace, and the guard's olive cloth; wanderer.dds the
  wanderer's teal cloth (green as well, but bluer than red where the
  guard's is redder than blue); hero.dds the hero's violet cloth (red and
  blue both well above green, where both the others are greenest); mate.dds
  the team-mate's grey cloth.
- textures/demo/watchman.dds and worker.dds: the second room's persons, the
  watchman's ochre cloth (redder than green, green well above blue) and the
  unarmed worker's slate blue (blue above green above red): neither is
  taken for the guard's, the wanderer's or the hero's.
- textures/Interface/widgets.dds: the demo level's interface panel, 256 x 32:
  eight 32 x 32 tiles with a light rim (button idle, hovered, disabled,
  checked and pressed; check box empty and ticked; the bar's white roll).
- txt/system.txt: the numbered system texts (UTF-16 with byte-order mark),
  line 5 shown while a level loads, line 6 when it is ready, the front-end
  menu's captions and dialog texts (400 and up) and the sprite menu's options
  page labels (at the entries that page reads).
- The front-end menu's pictures: the page backgrounds
  textures/Interface/main_menu_back.dds, settings_back.dds and
  profiles_back.dds (1024 x 1024, the page in the top 768 rows: a size of
  powers of two loads without resampling), start_game_back.dds (1024 x 1024: the page
  and, at (227, 814, 338, 892), the plate behind a level's results), the
  dialog plates player.dds and defeat.dds (512 x 512, the plate in rows 64 to
  280), gold_cup.dds (128 x 128) and the level thumbnails
  textures/Interface/level_thumbnails/demo.dds and demo_locked.dds, and
  bounce.dds and bounce_locked.dds for the bounce room's level.
- txt/dialogs.txt: the dialog lines, item names and the level page's texts
  (UTF-16): line 1 is the demo level's first message.
- txt/key_tokens.txt: the names of the key codes, which the settings page's
  key buttons show.
- textures/Interface/hud.dds: the in-game interface's sheet, 1024 x 1024:
  the HUD band (rows 820 to 1024, clear but for its rim and the shaded
  panels under the item bar, the rage bar and the counters), the rage bar,
  the item arrows, the exit button (normal, hovered, pressed, disabled), the
  silver and gold medals, the trap-installation bar and the tooltip panel.
- textures/Interface/help_panel.dds and stat_screen.dds: plain stand-ins for
  the pictures of the interface's dialogs.
- textures/Interface/CURSORS/cursor_move.dds, walk.dds, cursor_interactive.dds
  and transition.dds: the walk and use cursors, the 256 x 256 sheets as
  8 x 8 tiles of 32 x 32 that the cursors play at 20 frames a second.
- textures/Interface/items/border.dds and key.dds: the frame over the
  selected item and the demo's key.
- textures/Interface/fire_direction.dds: the hit-direction marker, 256 x 256,
  clear but for a red arc at its top edge that the game turns toward where a
  shot on the hero came from.
- The sprite menu's pictures (it runs while the console's "gui" is 0):
  textures/Interface/menu.dds, the menu picture in the top 768 rows of
  1024 x 1024; menu_buttons.dds, 1024 x 1024: the eight entry labels at
  (0, 4 + 36 n, 254, 26), normal, and lit at x 273 (entry n shows n + 1
  marks), the bar (2, 456, 800, 33) and the hover bar (2, 496, 800, 33);
  settings.dds, the options page, 1024 x 1024: the page in the top 768 rows,
  the check box empty (0, 800, 24, 24) and ticked (32, 800, 24, 24), the
  slider (0, 832, 227, 24) with its knob (240, 832, 13, 24) and the eight
  page buttons (200 x 32 from y 864, four to a row 256 apart: controls,
  video, sound, the three key tabs, OK, back); menu_pages.dds, the save and
  load pages, 1024 x 1024: the page in the top 768 rows (a frame round the
  screenshot at (10, 172, 380, 450) and the plates of the action button, a
  tick at (454, 624, 180, 63), and of the back button, an arrow at
  (634, 624, 168, 63)), the load page's band (0, 788, 1024, 48), the save
  page's (0, 840, 1024, 48) and the slot row (192 x 31) plain at (0, 892),
  under the mouse at (0, 928) and selected at (0, 964).
- txt/system.txt also holds the save and load pages' slot captions (203 to
  216 for slots 1 to 14, 218 for an empty slot).

- textures/decals/decals.dds: the decal atlas, 256 x 256 in cells of 32: a
  bullet hole in each cell of the upper half (one per surface material) and
  a scorch in each quarter of the lower half, with its whole mip chain (the
  holes drawn afresh at every level, so that a small hole stays dark);
  big.dds the large impacts' craters (4 x 4 cells of 32).

Pictures are uncompressed 32-bit DDS files (A8R8G8B8, one level but for the
decal atlas) drawn here from simple shapes.

Usage: tools/make_demo_images.py [game folder]   (default demo)
"""
import math
import os
import struct
import sys


def dds_header(width, height, levels):
    """The header of an A8R8G8B8 DDS file of `levels` levels."""
    flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000  # caps, height, width, pitch, pixel format
    caps = 0x1000  # texture
    if levels > 1:
        flags |= 0x20000  # mip-map count
        caps |= 0x8 | 0x400000  # complex, mip-map
    return struct.pack(
        "<4s7I44s8I5I",
        b"DDS ",
        124,  # header size
        flags,
        height,
        width,
        width * 4,  # pitch
        0,  # depth
        levels,  # mip levels
        bytes(44),  # reserved
        32,  # pixel format size
        0x1 | 0x40,  # alpha pixels, RGB
        0,  # no four-character code
        32,  # bits per pixel
        0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000,  # R, G, B, A masks
        caps,
        0, 0, 0, 0)


def dds_bytes(width, height, pixel):
    """An A8R8G8B8 DDS file; pixel(x, y) gives (r, g, b, a)."""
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
    return dds_header(width, height, 1) + bytes(data)


def dds_level_bytes(width, height, levels):
    """An A8R8G8B8 DDS file of the given levels: each a list of (r, g, b, a),
    row by row, half the size of the one above (at least 1)."""
    data = bytearray()
    for level in levels:
        for r, g, b, a in level:
            data += bytes((b, g, r, a))
    return dds_header(width, height, len(levels)) + bytes(data)


def box_level(width, height, above):
    """The level below `above` (width x height, its pixels row by row) by a
    2 x 2 box filter: the level of half its size."""
    w, h = max(1, width // 2), max(1, height // 2)
    sx, sy = width // w, height // h
    out = []
    for y in range(h):
        for x in range(w):
            px = [above[(y * sy + j) * width + x * sx + i] for j in range(sy) for i in range(sx)]
            out.append(tuple((sum(p[c] for p in px) + len(px) // 2) // len(px) for c in range(4)))
    return out


def bmp_bytes(width, height, rgb):
    """A 24-bit bottom-up BMP of one colour."""
    row = bytes((rgb[2], rgb[1], rgb[0])) * width
    row += bytes((4 - len(row) % 4) % 4)
    pixels = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + pixels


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


def fire_direction_pixel(x, y):
    # A red arc 40 degrees wide near the top edge, fading toward its ends.
    dx, dy = x - 127.5, 127.5 - y
    d = math.hypot(dx, dy)
    angle = abs(math.degrees(math.atan2(dx, dy)))
    if 96 <= d < 120 and angle < 20:
        return (235, 40, 30, int(230 * (1.0 - angle / 25.0)))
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


def mate_pixel(x, y):
    """The team-mate's grey cloth with the same weave (no channel stands out), 32 x 32."""
    weave = 0.9 + 0.2 * ((x + y) % 4 < 2)
    return tuple(min(255, int(c * weave)) for c in (150, 150, 155)) + (255,)


def watchman_pixel(x, y):
    """Ochre cloth with the same weave, 32 x 32."""
    weave = 0.9 + 0.2 * ((x + y) % 4 < 2)
    return tuple(min(255, int(c * weave)) for c in (200, 160, 40)) + (255,)


def worker_pixel(x, y):
    """Slate blue cloth with the same weave, 32 x 32."""
    weave = 0.9 + 0.2 * ((x + y) % 4 < 2)
    return tuple(min(255, int(c * weave)) for c in (80, 95, 180)) + (255,)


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


def utf16_table(lines):
    text = "\r\n".join(lines) + "\r\n"
    return b"\xff\xfe" + text.encode("utf-16-le")


def system_texts():
    return utf16_table([
        "0 Kravo engine demo",
        "5 Loading\u2026",
        "6 Press any key to continue",
        "15 Game saved",
        "16 Restart the game to use this setting",
        "23 Delete the player",
        "26 Play as",
        "50 OK",
        # The front-end menu's captions (the "text_index" of its controls),
        # 400 and up: the sprite menu's options page has the entries below.
        "400 New game",
        "401 Player",
        "402 Settings",
        "403 Exit",
        "404 Back",
        "405 Create",
        "406 Choose",
        "407 Delete",
        "408 OK",
        "409 Cancel",
        "410 Start",
        "411 Next",
        "412 Previous",
        "413 Save game",
        "414 Load game",
        "430 Sound effects",
        "431 Music",
        "432 Mouse speed",
        "440 Camera follows the hero",
        "441 Camera tilts",
        "442 Sound off",
        "443 Mirrors",
        "444 Inking",
        "445 Fur",
        "470 Forward",
        "471 Back",
        "472 Left",
        "473 Right",
        "474 Jump",
        "324 Press the new key",
        # The sprite menu's save and load pages: slot n's caption is 202 + n.
        *["%d Slot %d" % (202 + n, n) for n in range(1, 13)],
        "215 Autosave",
        "216 Quick save",
        "218 Empty",
        "460 Type the new player's name",
        "461 A player of that name exists",
        # The sprite menu's options page: its labels (key fields, boxes and bars).
        "101 Forward", "102 Backward", "103 Left", "104 Right", "129 Action key 43", "125 Run",
        "114 Mouse speed", "115 Invert the mouse",
        "107 Attack", "108 Second attack", "113 Reload", *["%d Action key %d" % (130 + i, 16 + i) for i in range(8)],
        "127 Action key 34",
        "109 Use", "122 Screenshot", "217 Quick load", "116 Action key 26", "117 Action key 27",
        "143 Action key 84", "144 Action key 87", "145 Next item", "146 Previous item", "142 Flashlight",
        "147 Action key 47", "149 Block", "141 Notebook",
        "154 Character shadows", "159 Object shadows", "160 Soft shadows", "155 Shadow quality",
        "158 Detail textures", "161 Mirrors", "162 Sky projection", "163 Vegetation", "164 Moving vegetation",
        "157 Gamma",
        "150 Sound effects", "151 Dynamic music", "152 Music", "153 Music on",
    ])


def key_tokens():
    """Entry N names key code N: keyboard scan codes, the wheel, the mouse buttons."""
    names = {1: "Esc", 14: "Backspace", 15: "Tab", 28: "Enter", 29: "Ctrl", 42: "Shift", 54: "Right Shift",
             56: "Alt", 57: "Space", 200: "Up", 208: "Down", 203: "Left", 205: "Right",
             238: "Wheel up", 239: "Wheel down", 240: "Left button", 241: "Right button", 242: "Middle button"}
    for code, row in ((2, "1234567890"), (16, "QWERTYUIOP"), (30, "ASDFGHJKL"), (44, "ZXCVBNM")):
        for i, c in enumerate(row):
            names[code + i] = c
    for i in range(10):
        names[59 + i] = "F%d" % (i + 1)
    return utf16_table(["%d %s" % (code, names[code]) for code in sorted(names)])


def gradient(top, bottom, height, band=None):
    def pixel(x, y):
        t = y / float(height)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        if band and band[0] <= y < band[1]:
            c = tuple(min(v + 40, 255) for v in c)
        return (c[0], c[1], c[2], 255)
    return pixel


def start_game_pixel(x, y):
    if 814 <= y < 892 and 227 <= x < 338:
        return (60, 40, 20, 200)
    return gradient((20, 60, 40), (5, 25, 15), 768)(x, min(y, 767))


def plate_pixel(fill, top, bottom):
    def pixel(x, y):
        if y < top or y >= bottom:
            return (0, 0, 0, 0)
        if x < 6 or x > 505 or y < top + 6 or y >= bottom - 6:
            return (90, 60, 30, 255)
        return fill + (240,)
    return pixel


def dialog_plate_pixel(fill, top, bottom):
    """A dialog plate with, below it at x 27 to 133, the button in its three
    looks (normal, hovered, pressed) at rows 423, 453 and 483, 26 rows each."""
    plate = plate_pixel(fill, top, bottom)
    looks = ((150, 110, 60), (190, 140, 70), (110, 80, 40))

    def pixel(x, y):
        if 27 <= x < 133 and 423 <= y < 509 and (y - 423) % 30 < 26:
            return looks[(y - 423) // 30] + (255,)
        return plate(x, y)
    return pixel


def cup_pixel(x, y):
    dx = x - 64
    if 20 <= y < 70 and abs(dx) < 40 - (y - 20) // 3:
        return (240, 200, 40, 255)
    if 70 <= y < 100 and abs(dx) < 6:
        return (220, 180, 30, 255)
    if 100 <= y < 112 and abs(dx) < 30:
        return (200, 160, 30, 255)
    return (0, 0, 0, 0)


def thumbnail_pixel(locked):
    def pixel(x, y):
        if x < 8 or x > 247 or y < 8 or y > 247:
            return (200, 200, 200, 255)
        if locked:
            return (60, 60, 60, 255)
        room = (x // 64 + y // 64) % 2
        return (205, 200, 185, 255) if room else (190, 110, 70, 255)
    return pixel


def bounce_thumbnail_pixel(locked):
    """The bounce room's thumbnail: its light floor seen from above, the red
    wall along the right edge and the floor before it tinted red."""
    def pixel(x, y):
        if x < 8 or x > 247 or y < 8 or y > 247:
            return (200, 200, 200, 255)
        if locked:
            return (60, 60, 60, 255)
        if x > 215:
            return (180, 40, 30, 255)
        tint = max(0, x - 120) / 95.0
        return (int(150 + 50 * tint), int(150 - 40 * tint), int(145 - 40 * tint), 255)
    return pixel


def bullet_hole_pixel(x, y, cell, level):
    """A texel of the decal atlas' upper half at mip level `level` (cells of
    `cell` texels): a dark, ragged round hole filling most of its cell, one
    per surface material. The hole is drawn afresh at every level rather than
    averaged from the one above: averaged, a hole seen a few pixels wide
    fades into the clear texels around it and shows as a faint grey blot;
    drawn afresh, its core stays opaque (grown by half a texel) down to one
    texel a cell."""
    px = x % cell + 0.5 - cell / 2.0
    py = y % cell + 0.5 - cell / 2.0
    angle = math.atan2(py, px)
    radius = 13.0 * (0.92 + 0.05 * math.sin(5 * angle) + 0.03 * math.sin(11 * angle + 1.0)) * cell / 32.0
    soft = 2.0
    if level:
        radius += 0.5
        soft = 1.0
    d = math.hypot(px, py)
    a = max(0.0, min(1.0, (radius - d) / soft + 0.5))
    if a <= 0.0:
        return (0, 0, 0, 0)
    # Black inside (in the lit frame even a dark grey shows well above
    # black), a touch of brown at the rim.
    rim = max(0.0, min(1.0, (d / radius - 0.75) / 0.25))
    return (int(14 * rim), int(10 * rim), int(6 * rim), int(255 * a))


def scorch_pixel(x, y):
    """A texel of the decal atlas' lower half: a dark scorch in each of its
    two quarters."""
    cx, cy, radius = (x // 128) * 128 + 64, 192, 40.0
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / radius
    if d >= 1.0:
        return (0, 0, 0, 0)
    wobble = 0.85 + 0.15 * math.sin(7 * math.atan2(y - cy, x - cx))
    a = int(255 * max(0.0, min(1.0, (wobble - d) * 4)))
    return (20, 16, 12, a)


def decal_levels():
    """The decal atlas (256 x 256, 8 x 8 cells of 32) with its whole mip
    chain: bullet holes in the upper half (bullet_hole_pixel, drawn at every
    level down to one texel a cell), scorches in the lower half (their lower
    levels 2 x 2 averages, as the loader would make them); the levels below
    one texel a cell are averages of the one above."""
    size = 256
    level0 = [bullet_hole_pixel(x, y, 32, 0) if y < 128 else scorch_pixel(x, y)
              for y in range(size) for x in range(size)]
    levels = [level0]
    while size > 1:
        below = box_level(size, size, levels[-1])
        size //= 2
        cell = size // 8
        if cell >= 1:
            for y in range(size // 2):
                for x in range(size):
                    below[y * size + x] = bullet_hole_pixel(x, y, cell, len(levels))
        levels.append(below)
    return levels


def big_decal_pixel(x, y):
    """The large impacts' atlas (128 x 128, 4 x 4 cells of 32): a dark crater
    with a ragged rim in every cell."""
    cx, cy = (x // 32) * 32 + 16, (y // 32) * 32 + 16
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / 14.0
    if d >= 1.0:
        return (0, 0, 0, 0)
    wobble = 0.8 + 0.2 * math.sin(5 * math.atan2(y - cy, x - cx) + (x // 32) + 3 * (y // 32))
    a = int(255 * max(0.0, min(1.0, (wobble - d) * 3)))
    return (24, 20, 16, a)


def write(folder, name, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


WIDGET_TILES = [(40, 70, 140), (70, 130, 220), (90, 90, 90), (60, 160, 80), (240, 160, 40),
                (50, 50, 50), (60, 200, 90), (250, 250, 250)]


def widget_pixel(x, y):
    tile, tx = divmod(x, 32)
    r, g, b = WIDGET_TILES[tile]
    if tx < 2 or tx > 29 or y < 2 or y > 29:
        return (min(r + 80, 255), min(g + 80, 255), min(b + 80, 255), 255)
    return (r, g, b, 255)


HUD_BOXES = [
    # (left, top, right, bottom, (r, g, b, a)), first match wins
    (5, 99, 35, 257, (200, 40, 30, 255)),            # rage bar
    (0, 0, 205, 27, (30, 30, 30, 220)),              # trap bar back
    (0, 29, 205, 56, (80, 200, 90, 255)),            # trap bar fill
    (144, 112, 590, 271, (235, 220, 180, 230)),      # tooltip panel
    (62, 494, 117, 548, (60, 110, 200, 255)),        # next arrow
    (62, 437, 117, 491, (110, 160, 240, 255)),
    (62, 380, 117, 434, (240, 170, 50, 255)),
    (0, 494, 55, 548, (60, 110, 200, 255)),          # previous arrow
    (0, 437, 55, 491, (110, 160, 240, 255)),
    (0, 380, 55, 434, (240, 170, 50, 255)),
    (6, 718, 90, 758, (60, 170, 80, 255)),           # exit button
    (6, 674, 90, 714, (110, 220, 120, 255)),
    (6, 630, 90, 670, (240, 170, 50, 255)),
    (6, 762, 90, 802, (90, 90, 90, 255)),
    (0, 818, 1024, 824, (240, 170, 50, 254)),        # band rim
    (190, 946, 830, 1012, (20, 20, 30, 150)),        # under the item bar
    (0, 824, 170, 1024, (20, 20, 30, 120)),          # under the rage bar and enemy icon
    (850, 824, 1024, 1024, (20, 20, 30, 150)),       # under the counters
]


def hud_pixel(x, y):
    for i, (cx, cy) in enumerate(((25, 593), (68, 593))):  # silver, gold medals
        if (x - cx) ** 2 + (y - cy) ** 2 <= 17 * 17:
            return ((200, 200, 210, 255), (240, 190, 40, 255))[i]
    for left, top, right, bottom, colour in HUD_BOXES:
        if left <= x < right and top <= y < bottom:
            if colour[3] == 255 and (x in (left, right - 1) or y in (top, bottom - 1)):
                return (255, 255, 255, 255)
            return colour
    return (0, 0, 0, 0)


def ring_sheet_pixel(rgb, tile_size=32):
    """A sheet of 8 x 8 tiles, tile k a ring whose radius grows with k (mod 16)."""
    def pixel(x, y):
        k = (y // tile_size) * 8 + x // tile_size
        tx, ty = x % tile_size - 15.5, y % tile_size - 15.5
        radius = 6 + (k % 16) * 0.5
        d = math.hypot(tx, ty)
        if abs(d - radius) < 2.0 or d < 3:
            return rgb + (255,)
        return (0, 0, 0, 0)
    return pixel


def border_pixel(x, y):
    if x < 4 or x > 59 or y < 4 or y > 59:
        return (250, 210, 60, 255)
    return (0, 0, 0, 0)


def key_pixel(x, y):
    if math.hypot(x - 20, y - 32) < 12 and math.hypot(x - 20, y - 32) > 6:
        return (230, 180, 50, 255)
    if 30 <= x < 56 and 29 <= y < 35:
        return (230, 180, 50, 255)
    if (44 <= x < 48 or 51 <= x < 55) and 35 <= y < 42:
        return (230, 180, 50, 255)
    return (0, 0, 0, 0)


def dialog_texts():
    return utf16_table([
        "1 Welcome to the demo level. Click the floor and the hero walks there along the waypoints; a right "
        "click walks warily. Reach the second room beyond the door to finish the level, and watch the guard.",
        "5 Brass key",
        "1005 A small brass key for the far room",
        "2950 Use ",
        "2951  on ",
        # The level dialogs and the statistics screen.
        "2900 Finish the level now?",
        "2901 Finish",
        "2902 Play on",
        "2910 The level is lost.",
        "2911 Back to the menu",
        "2930 Time: ",
        "2931 Actions done: ",
        "2932 Medal: ",
        "2933 silver",
        "2934 gold",
        "2936 OK goes back to the menu",
        "2937 Rating: ",
        "2940 Leave the level?",
        "2941 Leave",
        "2942 Stay",
        "2943 What is not saved is lost.",
        "3000 The demo level",
        "3001 Two rooms, a guard and a crate",
        "3002 The bounce room",
        "3003 A red wall lights the floor with bounced light",
    ])


# --- the comics, the credits and the level map ---------------------------------

COMICS_TEXTS = [
    "2920 Click or press a key to go on",
    "3100 Night falls over the old quarter.",
    "3101 Somewhere behind the red wall a door stands open.",
    "3102 Two rooms, one guard. Time to go in.",
    "3110 The rooms are quiet again.",
]

CREDITS_LINES = [
    "The demo game", "", "Programming", "The engine team", "", "Pictures, rooms and sounds",
    "Written by the demo tools", "", "Thank you for playing", "", "", "",
]


def comics_pixel(scene):
    """The opening comic's three panels and the end panel, 256 x 128 each."""
    def sky(y):
        t = y / 127.0
        return [(int(20 + 40 * t), int(20 + 30 * t), int(70 + 60 * t)), (60, 20, 20), (30, 30, 35),
                (200, 170, 110)][scene]

    def pixel(x, y):
        r, g, b = sky(y) if scene == 0 else sky(0)
        if scene == 0 and (x - 200) ** 2 + (y - 30) ** 2 < 225:  # the moon
            return (240, 235, 200, 255)
        if scene == 0 and y > 80 + 10 * math.sin(x / 19.0):  # the roofs
            return (15, 15, 25, 255)
        if scene == 1 and 110 < x < 146 and y > 50:  # the open door in the red wall
            return (250, 220, 120, 255)
        if scene == 1:
            return (150 + (x * 7 + y * 3) % 40, 30, 25, 255)
        if scene == 2 and (x - 128) ** 2 // 4 + (y - 64) ** 2 < 900:  # the guard's lamp
            return (230, 210, 90, 255)
        if scene == 3 and abs(y - 64) < 3:
            return (90, 60, 30, 255)
        return (r, g, b, 255)
    return pixel


def map_pixel(x, y):
    """The demo level seen from above on 512 x 512 texels (1024 x 768 stretched):
    the first room left of the wall, the second right, the doorway between."""
    if not (56 <= x < 456 and 89 <= y < 316):
        return (0, 0, 0, 0)
    edge = x in (56, 57, 455, 454) or y in (89, 90, 315, 314)
    wall = x in (255, 256) and not 180 <= y < 225
    if edge or wall:
        return (235, 225, 190, 255)
    return (90, 110, 80, 200) if x < 256 else (80, 95, 120, 200)


def menu_buttons_pixel(x, y):
    """The sprite menu's labels and bars."""
    if y < 292 and x < 527:
        n, row = y // 36, y % 36
        lit = x >= 273
        lx = x - 273 if lit else x
        if 4 <= row < 30 and lx < 254:
            if 8 <= row < 26 and lx >= 16 and (lx - 16) // 20 <= n and (lx - 16) % 20 < 12:
                return (255, 250, 210, 255) if lit else (200, 200, 205, 255)
            return (150, 110, 40, 230) if lit else (60, 70, 90, 220)
        return (0, 0, 0, 0)
    if 2 <= x < 802 and 456 <= y < 489:
        return (40, 50, 80, 200)
    if 2 <= x < 802 and 496 <= y < 529:
        return (200, 150, 50, 220)
    return (0, 0, 0, 0)


SETTINGS_BACK = gradient((40, 70, 60), (10, 25, 20), 768)


def settings_pixel(x, y):
    """The options page: its picture, check boxes, slider and page buttons."""
    if y < 768:
        return SETTINGS_BACK(x, y)
    if 800 <= y < 824 and x < 56:
        lx = x % 32
        if lx >= 24:
            return (0, 0, 0, 0)
        rim = lx < 2 or lx >= 22 or y < 802 or y >= 822
        if rim:
            return (230, 230, 230, 255)
        if x >= 32 and 6 <= lx < 18 and 806 <= y < 818:
            return (80, 240, 80, 255)
        return (20, 20, 20, 200)
    if 832 <= y < 856:
        if x < 227:
            return (150, 150, 160, 255) if 840 <= y < 848 or x < 20 or 207 <= x else (30, 30, 40, 180)
        if 240 <= x < 253:
            return (250, 60, 60, 255)
        return (0, 0, 0, 0)
    if 864 <= y < 928 and x % 256 < 200:
        i = (y - 864) // 32 * 4 + x // 256
        colours = [(70, 110, 200), (200, 110, 70), (110, 200, 70), (120, 120, 160), (120, 120, 160),
                   (120, 120, 160), (60, 200, 60), (200, 60, 60)]
        rim = x % 256 < 2 or x % 256 >= 198 or y % 32 < 2 or y % 32 >= 30
        r, g, b = colours[i]
        return (255, 255, 255, 255) if rim else (r, g, b, 230)
    return (0, 0, 0, 0)


PAGES_BACK = gradient((30, 60, 70), (5, 15, 20), 768)


def plate(x, y, w, h, fill, mark):
    """A button plate with a light rim; mark(x, y) paints its icon."""
    if x < 2 or x >= w - 2 or y < 2 or y >= h - 2:
        return (235, 225, 190, 255)
    return (250, 250, 240, 255) if mark(x, y) else fill + (235,)


def menu_pages_pixel(x, y):
    """The sprite menu's save and load pages."""
    if y < 768:
        if 454 <= x < 634 and 624 <= y < 687:  # action: a tick
            return plate(x - 454, y - 624, 180, 63, (40, 120, 60),
                         lambda u, v: abs(v - (44 - abs(u - 80) * 0.6 if u < 80 else 44 - (u - 80) * 0.7)) < 4
                         and 60 <= u < 125)
        if 634 <= x < 802 and 624 <= y < 687:  # back: an arrow to the left
            return plate(x - 634, y - 624, 168, 63, (130, 45, 40),
                         lambda u, v: (50 <= u < 120 and 28 <= v < 35) or (40 <= u < 70 and abs(v - 31) < (u - 40)))
        if (6 <= x < 384 and 168 <= y < 454) and not (10 <= x < 380 and 172 <= y < 450):  # the screenshot's frame
            return (235, 225, 190, 255)
        if 10 <= x < 380 and 172 <= y < 450:
            return (0, 0, 0, 255)
        return PAGES_BACK(x, y)
    if 788 <= y < 836 or 840 <= y < 888:
        edge = y in (788, 789, 834, 835, 840, 841, 886, 887)
        return (235, 225, 190, 255) if edge else ((50, 80, 150, 220) if y < 836 else (160, 110, 40, 220))
    for top, fill in ((892, (40, 50, 70)), (928, (70, 90, 130)), (964, (120, 40, 40))):
        if top <= y < top + 31 and x < 192:
            rim = x < 2 or x >= 190 or y < top + 2 or y >= top + 29
            return (235, 225, 190, 255) if rim else fill + (220,)
    return (0, 0, 0, 0)


def write_comics_credits_and_map(folder):
    for i in range(4):
        write(folder, "textures/comics/page_%d.dds" % i, dds_bytes(256, 128, comics_pixel(i)))
    write(folder, "txt/dialogs.txt", dialog_texts() + utf16_table(COMICS_TEXTS)[2:])
    # The settings page's key button of the map action.
    write(folder, "txt/system.txt", system_texts() + utf16_table(["475 Map"])[2:])
    write(folder, "txt/credits.txt", utf16_table(CREDITS_LINES))
    write(folder, "textures/maps/demo_map.dds", dds_bytes(512, 512, map_pixel))
    write(folder, "textures/maps/map.dds", dds_bytes(64, 64, lambda x, y: (40, 45, 60 + (x ^ y) % 16, 255)))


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
    write(folder, "textures/demo/floor.dds", dds_bytes(128, 128, floor_pixel((205, 200, 185), 2, 3)))
    write(folder, "textures/demo/floor1.dds", dds_bytes(128, 128, floor_pixel((190, 110, 70), 4, 7)))
    write(folder, "textures/demo/wall_red.dds", dds_bytes(64, 64, floor_pixel((210, 30, 25), 1, 11)))
    write(folder, "textures/demo/crate.dds", dds_bytes(64, 64, crate_pixel))
    write(folder, "textures/demo/guard.dds", dds_bytes(32, 32, guard_pixel))
    write(folder, "textures/demo/wanderer.dds", dds_bytes(32, 32, wanderer_pixel))
    write(folder, "textures/demo/hero.dds", dds_bytes(32, 32, hero_pixel))
    write(folder, "textures/demo/mate.dds", dds_bytes(32, 32, mate_pixel))
    write(folder, "textures/demo/watchman.dds", dds_bytes(32, 32, watchman_pixel))
    write(folder, "textures/demo/worker.dds", dds_bytes(32, 32, worker_pixel))
    write(folder, "textures/Interface/widgets.dds", dds_bytes(256, 32, widget_pixel))
    write(folder, "txt/system.txt", system_texts())
    write(folder, "txt/dialogs.txt", dialog_texts())
    write(folder, "txt/key_tokens.txt", key_tokens())
    menu = "textures/Interface/"
    write(folder, menu + "main_menu_back.dds", dds_bytes(1024, 1024, gradient((30, 40, 90), (5, 10, 30), 1024, (80, 160))))
    write(folder, menu + "settings_back.dds", dds_bytes(1024, 1024, gradient((70, 40, 80), (20, 10, 30), 1024)))
    write(folder, menu + "profiles_back.dds", dds_bytes(1024, 1024, gradient((80, 60, 30), (25, 15, 5), 1024)))
    write(folder, menu + "start_game_back.dds", dds_bytes(1024, 1024, start_game_pixel))
    write(folder, menu + "player.dds", dds_bytes(512, 512, dialog_plate_pixel((225, 205, 160), 64, 286)))
    write(folder, menu + "defeat.dds", dds_bytes(512, 512, dialog_plate_pixel((220, 150, 130), 59, 281)))
    write(folder, menu + "gold_cup.dds", dds_bytes(128, 128, cup_pixel))
    write(folder, menu + "level_thumbnails/demo.dds", dds_bytes(256, 256, thumbnail_pixel(False)))
    write(folder, menu + "level_thumbnails/demo_locked.dds", dds_bytes(256, 256, thumbnail_pixel(True)))
    write(folder, menu + "level_thumbnails/bounce.dds", dds_bytes(256, 256, bounce_thumbnail_pixel(False)))
    write(folder, menu + "level_thumbnails/bounce_locked.dds", dds_bytes(256, 256, bounce_thumbnail_pixel(True)))
    write(folder, "textures/decals/decals.dds", dds_level_bytes(256, 256, decal_levels()))
    write(folder, "textures/decals/big.dds", dds_bytes(128, 128, big_decal_pixel))
    write(folder, "textures/Interface/hud.dds", dds_bytes(1024, 1024, hud_pixel))
    write(folder, "textures/Interface/CURSORS/cursor_move.dds", dds_bytes(32, 32, ring_sheet_pixel((90, 230, 90))))
    write(folder, "textures/Interface/CURSORS/walk.dds", dds_bytes(256, 256, ring_sheet_pixel((90, 230, 90))))
    write(folder, "textures/Interface/CURSORS/cursor_interactive.dds",
          dds_bytes(256, 256, ring_sheet_pixel((90, 160, 250))))
    write(folder, "textures/Interface/CURSORS/transition.dds", dds_bytes(256, 256, ring_sheet_pixel((250, 140, 40))))
    write(folder, "textures/Interface/items/border.dds", dds_bytes(64, 64, border_pixel))
    write(folder, "textures/Interface/items/key.dds", dds_bytes(64, 64, key_pixel))
    write(folder, "textures/Interface/fire_direction.dds", dds_bytes(256, 256, fire_direction_pixel))

    for page in ("help_panel", "stat_screen"):  # the dialogs (unused by the demo)
        write(folder, "textures/Interface/%s.dds" % page, dds_bytes(16, 16, lambda x, y: (60, 60, 70, 230)))
    write_comics_credits_and_map(folder)
    write(folder, menu + "menu.dds", dds_bytes(1024, 1024, gradient((90, 40, 30), (20, 5, 5), 1024, (80, 160))))
    write(folder, menu + "menu_buttons.dds", dds_bytes(1024, 1024, menu_buttons_pixel))
    write(folder, menu + "settings.dds", dds_bytes(1024, 1024, settings_pixel))
    write(folder, menu + "menu_pages.dds", dds_bytes(1024, 1024, menu_pages_pixel))


if __name__ == "__main__":
    main()
