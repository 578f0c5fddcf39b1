"""What the demo level does by itself, in one run of "engine -loadlevel" on
the test clock, its loading screen left with a click and the game camera moved
back by wheel steps so that its view shows both rooms (the hero, the guard's
route, the crate the level script moves and the place it puts the sentry).
Judged on the engine's state rows (ENGINE_TEST_STATE), the level script's rows
and frames the engine captured at known game turns:
  path     the demo's camera path flies down into the second room and back:
           the camera's logged place leaves the game camera's (more than 300
           units; at its lowest it is in the second room, x > 0, under 300
           high) and comes back to it exactly; the view during the flight
           differs from the one before it (more than 0.3 of the pixels), the
           one after it is the game camera's again (less than 0.12 differ)
  patrol   the guard walks its patrol route: its logged place comes within 60
           units of each of the route's three points and never drops below
           the floor; in the views once a second of clock its olive cloth
           (what is olive in fewer than half of the views: the pistols lie
           still) is seen in at least two places 25 pixels (of a 1024 wide
           window) apart, and wherever it is seen the floor around it is lit
  scripts  the start-up and level scripts ran: their rows are in the engine
           log, the broken helper's error row names its file and line, the
           level script's first turn tinted the panel's logo orange, and at
           its turn 2400 it moved the second crate three metres along +z (its
           row gives both places) which shows on screen: the crate's part of
           the view changes from turn 2390 to 2410 clearly more than from 2380
           to 2390
  push     at turn 2700 the level script makes the crate jump: its logged
           height rises more than a metre above where it stood and it comes
           to rest on the floor where it stood (within 40 units, tilted or
           not); on screen the crate's part of the view changes clearly more
           during the jump than without it, and less than half that once it
           is down
  entityapi at the crate's turn the level script finds the sentry by its ID
           and puts it at (-250, 80) (its row); the state rows have it there,
           standing (its behaviour), from then on until the blasts, and
           elsewhere before; its teal cloth shows at the new place in view,
           where there was (almost) none before, and still there at turn 2690
  boom     at turn 3600 the level script sets off a small blast beside the
           crate (its row): the blast throws the crate (its logged place moves)
           and the crate's part of the view changes more than in the same time
           before it
  ragdoll  from turn 3700 the level script's three small blasts beside the
           sentry (their rows) kill it (its row; in the state rows its
           health drops to none and it is dying), and its body lies in view
           once the smoke has cleared: a teal patch below where it stood,
           where there was no teal before the blasts, at rest between two
           views three seconds of game apart
Pixel thresholds given for a 1024 x 768 window (the one the stored settings
ask for) are scaled to the window this screen gives.
"""

import math
import os
import re

import harness
from harness import changed, count, crop, half, lit, mask, patches

NAME = "events"
CHECKS = ("path", "patrol", "scripts", "push", "entityapi", "boom", "ragdoll")
SCREEN = (800, 600)

STATE_EVERY = 10
# Wheel steps that move the game camera back (50 units each): its view then
# shows both rooms.
WHEEL_STEPS = 6
# Views once a second of clock, from eight seconds on (the wheel's eye has
# settled) to past the camera path, which starts 25 seconds into the level.
RATE = harness.TEST_CLOCK
VIEW_TURNS = list(range(8 * RATE, 40 * RATE + 1, RATE))
# The level script's turns (demo/scripts/run/run.script).
MOVE_TURN, PUSH_TURN, CRATE_BLAST_TURN, SENTRY_BLAST_TURN = 2400, 2700, 3600, 3700
JUMP_TURNS = list(range(PUSH_TURN + 5, PUSH_TURN + 35, 5))
# The body once the smoke of the blasts has cleared, and three seconds of
# game (60 turns a second) later.
BODY_TURNS = (4000, 4180)

CAPTURES = {"v%04d" % t: "turn:%d" % t for t in VIEW_TURNS}
CAPTURES.update({
    "premove0": "turn:%d" % (MOVE_TURN - 20), "premove": "turn:%d" % (MOVE_TURN - 10),
    "moved": "turn:%d" % (MOVE_TURN + 10),
    "prepush0": "turn:%d" % (PUSH_TURN - 20), "prepush": "turn:%d" % (PUSH_TURN - 10),
    "landed": "turn:%d" % (PUSH_TURN + 200),
    "preboom0": "turn:%d" % (CRATE_BLAST_TURN - 20), "preboom": "turn:%d" % (CRATE_BLAST_TURN - 10),
    "boom1": "turn:%d" % (CRATE_BLAST_TURN + 5), "boom2": "turn:%d" % (CRATE_BLAST_TURN + 20),
    "boom3": "turn:%d" % (CRATE_BLAST_TURN + 50),
    "presentry": "turn:%d" % (SENTRY_BLAST_TURN - 10),
    "body1": "turn:%d" % BODY_TURNS[0], "body2": "turn:%d" % BODY_TURNS[1],
})
CAPTURES.update({"jump%d" % t: "turn:%d" % t for t in JUMP_TURNS})

# Colour rules (r, g, b from 0 to 1): the guard's olive (green above red, red
# above blue; the sentry's teal has blue above red, the floor's terracotta red
# above green, the hero's violet green below both) and the sentry's teal
# (green and blue over red, green over blue).
OLIVE = lambda r, g, b: (g > r + 0.03) & (r > b + 0.08)
TEAL = lambda r, g, b: (g > r + 0.05) & (b > r + 0.05) & (g > b)

GUARD, SENTRY = 0, 1
# Behaviours of the state rows: standing where put, dying.
STAY, DYING = 1, 15
GUARD_ROUTE = ((-100.0, 0.0, 300.0), (180.0, 0.0, 250.0), (300.0, 0.0, 380.0))
SENTRY_PLACE = (-250.0, 80.0)
CRATE_ROW = re.compile(r"^level script: turn (\d+) crate at \(([-\d.]+), ([-\d.]+), ([-\d.]+)\)")
MOVE_ROW = re.compile(r"^level script: crate moved \((-?\d+)\) from \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) "
                      r"to \(([-\d.]+), ([-\d.]+), ([-\d.]+)\)")
SENTRY_ROW = re.compile(r"^level script: sentry 1 moved from \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) "
                        r"to \(([-\d.]+), ([-\d.]+), ([-\d.]+)\)")
SCRIPT_ROWS = ("startup script: settings applied", "level script: game variable 5 is",
               "level script: crate moved (1)", "level script: logo tinted (1)",
               "LUA_ERRRUN in [scripts/demo/broken.script]", "scripts/demo/broken.script:3:")


# --- helpers ------------------------------------------------------------------

def box_of(img, x, y, w, h):
    """A box given in shares of the image's width and height."""
    ih, iw = img.shape[:2]
    return (int(x * iw), int(y * ih), int(w * iw), int(h * ih))


def crate_area(img, tall=0.20):
    """Where the level script's crate stands in the view (and the floor just
    below it, where the blast goes off): 40-56 % across, 52 % down, clear of
    the swinging plank and the walking persons."""
    return box_of(img, 0.40, 0.52, 0.16, tall)


def scale(img):
    """The window's width against the 1024 the pixel thresholds are given for."""
    return img.shape[1] / 1024.0


def row_index(s, pattern):
    row = s.find_row(pattern, log="engine")
    return row.index if row else None


def crate_rows(s):
    out = {}
    for text in s.rows("engine"):
        m = CRATE_ROW.match(text)
        if m:
            out[int(m.group(1))] = tuple(float(m.group(i)) for i in (2, 3, 4))
    return out


def cameras(states):
    return sorted((t, st.camera) for t, st in states.items() if st.camera)


def entity_track(states, eid):
    return sorted((t, st.entities[eid]) for t, st in states.items() if eid in st.entities)


def same_place(a, b, within=1.0):
    return a is not None and b is not None and math.dist(a, b) <= within


def fmt(p):
    return "(%s)" % ", ".join("%.1f" % v for v in p) if p else "none"


def largest(m, min_area=3):
    found = patches(m, min_area)
    return found[0] if found else None


# --- path -------------------------------------------------------------------------

def judge_path(s, views, states):
    cams = cameras(states)
    first = VIEW_TURNS[0]
    game = next((c for t, c in cams if t == first), None)
    if game is None:
        s.verdict("path", False, "no camera row at turn %d (ENGINE_TEST_STATE=%d)" % (first, STATE_EVERY))
        return
    last = VIEW_TURNS[-1]
    away = [(t, c) for t, c in cams if first < t <= last and not same_place(c, game)]
    if not away:
        s.verdict("path", False, "the camera stayed at the game camera's %s from turn %d to %d: no flight"
                  % (fmt(game), first, last))
        return
    start, end = away[0][0], away[-1][0]
    gaps = [t for t, c in cams if start <= t <= end and same_place(c, game)]
    far = max(math.dist(c, game) for _, c in away)
    low_turn, low = min(away, key=lambda tc: tc[1][1])
    back = [c for t, c in cams if end < t <= last]
    handed_back = bool(back) and all(same_place(c, game) for c in back)
    into_room = low[0] > 0 and low[1] < 300
    # The views: the last before the flight, the one at its lowest point (the
    # views fall on the camera rows' turns) and the first a second after it.
    before = [v for v in views if v.turn < start - STATE_EVERY]
    during = [v for v in views if start <= v.turn <= end]
    after = [v for v in views if v.turn >= end + RATE]
    if not before or not during or not after:
        s.verdict("path", False, "the flight from turn %d to %d leaves no view before, during and after it "
                  "(views at turns %d to %d)" % (start, end, first, last))
        return
    cam_at = dict(cams)
    before, after = before[-1], after[0]
    during = min(during, key=lambda v: cam_at.get(v.turn, (0, 1e9, 0))[1])
    moved = changed(before.img, during.img)
    same = changed(before.img, after.img)
    ok = (not gaps and far > 300 and into_room and handed_back and moved > 0.3 and same < 0.12)
    s.verdict("path", ok,
              "the camera left the game camera's %s at turn %d and was back at turn %d (%s); it went %.0f units "
              "away (more than 300), lowest at %s at turn %d (in the second room: x > 0, under 300 high: %s); "
              "back at the game camera's place from then to turn %d: %s; the view at turn %d differs from the "
              "one at turn %d by %.4f (more than 0.3), the view at turn %d by %.4f (less than 0.12)"
              % (fmt(game), start, end + STATE_EVERY,
                 "without a break" if not gaps else "but at its place at turns %s" % gaps[:5],
                 far, fmt(low), low_turn, "yes" if into_room else "no", last, "yes" if handed_back else "no",
                 during.turn, before.turn, moved, after.turn, same))
    return before, during, after


# --- patrol -----------------------------------------------------------------------

def guard_seen(views):
    """(view, patch) of the guard in each view where it shows: its olive, less
    what is olive in at least half of the views (the pistols, the guard
    wherever it stood that long), at half size."""
    masks = [mask(half(v.img), OLIVE) for v in views]
    if not masks:
        return []
    still = sum(m.astype(int) for m in masks) * 2 >= len(masks)
    least = max(8, int(60 * scale(views[0].img) ** 2))
    seen = []
    for v, m in zip(views, masks):
        p = largest(m & ~still, least)
        if p:
            seen.append((v, p))
    return seen


def judge_patrol(s, views, states):
    track = entity_track(states, GUARD)
    if not track:
        s.verdict("patrol", False, "no state rows of the guard (entity %d)" % GUARD)
        return
    nearest = [min(math.dist((e.pos[0], e.pos[2]), (p[0], p[2])) for _, e in track) for p in GUARD_ROUTE]
    reached = [d <= 60 for d in nearest]
    lowest_turn, lowest = min(((t, e.pos[1]) for t, e in track), key=lambda te: te[1])
    way = sum(math.dist(a.pos, b.pos) for (_, a), (_, b) in zip(track, track[1:]))
    rows_ok = all(reached) and lowest > -20
    rows = ("its state rows (turns %d to %d) walk %.0f units, come within %s of the route's points %s (at most 60 "
            "each), lowest %.1f at turn %d (not below -20)"
            % (track[0][0], track[-1][0], way, "/".join("%.0f" % d for d in nearest),
               "/".join(fmt(p[::2]) for p in GUARD_ROUTE), lowest, lowest_turn))
    seen = guard_seen(views)
    k = scale(views[0].img) if views else 1.0
    spread, places, dark = 0.0, [], []
    for v, p in seen:
        x, y = 2 * p.x, 2 * p.y
        places.append("turn %d (%d, %d)" % (v.turn, x, y))
        side = max(int(40 * k), int(2 * 2 * math.sqrt(p.area)))
        floor = lit(v.img, (int(x) - side // 2, int(y) - side // 2, side, side))
        if floor < 0.8:
            dark.append("turn %d: %.2f" % (v.turn, floor))
    for i, (_, a) in enumerate(seen):
        for _, b in seen[i + 1:]:
            spread = max(spread, 2 * math.dist((a.x, a.y), (b.x, b.y)))
    least = 25 * k
    # It walks on the level's lit floor (not off into the dark): lit floor
    # around it in most views (at the view's edge a wall's shade may come near).
    floor_ok = 2 * len(dark) < len(seen)
    view_ok = len(seen) >= 2 and spread >= least and floor_ok
    s.verdict("patrol", rows_ok and view_ok,
              "%s; in %d views (turns %d to %d, game camera) the guard's olive is seen %d times%s, %.0f pixels apart "
              "(at least %.0f); lit floor around it (at least 0.8, in more than half of the views) %s"
              % (rows, len(views), views[0].turn if views else 0, views[-1].turn if views else 0, len(seen),
                 (" at " + ", ".join(places[:8])) if places else "", spread, least,
                 ("everywhere" if seen else "nowhere seen") if not dark else
                 "in %d of %d, not at %s" % (len(seen) - len(dark), len(seen), ", ".join(dark))))
    return [v for v, _ in seen]


# --- the level script's events ------------------------------------------------------

def judge_scripts(s, premove0, premove, moved, first_view):
    rows = s.rows("engine")
    missing = [r for r in SCRIPT_ROWS if not any(r in t for t in rows)]
    move_at = row_index(s, MOVE_ROW)
    # The move row lies between the captures of turns 2390 and 2410.
    in_turn = move_at is not None and premove.row.index < move_at < moved.row.index
    m = MOVE_ROW.match(rows[move_at]) if move_at is not None else None
    went = None
    if m:
        a = tuple(float(m.group(i)) for i in (2, 3, 4))
        b = tuple(float(m.group(i)) for i in (5, 6, 7))
        went = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
    three_metres = went is not None and same_place(went, (0.0, 0.0, 300.0), 1.0)
    area = crate_area(premove.img)
    still = changed(premove0.img, premove.img, area)
    d = changed(premove.img, moved.img, area)
    # The middle of the panel's logo (880-912, 40-72 of 1024 x 768): tinted
    # orange, its blue is well under its red (untinted about 0.83).
    logo = crop(first_view.img, box_of(first_view.img, 880 / 1024, 40 / 768, 32 / 1024, 32 / 768))
    r, _, b = (logo.reshape(-1, 3).astype(float).mean(axis=0) if logo.size else (0.0, 0.0, 255.0))
    tint = b / (r + 0.001)
    ok = not missing and in_turn and three_metres and d > 2 * still + 0.003 and tint < 0.64
    s.verdict("scripts", ok,
              "%d of %d script rows in the engine log%s; the crate's move row %s between the captures of turns %d "
              "and %d, it went %s (three metres along +z); the move changed %.4f of the crate's part of the view "
              "(more than twice %.4f + 0.003, turns %d to %d); logo blue/red %.3f at turn %d (under 0.64)"
              % (len(SCRIPT_ROWS) - len(missing), len(SCRIPT_ROWS),
                 (" (missing: %s)" % ", ".join("[%s]" % r for r in missing)) if missing else "",
                 "lies" if in_turn else "does not lie", premove.turn, moved.turn, fmt(went), d, still,
                 premove0.turn, premove.turn, tint, first_view.turn))


def judge_push(s, prepush0, prepush, jumps, landed):
    pushed = s.find_row("level script: crate pushed (1)", log="engine")
    crate = crate_rows(s)
    stood = crate.get(PUSH_TURN - 10)
    during = [(t, p) for t, p in sorted(crate.items()) if PUSH_TURN < t <= PUSH_TURN + 200]
    rest = [p for t, p in sorted(crate.items()) if PUSH_TURN + 150 <= t <= PUSH_TURN + 200]
    height = max((p[1] for _, p in during), default=None)
    end = rest[-1] if rest else None
    at_rest = len(rest) >= 2 and all(same_place(p, end, 1.0) for p in rest)
    rose = stood is not None and height is not None and height - stood[1] > 100
    down = (stood is not None and end is not None and abs(end[1] - stood[1]) <= 40 and
            math.dist((end[0], end[2]), (stood[0], stood[2])) <= 40)
    area = crate_area(prepush.img)
    still = changed(prepush0.img, prepush.img, area)
    most, most_turn = max((changed(prepush.img, j.img, area), j.turn) for j in jumps)
    back = changed(prepush.img, landed.img, area)
    ok = pushed is not None and rose and down and at_rest and most > 2 * still + 0.005 and back < most / 2
    s.verdict("push", ok,
              "push row: %s; the crate stood at %s (turn %d), rose to %s high (more than 100 above), came to rest "
              "at %s (%s; within 40 of where it stood: %s); on screen the jump changed %.4f of the crate's part of "
              "the view at turn %d (more than twice %.4f + 0.005, turns %d to %d), %.4f at turn %d once it was "
              "down (less than half the jump)"
              % ("yes" if pushed else "no", fmt(stood), PUSH_TURN - 10,
                 "%.1f" % height if height is not None else "none", fmt(end),
                 "still over its last rows" if at_rest else "still moving", "yes" if down else "no",
                 most, most_turn, still, prepush0.turn, prepush.turn, back, landed.turn))


def teal_near(m, at, side):
    x, y = at
    return count(m, (int(x) - side // 2, int(y) - side // 2, side, side))


def judge_entityapi(s, states, premove, moved, prepush):
    row = s.find_row(SENTRY_ROW, log="engine")
    track = entity_track(states, SENTRY)
    put = [(t, e) for t, e in track if MOVE_TURN <= t < SENTRY_BLAST_TURN]
    before = [(t, e) for t, e in track if t < MOVE_TURN]
    stands = bool(put) and all(math.dist((e.pos[0], e.pos[2]), SENTRY_PLACE) <= 5 and int(e.behaviour) == STAY
                               for _, e in put)
    came = bool(before) and math.dist((before[-1][1].pos[0], before[-1][1].pos[2]), SENTRY_PLACE) > 100
    k = scale(moved.img)
    side = max(9, int(41 * k))
    masks = {v.name: mask(half(v.img), TEAL) for v in (premove, moved, prepush)}
    at = largest(masks["moved"])
    later = largest(masks["prepush"])
    shown = before_px = 0
    stayed = None
    if at:
        shown = teal_near(masks["moved"], (at.x, at.y), side)
        before_px = teal_near(masks["premove"], (at.x, at.y), side)
    if at and later:
        stayed = math.dist((at.x, at.y), (later.x, later.y))
    least = max(8, int(30 * k * k))
    seen = shown >= least and 5 * before_px < shown and stayed is not None and stayed <= 4
    ok = row is not None and stands and came and seen
    s.verdict("entityapi", ok,
              "the sentry's move row: %s; state rows: at %s before the move (turn %d), at (-250, 80) within 5 "
              "and standing (behaviour %d) from turn %d to %d: %s; on screen its cloth after the move (turn %d) at %s: %d teal pixels there "
              "(at least %d, half size), %d before it (turn %d, under a fifth); at turn %d at %s, %s pixels away "
              "(at most 4)"
              % ("'%s'" % row.text if row else "no", fmt(before[-1][1].pos) if before else "none",
                 before[-1][0] if before else 0, STAY, put[0][0] if put else 0, put[-1][0] if put else 0,
                 "yes" if stands else "no", moved.turn, "(%d, %d)" % (at.x, at.y) if at else "nowhere", shown,
                 least, before_px, premove.turn, prepush.turn,
                 "(%d, %d)" % (later.x, later.y) if later else "nowhere",
                 "%.1f" % stayed if stayed is not None else "?"))


def judge_boom(s, preboom0, preboom, booms):
    row = s.find_row("level script: small blast beside the crate at (-60, 20, 480)", log="engine")
    # The crate's rows of the whole flight judged (the last captures come before its end).
    s.wait_row("level script: turn %d crate at" % (CRATE_BLAST_TURN + 100), log="engine")
    crate = crate_rows(s)
    stood = crate.get(CRATE_BLAST_TURN)
    thrown = [p for t, p in sorted(crate.items()) if CRATE_BLAST_TURN < t <= CRATE_BLAST_TURN + 100]
    went = max((math.dist(p, stood) for p in thrown), default=0.0) if stood else 0.0
    area = crate_area(preboom.img, tall=0.28)
    still = changed(preboom0.img, preboom.img, area)
    most, most_turn = max((changed(preboom.img, b.img, area), b.turn) for b in booms)
    ok = row is not None and went > 10 and most > still + 0.02
    s.verdict("boom", ok,
              "the blast's row: %s; the crate stood at %s (turn %d) and was thrown up to %.1f units (more than 10); "
              "the crate's part of the view changed by %.4f at turn %d (at least 0.02 more than %.4f, turns %d to %d)"
              % ("yes" if row else "no", fmt(stood), CRATE_BLAST_TURN, went, most, most_turn, still,
                 preboom0.turn, preboom.turn))


def judge_ragdoll(s, states, prepush, presentry, body1, body2):
    blasts = [t for t in s.rows("engine") if t.startswith("level script: small blast beside the sentry")]
    killed = s.find_row("entity sentry (1) killed", log="engine")
    track = entity_track(states, SENTRY)
    alive = [e.hp for t, e in track if t < SENTRY_BLAST_TURN]
    dead = [e.hp for t, e in track if t >= BODY_TURNS[0]]
    dying = [int(e.behaviour) for t, e in track if t >= BODY_TURNS[0]]
    hp_ok = (bool(alive) and bool(dead) and min(alive) > 0 and max(dead) <= 0 and
             all(b == DYING for b in dying))
    k = scale(body2.img)
    stood = largest(mask(half(prepush.img), TEAL))
    m1, m2 = mask(half(body1.img), TEAL), mask(half(body2.img), TEAL)
    body = largest(m2)
    lying = teal_before = 0
    below = rest = None
    if body:
        side = max(9, int(2 * math.sqrt(body.area)))
        lying = teal_near(m2, (body.x, body.y), side)
        teal_before = teal_near(mask(half(presentry.img), TEAL), (body.x, body.y), side)
        earlier = largest(m1)
        rest = math.dist((body.x, body.y), (earlier.x, earlier.y)) if earlier else None
    if body and stood:
        # From where it stood down the view (it falls away from the blasts,
        # towards the camera): 200 x 260 half-size pixels of a 1024 wide window.
        below = (abs(body.x - stood.x) <= 100 * k and -30 * k <= body.y - stood.y <= 230 * k)
    least = max(20, int(100 * k * k))
    ok = (len(blasts) == 3 and killed is not None and hp_ok and lying >= least and lying > 3 * teal_before and
          bool(below) and rest is not None and rest <= 4)
    s.verdict("ragdoll", ok,
              "%d blast rows (3); the kill row: %s; health %s before the blasts, %s after (behaviour %s, dying: "
              "%d); its body at turn %d: %d "
              "teal pixels at %s (at least %d, half size, and three times the %d there at turn %d), below where it "
              "stood at %s: %s; %s pixels from its place at turn %d (at rest: at most 4)"
              % (len(blasts), "yes" if killed else "no", "/".join("%.0f" % h for h in alive[-1:]) or "none",
                 "/".join("%.0f" % h for h in dead[-1:]) or "none", "/".join(sorted({str(b) for b in dying})),
                 DYING, body2.turn, lying,
                 "(%d, %d)" % (body.x, body.y) if body else "nowhere", least, teal_before, presentry.turn,
                 "(%d, %d)" % (stood.x, stood.y) if stood else "nowhere", "yes" if below else "no",
                 "%.1f" % rest if rest is not None else "?", body1.turn))


def upto(states, turn):
    return {t: v for t, v in states.items() if t <= turn}


def run(s):
    s.start_level_wheeled_back(CAPTURES, STATE_EVERY, WHEEL_STEPS)

    views = [s.frame("v%04d" % t) for t in VIEW_TURNS]
    # The state rows up to a turn the scenario has waited for: the engine
    # runs on meanwhile, and later rows would differ from run to run.
    states = upto(s.states(), views[-1].turn)
    # Views of the game camera (its logged place at their turn is the one at
    # the first view): the patrol is judged on those.
    cam_at = dict(cameras(states))
    game = cam_at.get(VIEW_TURNS[0])
    steady = [v for v in views if same_place(cam_at.get(v.turn), game)]
    used = judge_path(s, views, states) or ()

    premove0, premove, moved = s.frame("premove0"), s.frame("premove"), s.frame("moved")
    judge_scripts(s, premove0, premove, moved, views[0])
    prepush0, prepush = s.frame("prepush0"), s.frame("prepush")
    jumps = [s.frame("jump%d" % t) for t in JUMP_TURNS]
    landed = s.frame("landed")
    judge_push(s, prepush0, prepush, jumps, landed)
    judge_entityapi(s, upto(s.states(), landed.turn), premove, moved, prepush)

    preboom0, preboom = s.frame("preboom0"), s.frame("preboom")
    booms = [s.frame(n) for n in ("boom1", "boom2", "boom3")]
    judge_boom(s, preboom0, preboom, booms)

    presentry = s.frame("presentry")
    body1, body2 = s.frame("body1"), s.frame("body2")
    states = upto(s.states(), body2.turn)
    judge_ragdoll(s, states, prepush, presentry, body1, body2)
    # The patrol's rows: the whole run.
    seen = judge_patrol(s, steady, states) or []

    # The views once a second are kept only where a check judged them.
    keep = {v.name for v in list(used) + seen}
    for v in views:
        if v.name not in keep and v is not views[0]:
            try:
                os.remove(v.path)
            except OSError:
                pass
