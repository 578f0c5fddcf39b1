"""Saved games, in one run of "engine -loadlevel":
  saves  the autosave (two seconds of game into the level) writes slot 13:
         its header (last.sav) and the level's dump (demo.sav). After it a
         click on the panel's button moves its bar, and the level runs on.
         Slot 13 copied into slot 14 by hand, F9 (the quick load) loads it:
         the working slot (save999) then holds the same dump, the load ran
         without a failure line and the level view is back; the entity values
         and script variables the load took (its engine log rows) are those
         the autosave wrote, not the ones the level had run on to; the loaded
         panel's bar shows the saved value again (its thumb where it was
         before the click), and a click on the loaded panel's button moves it.
  roundtrip  what the autosave took is what the quick load gave back (the
         state rows of _roundtrip, row for row), and the first frame drawn
         after the load shows what the first frame after the save showed: the
         three persons' colours in the same places and amounts, the hinged
         plank and the crate beside the sentry with their outlines where they
         were (what no saved file holds is named in the verdict).
The game's cursor is moved as in the widgets scenario; the views after a click
are the engine's captures of the first frame drawn once the console closed
("testcapture NAME closed").
"""

import filecmp
import os
import re
import shutil
import sys

import harness
from harness import changed, lit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402
import _roundtrip as rt  # noqa: E402

NAME = "saves"
CHECKS = ("saves", "roundtrip")
SCREEN = (800, 600)

STATE_EVERY = 10
# The loaded level's view, this many frames after the load logged the script
# variables it took.
LOADED_FRAMES = 30
# The panel takes the cursor half a second after it is shown: the cursor is
# moved once the level has run this many turns, and once the loaded level
# has run this many frames after its load logged the script variables.
READY_TURN = 60
PANEL_TURN = 90
LOADED_PANEL_FRAMES = 60
# The persons' colours: the olive and the purple person and the teal one.
PERSONS = (("olive", lambda r, g, b: (g > r + 0.03) & (r > b + 0.08)),
           ("purple", lambda r, g, b: (r > g + 0.2) & (b > g + 0.2)),
           ("teal", lambda r, g, b: (g > r + 0.15) & (b > r + 0.1)))
# Parts of the view (x, y, w, h of a 640 x 480 view): the 3D view above the
# panel; the crate beside the sentry and the hinged plank at the right edge
# (their outlines; the second crate lies behind the torch's fire).
VIEW = (0, 0, 640, 352)
OBJECTS = (("the crate", (400, 30, 130, 120)), ("the hinged plank", (500, 280, 140, 72)))
FAILURES = re.compile(r"LoadSavedGame failed|LoadGameHeaderRest: the header was short")


def last_turn(s, before_index=None):
    """The game turn of the last state row (before an engine log row index)."""
    rows = s.rows("engine")
    rows = rows if before_index is None else rows[:before_index]
    for text in reversed(rows):
        m = harness.Scenario.STATE_CAMERA.match(text)
        if m:
            return int(m.group(1))
    return None


def turns_value(row_text):
    m = re.search(r":turns=(\d+)", row_text or "")
    return int(m.group(1)) if m else None


def after_prefix(row, prefix):
    return row.text[len(prefix):] if row else None


def same_file(a, b):
    return os.path.isfile(a) and os.path.isfile(b) and filecmp.cmp(a, b, shallow=False)


def run(s):
    cp.autorepeat_off(s)
    s.start_engine("-loadlevel", state=STATE_EVERY, capture={
        "before": "turn:%d" % READY_TURN,
        "loaded": "row+%d:loaded script variables" % LOADED_FRAMES,
        "saved_first": "row+1:test: saved state end, save 1",
        "loaded_first": "row+1:test: loaded state end, load 1"}, holds={
        "panel": "turn:%d" % PANEL_TURN,
        "loaded_panel": "row+%d:loaded script variables" % LOADED_PANEL_FRAMES})
    win = s.window()
    s.leave_loading(win)

    # The autosave, then the panel's button clicked in the running level.
    autosave = s.wait_row(re.compile(r"^SaveNewGame (Ok|failed)"), log="startup")
    saved_vars = s.wait_row("saved script variables: ", log="engine")
    saved_entities = s.wait_row("saved entities: ", log="engine")
    before = s.frame("before")
    profile = os.path.join(s.engine.user, harness.USER_SUBDIR, "Profile", "player")
    slot13, slot14, working = (os.path.join(profile, "save%03d" % n) for n in (13, 14, 999))
    header, dump = os.path.join(slot13, "last.sav"), os.path.join(slot13, "demo.sav")
    slot_ok = (autosave.text == "SaveNewGame Ok" and os.path.isfile(header) and os.path.getsize(header) > 0 and
               os.path.isfile(dump) and os.path.getsize(dump) > 0)
    # Held from here to the quick load: the input reaches the game at known frames.
    s.hold("panel")
    cp.cursor_to(s, win, *cp.BUTTON_AT)
    cp.click_here(s)
    cp.session(s, ["testcapture clicked closed"])
    clicked = s.frame("clicked")

    # Slot 13 copied to slot 14, then the quick load.
    shutil.rmtree(slot14, ignore_errors=True)
    shutil.copytree(slot13, slot14)
    loads = lambda: sum(1 for t in s.rows("startup") if t == "LoadSerializedEntities OK")
    loads_before = loads()
    start = s.mark()
    s.hold_key("F9")
    s.run_on()
    f9 = s.wait_row(re.compile(r"^test: key %d down" % harness.KEYS["F9"]), log="engine", after=start)
    turn_at_f9 = last_turn(s, f9.index)
    done = s.wait_row(re.compile(r"^LoadSavedGame (Ok|failed)"), log="startup", after=start)
    # A load that went through logs what it took (a failed one need not).
    look = s.wait_row if done.text == "LoadSavedGame Ok" else s.find_row
    loaded_vars = look("loaded script variables: ", log="engine", after=start)
    loaded_entities = look("loaded entities: ", log="engine", after=start)
    loaded = s.frame("loaded") if loaded_vars else None

    # The loaded panel's button.
    clicked_again = None
    if loaded:
        s.hold("loaded_panel")
        cp.cursor_to(s, win, *cp.BUTTON_AT)
        cp.click_here(s)
        cp.session(s, ["testcapture clicked_again closed"])
        clicked_again = s.frame("clicked_again")
        s.run_on()

    failures = [t for t in s.rows("startup") if FAILURES.search(t)]
    same_dump = same_file(os.path.join(slot14, "demo.sav"), os.path.join(working, "demo.sav"))
    saved_v, loaded_v = after_prefix(saved_vars, "saved "), after_prefix(loaded_vars, "loaded ")
    saved_e, loaded_e = after_prefix(saved_entities, "saved "), after_prefix(loaded_entities, "loaded ")
    saved_turns = turns_value(saved_v)
    values_back = (saved_v is not None and saved_v == loaded_v and saved_e is not None and saved_e == loaded_e
                   and saved_turns is not None and turn_at_f9 is not None and turn_at_f9 > saved_turns)
    # The autosave two seconds of game in (one game turn a frame).
    two_seconds = saved_turns is not None and abs(saved_turns - 2 * harness.TEST_CLOCK) <= harness.TEST_CLOCK // 2

    # The bar: moved by the click before the load, back at the saved value
    # after it, moved again by the click on the loaded panel.
    t0, t1 = cp.thumb(before.img), cp.thumb(clicked.img)
    t2 = cp.thumb(loaded.img) if loaded else None
    t3 = cp.thumb(clicked_again.img) if clicked_again else None
    known = None not in (t0, t1, t2, t3)
    bar_moved = changed(loaded.img, clicked_again.img, cp.box(loaded.img, cp.BAR)) if clicked_again else 0.0
    bar_ok = known and t1 - t0 >= 0.05 and abs(t2 - t0) <= 0.02 and t3 - t2 >= 0.05 and bar_moved >= 0.02
    view = lit(loaded.img) if loaded else 0.0
    fmt = lambda v: "%.3f" % v if v is not None else "nowhere"
    s.verdict("saves",
              slot_ok and two_seconds and done.text == "LoadSavedGame Ok" and loads() == loads_before + 1 and
              not failures and same_dump and values_back and view > 0.05 and bar_ok,
              "autosave: '%s', slot 13 %s (%d bytes of dump) at script turn %s (two seconds of game: %d); F9 at "
              "turn %s loaded slot 14: '%s' (loads %d -> %d), failure lines %d, working slot's dump %s; %s; %s; "
              "loaded view lit %.4f (at least 0.05) at turn %s; the bar's thumb (share of its width) %s at turn %d, "
              "%s after the click at turn %d, %s once loaded, %s after the loaded panel's click at turn %s "
              "(%.4f of the bar changed, at least 0.02)"
              % (autosave.text, "with last.sav and demo.sav" if slot_ok else "incomplete",
                 os.path.getsize(dump) if os.path.isfile(dump) else 0, saved_turns, 2 * harness.TEST_CLOCK,
                 turn_at_f9, done.text, loads_before, loads(), len(failures),
                 "the same" if same_dump else "different or missing",
                 "entities saved [%s] loaded [%s]" % (saved_e, loaded_e),
                 "script variables saved [%s] loaded [%s]" % (saved_v, loaded_v), view,
                 loaded.turn if loaded else None, fmt(t0), before.turn, fmt(t1), clicked.turn, fmt(t2), fmt(t3),
                 clicked_again.turn if clicked_again else None, bar_moved))

    saved_first, loaded_first = s.frame("saved_first"), s.frame("loaded_first")
    rt.judge(s, "roundtrip", saved_first, loaded_first, 1, 1, PERSONS, VIEW, OBJECTS)
