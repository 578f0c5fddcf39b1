"""The level view, in one run of "engine -loadlevel" on the stored 1024 x 768
window (a 1280 x 1024 screen), judged on frames the engine captured at known
game turns:
  loading  the loading screen shows the level's loading picture (well lit)
  level    a click leaves the loading screen into a level view that is not
           black (and differs from the loading screen)
  entities the level view shows both persons of the demo level: the guard's
           olive and the sentry's teal both show (in the camera check's view
           with the eye moved back, or one a second later: the sentry walks
           its round beyond the first view's edge and through the fire's glare)
  hero     the camera is on the hero (its engine log row), and the hero's
           violet cloth is drawn in the middle of the view some turns later
  fire     the torch fire of the first room flickers (its area changes between
           two views a second of game apart) and is brighter than the floor
           and wall around it
  swing    the plank hung from its post by a hinge swings: its area (bottom
           right, below the interface panel) changes between the fire check's
           two views while a floor area beside it stays the same
  camera   the level view is the game camera on the hero (the level fills most
           of the window), and wheel steps move the eye back (the camera's
           logged place moves, the view changes)
"""

import math
import re

import harness
from harness import changed, count, crop, half, lit, mask, mean, patches

NAME = "level"
CHECKS = ("loading", "level", "entities", "hero", "camera", "fire", "swing")
SCREEN = (1280, 1024)

HERO_ROW = "camera on the hero at"
# Game turns of the captures (one turn a frame on the test clock; 60 a second
# of game): the level view a second in, the hero half a second later, the fire
# and the plank a second of game apart (in the plank's swing after its push
# of turn 300).
LEVEL_TURN = 60
HERO_TURN = 90
FIRE_TURNS = (330, 390)
# The wheel's view: two seconds of game after the last wheel step, when the
# eye has closed on its new distance.
ZOOM_FRAMES = 120
# The game holds at this turn for the wheel (after the fire's views, before
# the level script's camera path flies at turn 760).
WHEEL_TURN = 420
WHEEL_STEPS = 6
STATE_EVERY = 30

CAPTURES = {
    "loading": "row+5:LoadLevelOld ok",
    "level": "turn:%d" % LEVEL_TURN,
    "hero": "turn:%d" % HERO_TURN,
    "fire1": "turn:%d" % FIRE_TURNS[0],
    "fire2": "turn:%d" % FIRE_TURNS[1],
    "zoom": harness.marker_trigger(0, ZOOM_FRAMES),
    "zoom2": harness.marker_trigger(0, ZOOM_FRAMES + 60),
}

# Colour rules of the persons' cloth (r, g, b from 0 to 1): the guard's olive
# (green over red over blue), the sentry's teal (green over blue over red), the
# hero's violet (red and blue both well above green, where the olive, the teal,
# the floor and the panel are not).
OLIVE = lambda r, g, b: (g > r + 0.05) & (g > b + 0.05) & (r > b)
TEAL = lambda r, g, b: (g > r + 0.05) & (b > r + 0.05) & (g > b)
VIOLET = lambda r, g, b: (r > g + 0.1) & (b > g + 0.1)
WHITE_HOT = lambda r, g, b: 0.212656 * r + 0.715158 * g + 0.072186 * b > 0.95


def box(cx, cy, size):
    return (cx - size // 2, cy - size // 2, size, size)


def share(w, h, x, y, bw, bh):
    """A box given in hundredths of the window."""
    return (w * x // 100, h * y // 100, w * bw // 100, h * bh // 100)


def judge_loading(s, loading):
    m = lit(loading.img)
    s.verdict("loading", m > 0.25, "level loaded, %.4f of the screen lit (at least 0.25; loading screen at "
              "turn %d)" % (m, loading.turn))


def judge_level(s, loading, level):
    # A level view fills the window: a lit share of 5% is far below any view
    # of the level and far above a black view with a few overlay texts. The
    # loading screen is left when at least half as many pixels changed as it
    # lit (its texts and pictures went away or were drawn over).
    loading_lit, m = lit(loading.img), lit(level.img)
    d = changed(loading.img, level.img)
    left = d > loading_lit / 2
    s.verdict("level", left and m > 0.05,
              "after a click: left the loading screen: %s (%.4f of the pixels changed, at least %.4f), %.4f of "
              "the screen lit (at least 0.05) at turn %d" % ("yes" if left else "no", d, loading_lit / 2, m,
                                                             level.turn))


def judge_entities(s, views):
    """Both persons in one of the views (the sentry walks in and out of the
    fire's glare, where its cloth is not teal)."""
    seen = []
    for v in views:
        h, w = v.img.shape[:2]
        small = half(v.img)
        olive, teal = count(mask(small, OLIVE)), count(mask(small, TEAL))
        # 75 pixels each on a window of 1280 x 1024, fewer on a smaller window.
        least = max(30, 75 * w * h // (1280 * 1024))
        seen.append((olive > least and teal > least, olive, teal, least, v.turn))
    ok = any(v[0] for v in seen)
    s.verdict("entities", ok, "%s: %s" % (
        "both persons in view" if ok else "not both persons in view",
        "; ".join("%d pixels of the guard's olive, %d of the sentry's teal (more than %d each at half size) at "
                  "turn %d" % v[1:] for v in seen)))


def judge_hero(s, row, hero):
    # The violet counted at half size in the middle of the view (a quarter of
    # the window in from each side, the interface panel left out).
    h, w = hero.img.shape[:2]
    middle = crop(hero.img, (w // 4, h * 15 // 100, w // 2, h * 6 // 10))
    violet = count(mask(half(middle), VIOLET))
    # The camera is put on the hero while the level starts: its row comes
    # before the capture's.
    s.verdict("hero", row is not None and row.index < hero.row.index and violet >= 300,
              "the camera on the hero (engine log row): %s; %d pixels of the hero's violet in the middle of the "
              "view (at least 300 at half size) at turn %d"
              % ("'%s'" % row.text if row else "no", violet, hero.turn))


def flame_patch(img):
    """The largest patch of white-hot pixels left of the interface panel (the
    flame's core; the lamps light the floor less brightly)."""
    h, w = img.shape[:2]
    found = patches(mask(crop(img, (0, 0, w * 76 // 100, h)), WHITE_HOT), min_area=30)
    return found[0] if found else None


def judge_fire(s, fire1, fire2):
    p = flame_patch(fire2.img) or flame_patch(fire1.img)
    if not p:
        s.verdict("fire", False, "no white-hot patch of 30 pixels left of the panel at turns %d and %d"
                  % (fire1.turn, fire2.turn))
        return
    fx, fy = int(p.x), int(p.y)
    # The patch's size r (the side of a square of its area): the flame box is
    # half of it, its surroundings lie 1.5 r away, the flicker is measured over
    # 1.5 r around it.
    r = max(16, int(math.sqrt(p.area)))
    sz = lambda n: int(n * r)
    d = changed(fire1.img, fire2.img, box(fx, fy, sz(1.5)))
    inner = mean(fire2.img, box(fx, fy, sz(0.5)))
    around = (mean(fire2.img, box(fx - sz(1.5), fy, sz(0.5))) + mean(fire2.img, box(fx + sz(1.5), fy, sz(0.5))) +
              mean(fire2.img, box(fx, fy + sz(1.5), sz(0.5)))) / 3
    s.verdict("fire", d > 0.01 and inner > around + 0.15,
              "the fire at (%d, %d), %d pixels: its area changed by %.4f between turns %d and %d (at least 0.01), "
              "brightness %.3f against %.3f around it (at least 0.15 more)"
              % (fx, fy, p.area, d, fire1.turn, fire2.turn, inner, around))


def judge_swing(s, fire1, fire2):
    h, w = fire1.img.shape[:2]
    swung = changed(fire1.img, fire2.img, share(w, h, 80, 55, 20, 25))
    floor = changed(fire1.img, fire2.img, share(w, h, 35, 55, 20, 25))
    s.verdict("swing", swung > 0.05 and floor <= 0.02,
              "the plank's area changed by %.4f between turns %d and %d (more than 0.05), the floor beside it by "
              "%.4f (at most 0.02)" % (swung, fire1.turn, fire2.turn, floor))


def camera_rows(s):
    """(log index, turn, place) of the camera's state rows."""
    out = []
    for i, text in enumerate(s.rows("engine")):
        m = harness.Scenario.STATE_CAMERA.match(text)
        if m:
            out.append((i, int(m.group(1)), tuple(float(m.group(k)) for k in (2, 3, 4))))
    return out


def judge_camera(s, level, zoom, first_wheel):
    filled = lit(level.img)
    z = changed(level.img, zoom.img)
    # The camera's first state row from the capture's turn on.
    s.wait_row(re.compile(r"^test: turn %d camera at" % (-(-zoom.turn // STATE_EVERY) * STATE_EVERY)), log="engine")
    cams = camera_rows(s)
    # The eye before the wheel (the last row logged before its first step) and
    # once the view was captured.
    before = [c for c in cams if c[0] < first_wheel.index][-1:]
    after = [c for c in cams if c[1] >= zoom.turn][:1]
    moved = math.dist(before[0][2], after[0][2]) if before and after else 0.0
    where = lambda c: "(%.1f, %.1f, %.1f) at turn %d" % (c[0][2] + (c[0][1],)) if c else "not logged"
    # Each wheel step moves the eye 50 further out: more than half of the
    # steps' way must show.
    s.verdict("camera", filled > 0.6 and z > 0.2 and moved > WHEEL_STEPS * 25,
              "the level fills %.4f of the window at turn %d (at least 0.6); %d wheel steps changed %.4f of the "
              "view at turn %d (at least 0.2); the eye moved %.1f (more than %d) from %s to %s"
              % (filled, level.turn, WHEEL_STEPS, z, zoom.turn, moved, WHEEL_STEPS * 25, where(before),
                 where(after)))


def run(s):
    s.start_engine("-loadlevel", capture=CAPTURES, state=STATE_EVERY, holds={"wheel": "turn:%d" % WHEEL_TURN})
    win = s.window()
    s.wait_row("LoadLevelOld ok", log="startup")
    loading = s.frame("loading")
    judge_loading(s, loading)

    # The loading screen waits for a key: a click, held until the game saw it.
    s.leave_loading(win)
    level = s.frame("level")
    judge_level(s, loading, level)

    hero_row = s.wait_row(HERO_ROW, log="engine")
    judge_hero(s, hero_row, s.frame("hero"))

    fire1, fire2 = s.frame("fire1"), s.frame("fire2")
    judge_fire(s, fire1, fire2)
    judge_swing(s, fire1, fire2)

    # The wheel moves the eye back one step a frame: with the game held, one
    # step a frame, then the marker whose release the view follows.
    s.hold("wheel")
    s.xdotool("mousemove", "--sync", win.x + win.w // 2, win.y + win.h // 2)
    steps = s.wheel(-1, WHEEL_STEPS)
    s.marker(0)
    s.run_on()
    zoom = s.frame("zoom")
    judge_camera(s, level, zoom, steps[0])
    judge_entities(s, [zoom, s.frame("zoom2")])
