"""The map screen, in one run of "engine -loadlevel" on the test clock:
  map  in play, Tab shows the map screen (its row): the frame shows the demo
       level's view map (its two floor colours over most of the picture's
       area, which the level view does not) and the blinking marker's red
       where the level file's calibration puts the camera (its logged place); while it is shown the game does not step (two
       frames captured 30 frames apart show the same game turn); Tab again
       hides it (its row), and the game runs on: a frame some frames later
       is a later turn and shows the level again, not the map.
"""

import re

import harness
from harness import changed, count, mask

NAME = "mapscreen"
CHECKS = ("map",)
SCREEN = (1024, 768)

SHOWN_ROW = "test: map screen: shown at frame"
CLOSED_ROW = "test: map screen: closed at frame"
# Frames after the rows at which the views are captured: the marker's blink
# rises from 0 by 0.05 a frame, so 15 frames in it is three quarters opaque.
SHOWN_FRAMES = 15
PAUSED_FRAMES = 45
CLOSED_FRAMES = 60

CAPTURES = {
    "play": "turn:60",
    "map": "row+%d:%s" % (SHOWN_FRAMES, SHOWN_ROW),
    "map_later": "row+%d:%s" % (PAUSED_FRAMES, SHOWN_ROW),
    "after": "row+%d:%s" % (CLOSED_FRAMES, CLOSED_ROW),
}

# The view map's floor tiles (tools/make_demo_credits_map.py): a pale stone
# and a brick red, seen through the engine's colour conversion.
STONE = lambda r, g, b: (r > 0.7) & (g > 0.7) & (b > 0.6) & (abs(r - g) < 0.06)
BRICK = lambda r, g, b: (r > 0.6) & (g > 0.33) & (g < 0.55) & (b > 0.2) & (b < 0.36)
# The marker: a red bar (230, 30, 20) over the floor at its blink's alpha.
MARKER = lambda r, g, b: (r > 0.55) & (g < 0.35) & (b < 0.3) & (r > g + 0.35)


# The demo level file's calibration (tools/DemoLevel.h): world corners as
# stored (x, z) and the picture's corners on the 1024 x 768 virtual screen.
WORLD_LT, WORLD_RB = (-500.0, 500.0), (500.0, 0.0)
PIC_LT, PIC_RB = (112.0, 140.0), (912.0, 728.235)
# How far from its place the marker's centre may be (pixels of the window).
MARKER_SLACK = 24
STATE_EVERY = 30


def marker_place(camera, w, h):
    """Where the map screen centres the marker for a camera at (x, z)."""
    x = PIC_LT[0] + abs(PIC_LT[0] - PIC_RB[0]) / abs(WORLD_LT[0] - WORLD_RB[0]) * abs(camera[0] - WORLD_LT[0])
    y = PIC_LT[1] + abs(PIC_LT[1] - PIC_RB[1]) / abs(WORLD_LT[1] - WORLD_RB[1]) * abs(camera[1] - WORLD_LT[1]) * 0.68
    return x * w / 1024.0, y * h / 768.0


def floor_share(img):
    h, w = img.shape[:2]
    return (count(mask(img, STONE)) + count(mask(img, BRICK))) / float(w * h)


def run(s):
    # The game holds at turn 60: the map is shown for the same frames on
    # every machine (frames go on while it shows, and the level's timed
    # triggers with them).
    s.start_engine("-loadlevel", capture=CAPTURES, state=STATE_EVERY, holds={"map": "turn:60"})
    win = s.window()
    s.leave_loading(win)
    s.hold("map")
    play = s.frame("play")
    s.activate(win)
    s.hold_key("Tab")
    shown = s.wait_row(re.compile(r"^%s (\d+)" % re.escape(SHOWN_ROW)), log="engine")
    s.step(PAUSED_FRAMES + 2)
    view, later = s.frame("map"), s.frame("map_later")
    s.hold_key("Tab")
    closed = s.wait_row(re.compile(r"^%s (\d+)" % re.escape(CLOSED_ROW)), log="engine", after=shown)
    s.run_on()
    after = s.frame("after")

    floor_play, floor_map, floor_after = floor_share(play.img), floor_share(view.img), floor_share(after.img)
    h, w = view.img.shape[:2]
    # The camera's place at the last state row before the map showed (the
    # game does not step while it shows).
    camera = None
    for turn, state in sorted(s.states().items()):
        if turn <= view.turn and state.camera:
            camera = state.camera
    want = marker_place((camera[0], camera[2]), w, h) if camera else None
    found = harness.patches(mask(view.img, MARKER), min_area=8)
    near = [p for p in found if want and abs(p.x - want[0]) <= MARKER_SLACK and abs(p.y - want[1]) <= MARKER_SLACK]
    paused = view.turn == later.turn
    runs_on = after.turn > later.turn
    back = changed(view.img, after.img)
    ok = (floor_map > 0.3 and floor_play < 0.15 and floor_after < 0.15 and bool(near) and paused and runs_on
          and back > 0.3)
    where = ("camera at (%.0f, %.0f) -> marker expected at (%.0f, %.0f)" % (camera[0], camera[2], want[0], want[1])
             if camera else "no camera row")
    s.verdict("map", ok,
              "Tab showed the map ('%s'): %.3f of the frame in the view map's floor colours at turn %d (at least "
              "0.3; %.3f in play at turn %d and %.3f after closing, at most 0.15); %s, red patches at %s (one "
              "within %d pixels); the game paused: turn %d at frame %d and turn %d at frame %d (the same); Tab "
              "again closed it ('%s'), the game ran on to turn %d (later) and %.3f of the view changed from the "
              "map (more than 0.3)"
              % (shown.text, floor_map, view.turn, floor_play, play.turn, floor_after, where,
                 ", ".join("(%.0f, %.0f) %d px" % (p.x, p.y, p.area) for p in found[:4]) or "none", MARKER_SLACK,
                 view.turn, view.frame, later.turn, later.frame, closed.text, after.turn, back))
