"""The guard's shots, in one run of "engine -loadlevel" on the test clock, its
loading screen left with a click and the game camera moved back by wheel
steps (as in the events scenario: its view shows both rooms). At turn 4300 the
level script (demo/scripts/run/run.script) puts the second crate in the
second room with 12 hit points and the guard 280 units from it, pistol drawn,
facing it; from turn 4340 the guard shoots three times (a log row each).
Judged on the log rows and frames the engine captured at known game turns:
  roundtrip_blasts  at turn 4480 the level script saves the game (the
         sentry lies dead, the crate is broken); held at turn 4500, the quick
         load of that save (slot 13 copied into 14 by hand, F9) gives back
         what the save took, as the saves scenario's roundtrip check judges it
         (the hinged plank's outline in place)
  shots  the script's rows (the aim, three shots) are in the log; while the
         first shot flies its streak shows: a short bright orange-yellow dash
         (an additive quad) in each of three flight views, on the line from
         the guard's raised arm (its olive nearest the crate) to the crate,
         each further along than the one before and over a fifth of the way
         in all; none on that line in the view before the first shot; the
         crate breaks (its "level object 2 broke" row comes after the last
         flight view) and its part of the view (what changed most from the
         last flight view to one 15 frames after the row) changes by at
         least 0.3: the crate is gone from where it stood
Pixel thresholds are given for a 1024 x 768 window (the one the stored
settings ask for) and scaled to the window this screen gives.
"""

import math
import os
import shutil
import sys

import numpy as np

import harness
from harness import changed, mask, patches

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _roundtrip as rt  # noqa: E402

NAME = "shots"
CHECKS = ("shots", "roundtrip_blasts")
SCREEN = (1280, 1024)

STATE_EVERY = 10
WHEEL_STEPS = 6
# The level script's turns: the guard put in place, its first shot.
AIM_TURN, SHOT_TURN = 4300, 4340
# Before the guard is moved, with the guard in place before its first shot,
# and the views of the first shot's flight (its entry fires at frame 10, the
# shot leaves the arm at turn 4350 and reaches the crate about 12 turns later).
BEFORE_TURN, READY_TURN = 4290, 4330
FLIGHT_TURNS = (4350, 4353, 4356)
BROKE_ROW = "test: level object 2 broke"
# The broken crate's view: this many frames after its row (the pieces have
# flown apart, the guard's arm is still raised from the same shot).
AFTER_BROKE = 15
ROWS = ("level script: the guard aims at the crate (1) at (120, 0, 140) from (120, 0, 420)",
        "level script: the guard shoots at the crate, 1 of 3",
        "level script: the guard shoots at the crate, 2 of 3",
        "level script: the guard shoots at the crate, 3 of 3")

CAPTURES = {"before": "turn:%d" % BEFORE_TURN, "aimed": "turn:%d" % READY_TURN,
            "broken": "row+%d:%s" % (AFTER_BROKE, BROKE_ROW)}
CAPTURES.update({"f%d" % t: "turn:%d" % t for t in FLIGHT_TURNS})

# The streak's orange-yellow (colour 0xFFC08000 added onto the floor): red
# near full, green well up, blue low. The torch and the lamps light the floor
# orange too, so only what is new against the view before the shot counts.
STREAK = lambda r, g, b: (r > 0.8) & (g > 0.55) & (r - b > 0.3)
# The guard's olive (as in the events scenario).
OLIVE = lambda r, g, b: (g > r + 0.03) & (r > b + 0.08)
# The level script saves the game again at turn 4480 (save 2 of the run, after
# the blasts killed the sentry and the shots broke the crate); held at turn
# 4500, the quick load of that save follows.
CAPTURES.update({"saved_blasts": "row+1:test: saved state end, save 2",
                 "loaded_blasts": "row+1:test: loaded state end, load 1"})
LOAD_TURN = 4500
# The persons' colours (as in the saves scenario) and the level objects'
# parts of the view, in a 640 x 480 view.
PERSONS = (("olive", OLIVE),
           ("purple", lambda r, g, b: (r > g + 0.2) & (b > g + 0.2)),
           ("teal", lambda r, g, b: (g > r + 0.15) & (b > r + 0.1)))
VIEW = (0, 0, 640, 352)
OBJECTS = (("the hinged plank", (395, 245, 120, 52)),)


def scale(img):
    return img.shape[1] / 1024.0


def half_mask(m):
    return m[::2, ::2]


def along(p, a, b):
    """(share of the way from a to b, distance from the segment's line) of p."""
    (px, py), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    if not length2:
        return 0.0, math.dist(p, a)
    t = ((px - ax) * dx + (py - ay) * dy) / length2
    return t, abs(dx * (ay - py) - (ax - px) * dy) / math.sqrt(length2)


def dashes(img, before, a, b, k):
    """The new streak-coloured patches of the view (against `before`) that
    are dash-sized and solid (the streak's quads fill most of their box; the
    burning sentry's scattered sparks do not) and lie on the segment from a
    to b (within 12 pixels of its line, not before a nor past b): (share of
    the way, patch), nearest the line first."""
    m = mask(img.img, STREAK) & ~mask(before.img, STREAK)
    found = []
    for p in patches(m, 2):
        if p.area > 200 * k * k or p.area < 0.6 * p.box[2] * p.box[3]:
            continue
        t, off = along((p.x, p.y), a, b)
        if -0.1 <= t <= 1.05 and off <= 12 * k:
            found.append((off, t, p))
    return [(t, p) for _, t, p in sorted(found, key=lambda f: f[0])]


def judge_shots(s, before, ready, flights, broken):
    rows = s.rows("engine")
    missing = [r for r in ROWS if not any(t.startswith(r) for t in rows)]
    broke = s.find_row(BROKE_ROW, log="engine")
    k = scale(ready.img)
    first, last = flights[0], flights[-1]
    # The crate: what changed most between the last flight view and the view
    # after the break (at half size).
    diff = abs(last.img.astype(int) - broken.img.astype(int)).max(axis=2) > 40
    found = patches(half_mask(diff), max(8, int(60 * k * k)))
    crate = found[0] if found else None
    # The guard: its olive in the first flight view (arm raised); the muzzle
    # end is its olive pixel nearest the crate.
    olive = mask(first.img, OLIVE)
    body = patches(half_mask(olive), max(8, int(40 * k * k)))
    tip = None
    if crate and body:
        # The arm and the pistol may stand apart from the body's patch: the
        # olive within 200 pixels of the body.
        ys, xs = np.nonzero(olive)
        near = (xs - 2 * body[0].x) ** 2 + (ys - 2 * body[0].y) ** 2 <= (200 * k) ** 2
        xs, ys = xs[near], ys[near]
        if len(xs):
            i = int(np.argmin((xs - 2 * crate.x) ** 2 + (ys - 2 * crate.y) ** 2))
            tip = (float(xs[i]), float(ys[i]))
    ok = not missing and broke is not None and broke.index > last.row.index and crate is not None and tip is not None
    detail = "the guard's arm at %s, the crate at %s" % (
        "(%d, %d)" % tip if tip else "nowhere",
        "(%d, %d)" % (2 * crate.x, 2 * crate.y) if crate else "nowhere")
    gone = 0.0
    if ok:
        aim = (2 * crate.x, 2 * crate.y)
        seen = [(f, dashes(f, ready, tip, aim, k)) for f in flights]
        early = dashes(ready, before, tip, aim, k)
        ways = [d[0][0] if d else None for _, d in seen]
        on_line = all(w is not None for w in ways)
        onwards = on_line and all(b > a for a, b in zip(ways, ways[1:]))
        far = on_line and ways[-1] - ways[0] >= 0.2
        ok = on_line and onwards and far and not early
        detail += ("; a dash on the line from the arm to the crate in each flight view: %s (share of the way at "
                   "turns %s: %s; onwards: %s, over a fifth of the way: %s); none there before the "
                   "first shot (turn %d against %d): %s"
                   % ("yes" if on_line else "no", "/".join(str(f.turn) for f in flights),
                      "/".join("%.2f (%d px at (%d, %d))" % (d[0][0], d[0][1].area, d[0][1].x, d[0][1].y)
                               if d else "none" for _, d in seen),
                      "yes" if onwards else "no",
                      "yes" if far else "no",
                      ready.turn, before.turn, "none" if not early else "%d" % len(early)))
        x, y, w, h = crate.box
        gone = changed(last.img, broken.img, (2 * x, 2 * y, 2 * w, 2 * h))
        ok = ok and gone >= 0.3
    s.verdict("shots", ok,
              "%d of %d script rows%s; %s; the crate's row '%s': %s, after the last flight view: %s; its part of "
              "the view changed by %.3f from turn %d to %d (at least 0.3)"
              % (len(ROWS) - len(missing), len(ROWS),
                 " (missing: %s)" % ", ".join("[%s]" % r for r in missing) if missing else "", detail,
                 BROKE_ROW, "yes" if broke else "no",
                 "yes" if broke is not None and broke.index > last.row.index else "no", gone, last.turn,
                 broken.turn))


def round_trip(s):
    """The level after the blasts, saved by its script and quick-loaded."""
    s.wait_row("test: saved state end, save 2", log="engine")
    s.hold("load")
    profile = os.path.join(s.engine.user, harness.USER_SUBDIR, "Profile", "player")
    slot13, slot14 = (os.path.join(profile, "save%03d" % n) for n in (13, 14))
    shutil.rmtree(slot14, ignore_errors=True)
    shutil.copytree(slot13, slot14)
    s.hold_key("F9")
    s.run_on()
    saved, loaded = s.frame("saved_blasts"), s.frame("loaded_blasts")
    rt.judge(s, "roundtrip_blasts", saved, loaded, 2, 1, PERSONS, VIEW, OBJECTS)


def run(s):
    s.start_level_wheeled_back(CAPTURES, STATE_EVERY, WHEEL_STEPS, holds={"load": "turn:%d" % LOAD_TURN})
    before, ready = s.frame("before"), s.frame("aimed")
    flights = [s.frame("f%d" % t) for t in FLIGHT_TURNS]
    broken = s.frame("broken")
    s.wait_row("level script: the guard shoots at the crate, 3 of 3", log="engine")
    judge_shots(s, before, ready, flights, broken)
    round_trip(s)
