#!/usr/bin/env python3
"""Writes the demo game folder's credits text and map screen pictures.

Called by tools/make_demo_images.py.

- txt/credits.txt: the credits lines (UTF-16LE with its byte-order mark);
- textures/maps/map.dds: the map screen's backdrop (the top 1024 x 768 of a
  1024 x 1024 picture);
- textures/maps/demo_view.dds: the demo level seen from above, stretched by
  the engine over the whole screen (so 1024 texture rows make 768 screen
  rows). The level file's calibration (tools/DemoLevel.h) puts the world's
  x -500..500 at the virtual screen's x 112..912 and the world's z 500..0 at
  its y 140..540 (the marker's vertical offset is scaled by 0.68, hence
  MAP2DCOORDRIGHTBOTTOM's y of 140 + 400 / 0.68);
- textures/Interface/hud_512.dds: the older HUD sheet, of which the map
  screen uses the marker (sprite 25: 78 x 10 texels at 339, 726).
"""

from make_demo_menu import Canvas, PARCHMENT_BOTTOM, PARCHMENT_TOP, RIM, INK, write

CREDITS_LINES = [
    "DEMO",
    "",
    "A small demonstration game",
    "",
    "Game design",
    "The demo team",
    "",
    "Programming",
    "The engine team",
    "",
    "Level design",
    "The level team",
    "",
    "Pictures and textures",
    "The art team",
    "",
    "Sound and music",
    "The sound team",
    "",
    "Testing",
    "The test team",
    "",
    "Made with engine",
    "A real-time 3D game engine for Linux",
    "",
    "Thank you for playing",
    "",
    "",
    "",
    "",
]

# The level's corners in the world (x, z) and on the virtual screen, as the
# level file states them (tools/DemoLevel.h writes the same numbers).
WORLD_X = (-500.0, 500.0)
WORLD_Z = (500.0, 0.0)
SCREEN_LEFT_TOP = (112.0, 140.0)
SCREEN_RIGHT_BOTTOM = (912.0, 140.0 + 400.0 / 0.68)
# Virtual screen pixels per world unit (both ways, as drawn).
SCALE = 0.8

VIEW_MAP = "textures/maps/demo_view.dds"


def credits_text():
    text = "\r\n".join(CREDITS_LINES) + "\r\n"
    return b"\xff\xfe" + text.encode("utf-16-le")


def backdrop():
    """Parchment with a dark rim and a compass rose, under the view map."""
    c = Canvas(1024, 1024, (0, 0, 0, 255))
    c.vgradient(0, 0, 1024, 768, PARCHMENT_TOP, PARCHMENT_BOTTOM)
    c.frame(16, 16, 1008, 752, 10, RIM)
    c.centred_text(512, 40, "MAP", 6, INK)
    c.disc(940, 680, 36, RIM)
    c.disc(940, 680, 30, PARCHMENT_TOP)
    c.polygon([(940, 650), (948, 680), (940, 710), (932, 680)], INK)
    return c.dds()


def to_texture(x, z):
    """World (x, z) to the view map's texel: the virtual screen's y is 3/4
    of the texture's."""
    vx = SCREEN_LEFT_TOP[0] + (x - WORLD_X[0]) * SCALE
    vy = SCREEN_LEFT_TOP[1] + (WORLD_Z[0] - z) * SCALE
    return int(round(vx)), int(round(vy * 1024.0 / 768.0))


def world_rect(c, x0, z0, x1, z1, colour):
    ax, ay = to_texture(x0, z1)
    bx, by = to_texture(x1, z0)
    c.rect(min(ax, bx), min(ay, by), max(ax, bx), max(ay, by), colour)


def view_map():
    """The demo level from above: two rooms of 100-unit tiles, the wall
    between them with its doorway, the pool and the ramp of the second room
    and the two lamps; transparent around it."""
    c = Canvas(1024, 1024, (0, 0, 0, 0))
    tiles = ((205, 200, 185, 255), (190, 110, 70, 255))
    for room in range(2):
        x0 = -500 if room == 0 else 0
        for i in range(5):
            for j in range(5):
                world_rect(c, x0 + 100 * i, 100 * j, x0 + 100 * (i + 1), 100 * (j + 1), tiles[(room + i + j) % 2])
    # The outline of both rooms.
    ink = (60, 30, 10, 255)
    world_rect(c, -505, -5, 505, 0, ink)
    world_rect(c, -505, 500, 505, 505, ink)
    world_rect(c, -505, -5, -500, 505, ink)
    world_rect(c, 500, -5, 505, 505, ink)
    # The wall at x = 0, with its doorway (z 200..300).
    world_rect(c, -6, 0, 6, 200, ink)
    world_rect(c, -6, 300, 6, 500, ink)
    # The pool (x 200..400, z 20..180) and the ramp (x 400..490, z 300..470).
    world_rect(c, 200, 20, 400, 180, (60, 120, 200, 255))
    world_rect(c, 400, 300, 490, 470, (150, 150, 160, 255))
    for k in range(5):
        world_rect(c, 400, 300 + 34 * k, 490, 302 + 34 * k, (100, 100, 110, 255))
    # The lamps.
    for x, z, colour in ((-300, 200, (250, 210, 120, 255)), (300, 350, (150, 190, 255, 255))):
        tx, ty = to_texture(x, z)
        c.disc(tx, ty, 10, ink)
        c.disc(tx, ty, 7, colour)
    return c.dds()


def hud_sheet():
    """Transparent but for the marker: a bright red bar with a white core."""
    c = Canvas(1024, 1024, (0, 0, 0, 0))
    c.rect(339, 726, 417, 736, (230, 30, 20, 255))
    c.rect(343, 729, 413, 733, (255, 255, 255, 255))
    return c.dds()


def write_credits_map(folder):
    write(folder, "txt/credits.txt", credits_text())
    write(folder, "textures/maps/map.dds", backdrop())
    write(folder, VIEW_MAP, view_map())
    write(folder, "textures/Interface/hud_512.dds", hud_sheet())
