"""The in-game interface and the hero's orders, in one run of "engine
-loadlevel" on the test clock, its loading screen left with a click and the
game camera moved back by wheel steps (as in the events scenario). The game
is held at known turns while the game's cursor is moved (by relative mouse
motion, as the widgets scenario moves it) and clicked, so every click reaches
the same game turn on every machine. Judged on the engine's state rows, the
level script's rows and frames the engine captured at known game turns:
  hud     the HUD is drawn and the level's first line is shown and ends: the
          level script's first turn started dialog line 1 (its row) and at
          turn 300 the line has ended (its row gives the dialog mode 0); at
          turn 20 the subtitle's white text shows in its dark band at five
          sixths of the height, at turn 300 it is gone; the HUD's counters
          (time, actions, rating) show white text at the band's right end in
          both views, and the time counter counts down between them
  orders  at turn 200 a left click on the floor beside the hero walks the
          hero: its logged behaviour is the move and its place moves at least
          60 units by turn 300, and on screen its purple comes nearer the
          clicked point; at turn 485 a left click on the guard (standing at a
          point of its patrol in the first room) sends the hero to it: its
          behaviour becomes the action, a projectile is launched by the hero
          (its test row) and the level script's goal row follows; the level
          then ends as the in-game interface rules it: the statistics screen
          (its dark page over the whole view, its lines of text in the
          interface's red) shows after the hero's gesture
Pixel thresholds are given for a 1024 x 768 window (the one the stored
settings ask for) and scaled to the window this screen gives.
"""

import math
import os
import re
import sys

import numpy as np

import harness
from harness import count, mask, patches

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402

NAME = "orders"
CHECKS = ("hud", "orders")
SCREEN = (1024, 768)

STATE_EVERY = 10
WHEEL_STEPS = 6
FLOOR_TURN, GUARD_TURN = 200, 485
# The floor click's offset from the hero's middle on screen (pixels of a
# 1024 wide view): down and to the right, on the first room's floor beside
# the web.
FLOOR_OFFSET = (112, 64)
STARTED_ROW = "level script: dialog line 1 started (1)"
ENDED_ROW = "level script: dialog line mode at turn 300: 0"
GOAL_ROW = "level script: goal met at turn"
SHOT_ROW = "test: projectile \\d+ launched by entity %d"
# The statistics screen: frames after the goal's row (the win gesture starts
# 2.5 s of game after it and the screen opens when it ends; the game is then
# held, but the level's camera path, which starts 25 s of clock into the
# level and hides the interface, comes later).
STATS_AFTER = 165
CAPTURES = {"t20": "turn:20", "t300": "turn:300", "floor": "turn:195", "guard": "turn:480",
            "stats": "row+%d:%s" % (STATS_AFTER, GOAL_ROW)}

PURPLE = lambda r, g, b: (r > 0.35) & (b > 0.5) & (g < 0.3)
OLIVE = lambda r, g, b: (g > r + 0.03) & (r > b + 0.08)
WHITE = lambda r, g, b: (r > 0.85) & (g > 0.85) & (b > 0.85)
# The interface's text colour (101, 24, 0) drawn on the dark page.
INTERFACE_RED = lambda r, g, b: (r > 0.25) & (r > 2.5 * g) & (b < 0.15)


def scale(img):
    return img.shape[1] / 1024.0


def biggest(img, rule, min_area):
    found = patches(mask(img, rule), min_area)
    return max(found, key=lambda p: p.area) if found else None


def share_box(img, left, top, right, bottom):
    """A box (x, y, w, h) in pixels from shares of the view."""
    h, w = img.shape[:2]
    return (int(left * w), int(top * h), int((right - left) * w), int((bottom - top) * h))


def subtitle_ink(img):
    # The band's first line: from five sixths of the height, the left half.
    return count(mask(img, WHITE), share_box(img, 0.0, 5.0 / 6, 0.45, 5.0 / 6 + 0.04))


def counter_box(img):
    return share_box(img, 880 / 1024.0, 640 / 768.0, 1000 / 1024.0, 700 / 768.0)


def judge_hud(s, t20, t300):
    rows = s.rows("engine")
    started = any(r.startswith(STARTED_ROW) for r in rows)
    ended = any(r.startswith(ENDED_ROW) for r in rows)
    k = scale(t20.img)
    ink_on, ink_off = subtitle_ink(t20.img), subtitle_ink(t300.img)
    shown = ink_on >= 40 * k * k and ink_off * 4 <= ink_on
    counters = [count(mask(f.img, WHITE), counter_box(f.img)) for f in (t20, t300)]
    hud = all(c >= 30 * k * k for c in counters)
    x, y, w, h = counter_box(t20.img)
    time_box = (x, y, w, h // 2)
    ticking = harness.changed(t20.img, t300.img, time_box) > 0.01
    s.verdict("hud", started and ended and shown and hud and ticking,
              "row '%s': %s; row '%s': %s; the subtitle's white in its band: %d pixels at turn %d (at least %d), "
              "%d at turn %d (at most a quarter); the HUD counters' white: %s (at least %d each); the time "
              "counter changed from turn %d to %d: %s"
              % (STARTED_ROW, "yes" if started else "no", ENDED_ROW, "yes" if ended else "no", ink_on, t20.turn,
                 int(40 * k * k), ink_off, t300.turn, "/".join(str(c) for c in counters), int(30 * k * k),
                 t20.turn, t300.turn, "yes" if ticking else "no"))


def hero_rows(states):
    out = []
    for t in sorted(states):
        for e in states[t].entities.values():
            if e.name == "hero":
                out.append((t, e))
    return out


def place_at(rows, turn):
    before = [e for t, e in rows if t <= turn]
    return before[-1] if before else None


def judge_orders(s, floor, walked, clicks, stats):
    states = s.states()
    hero = hero_rows(states)
    hero_id = hero[0][1].id if hero else -1
    k = scale(floor.img)
    # The walk: its behaviour and place.
    start, end = place_at(hero, FLOOR_TURN - 10), place_at(hero, 300)
    moving = any(e.behaviour == "2" for t, e in hero if FLOOR_TURN < t <= 300)
    moved = math.dist(start.pos, end.pos) if start and end else 0.0
    # On screen: the hero's purple nearer the clicked point.
    click = clicks.get("floor")
    before, after = biggest(floor.img, PURPLE, int(20 * k * k)), biggest(walked.img, PURPLE, int(20 * k * k))
    nearer = None
    if click and before and after:
        point = (click[0] / clicks["scale"], click[1] / clicks["scale"])
        d0, d1 = math.dist((before.x, before.y), point), math.dist((after.x, after.y), point)
        nearer = (d0, d1)
    walk_ok = moving and moved >= 60 and nearer is not None and nearer[1] < 0.6 * nearer[0]
    # The action on the guard, the shot and the goal.
    acting = any(e.behaviour == "31" for t, e in hero if GUARD_TURN < t <= 700)
    shot = s.find_row(re.compile("^" + SHOT_ROW % hero_id), log="engine") if hero_id >= 0 else None
    goal = s.find_row(GOAL_ROW, log="engine")
    # The statistics screen: dark and even over the middle of the view, with
    # red lines of text below the middle.
    page = stats.img[int(0.15 * stats.img.shape[0]):int(0.5 * stats.img.shape[0]),
                     int(0.2 * stats.img.shape[1]):int(0.8 * stats.img.shape[1])].astype(float) / 255.0
    dark = float(page.mean()) < 0.25 and float(page.std()) < 0.08
    lines = count(mask(stats.img, INTERFACE_RED), share_box(stats.img, 0.3, 0.55, 0.7, 0.72))
    stats_ok = dark and lines >= 60 * k * k
    act_ok = acting and shot is not None and goal is not None
    s.verdict("orders", walk_ok and act_ok and stats_ok,
              "the floor click at turn %d (at %s): the hero's behaviour was the move: %s; it moved %.0f units "
              "(at least 60) from %s to %s; its purple from %s to %s of the clicked point (nearer by at least "
              "0.4); the guard click at turn %d (at %s): the hero's behaviour was the action: %s, its shot's row: "
              "%s, the goal's row: %s; the statistics screen %d frames after it: its page dark and even (mean "
              "%.3f, spread %.3f): %s, its red lines: %d pixels (at least %d)"
              % (FLOOR_TURN, clicks.get("floor"), "yes" if moving else "no", moved,
                 start.pos if start else None, end.pos if end else None,
                 "%.0f" % nearer[0] if nearer else "-", "%.0f px" % nearer[1] if nearer else "-",
                 GUARD_TURN, clicks.get("guard"), "yes" if acting else "no", "yes" if shot else "no",
                 "yes" if goal else "no", STATS_AFTER, float(page.mean()), float(page.std()),
                 "yes" if dark else "no", lines, int(60 * k * k)))


def click_at(s, w, name, frame, point):
    """Holds at the turn NAME, moves the game's cursor to the point (pixels
    of the captured frame) and clicks there; returns the point in window
    pixels."""
    factor = w.w / float(frame.img.shape[1])
    at = (int(point[0] * factor), int(point[1] * factor))
    s.hold(name)
    cp.cursor_to(s, w, at[0] / float(w.w), at[1] / float(w.h))
    cp.click_here(s)
    s.run_on()
    return at, factor


def run(s):
    s.start_engine("-loadlevel", capture=CAPTURES, state=STATE_EVERY,
                   holds={"wheel": "turn:30", "floor": "turn:%d" % FLOOR_TURN, "guard": "turn:%d" % GUARD_TURN})
    w = s.window()
    s.leave_loading(w)
    s.hold("wheel")
    s.wheel(-1, WHEEL_STEPS)
    s.run_on()
    t20 = s.frame("t20")
    clicks = {}
    floor = s.frame("floor")
    k = scale(floor.img)
    hero = biggest(floor.img, PURPLE, int(20 * k * k))
    if hero is None:
        raise harness.NotReached("not reached: the hero's purple in the view at turn %d" % floor.turn)
    clicks["floor"], clicks["scale"] = click_at(s, w, "floor", floor,
                                                (hero.x + FLOOR_OFFSET[0] * k, hero.y + FLOOR_OFFSET[1] * k))
    guard = s.frame("guard")
    olive = biggest(guard.img, OLIVE, int(40 * k * k))
    if olive is None:
        raise harness.NotReached("not reached: the guard's olive in the view at turn %d" % guard.turn)
    clicks["guard"], _ = click_at(s, w, "guard", guard, (olive.x, olive.y))
    t300 = s.frame("t300")
    stats = s.frame("stats")
    judge_hud(s, t20, t300)
    judge_orders(s, floor, t300, clicks, stats)
