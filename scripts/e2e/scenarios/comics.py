"""The intro comics and the credits, in two runs of "engine" on the test clock:
  comics   from the front-end menu (a player already made), the start game
           button and the level page's start button show the intro comics
           (page 11); a click turns their page: the frame 30 frames after the
           click differs from the one before it
  credits  the demo level's script, changed to call the script function
           "StartCredits" at its turn 60, opens the menu's credits page
           (page 5): the credits lines, drawn in light grey over the darkened
           menu, rise: in two frames captured 30 frames apart on the test
           clock the lines' rows lie 45 pixels (1.5 a frame) higher
"""

import os
import re
import shutil
import sys

import numpy as np

import harness
from harness import changed, count, mask

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402
import _menu as mn  # noqa: E402

NAME = "comics"
CHECKS = ("comics", "credits")
SCREEN = (1024, 768)

SETTLE = 30
CREDITS_PAGE = 5
# The first credits view: three seconds in, when several lines are up.
CREDITS_SETTLE = 90
# Frames between the two credits views and the rise they must show.
CREDITS_APART = 30
RISE = 1.5 * CREDITS_APART
RISE_SLACK = 4
CREDITS_ROW = "menu: page %d shown" % CREDITS_PAGE
# The credits text colour (192, 192, 192), a neutral light grey.
TEXT = lambda r, g, b: (r > 0.6) & (g > 0.6) & (b > 0.6) & (abs(r - g) < 0.06) & (abs(g - b) < 0.06)
SCRIPT = "scripts/run/run.script"
CREDITS_CALL = """
-- (comics scenario) the credits from the level script at turn 60
regVar("credits_asked", 0)
if getVar("credits_asked") == 0 and getVar("turns") >= 60 then
  setVar("credits_asked", 1)
  logWarning("level script: credits asked")
  StartCredits()
end
"""


def text_rows(img):
    """Text pixels per row of the image's middle half (the centred lines)."""
    h, w = img.shape[:2]
    m = mask(img[:, w // 4:w * 3 // 4], TEXT)
    return m.sum(axis=1).astype(float)


def best_rise(before, after, most=120):
    """The upward shift (pixels) that best lays the rows of `after` over those
    of `before`, and how much of the text it matches."""
    best, score = None, -1.0
    for d in range(0, most):
        a = after[:len(after) - d]
        b = before[d:]
        s = float(np.minimum(a, b).sum())
        if s > score:
            best, score = d, s
    total = max(1.0, float(min(before.sum(), after.sum())))
    return best, score / total


def run_comics(s):
    game = s.game_folder()
    mn.write_profile(os.path.join(s.dir, "user"), "Ann")
    capture = {"comics0": "row+%d:menu: page %d shown" % (SETTLE, mn.PAGES["comics"]),
               "comics1": harness.marker_trigger(1, SETTLE)}
    # Held from the first comics view on: the comics turn their pages by
    # themselves as frames run, so the click and the marker reach them at
    # known frames, however slowly the harness runs.
    e = s.start_engine(game=game, capture=capture,
                       holds={"comics": "row+%d:menu: page %d shown" % (SETTLE, mn.PAGES["comics"])})
    win = s.window()
    s.activate(win)
    mark = s.mark()
    mn.page_after(s, mark, "main")
    mn.click_control(s, win, game, "start_game")
    mn.page_after(s, mark, "levels")
    mn.click_control(s, win, game, "start_game_start")
    shown = mn.page_after(s, mark, "comics")
    before = s.frame("comics0")
    s.hold("comics")
    click = s.mark()
    # The middle of the window, where the cursor already is.
    s.click("left", window=win)
    clicked = s.find_row(re.compile(r"^test: mouse button 0 down at frame (\d+)"), log="engine", after=click)
    # Marker 1: the cursor moves of the clicks press marker 0's key.
    s.marker(1)
    s.run_on()
    after = s.frame("comics1")
    d = changed(before.img, after.img)
    s.verdict("comics", clicked is not None and d > 0.05 and before.frame <= int(clicked.match.group(1)) < after.frame,
              "the intro comics shown ('%s'); a click ('%s') turned the page: %.3f of the view changed from frame "
              "%d to frame %d (more than 0.05)"
              % (shown.text, clicked.text if clicked else None, d, before.frame, after.frame))
    e.stop()


def run_credits(s):
    # The game folder's "scripts" is its own copy (the others stay links to
    # demo's), with the level script changed.
    game = s.game_folder(tag="credits")
    scripts = os.path.join(game, "scripts")
    if os.path.islink(scripts):
        os.unlink(scripts)
        shutil.copytree(os.path.join(harness.DEMO, "scripts"), scripts, symlinks=True)
        with open(os.path.join(harness.DEMO, SCRIPT)) as f:
            script = f.read()
        with open(os.path.join(game, SCRIPT), "w") as f:
            f.write(script + CREDITS_CALL)
    capture = {"credits1": "row+%d:%s" % (CREDITS_SETTLE, CREDITS_ROW),
               "credits2": "row+%d:%s" % (CREDITS_SETTLE + CREDITS_APART, CREDITS_ROW)}
    # A player exists, so the credits run over the menu's main page.
    mn.write_profile(os.path.join(s.dir, "credits", "user"), "Ann")
    s.start_engine("-loadlevel", capture=capture, tag="credits", game=game)
    win = s.window()
    s.leave_loading(win)
    asked = s.wait_row("level script: credits asked", log="any")
    shown = s.wait_row(CREDITS_ROW, log="engine")
    one, two = s.frame("credits1"), s.frame("credits2")
    rows1, rows2 = text_rows(one.img), text_rows(two.img)
    rise, matched = best_rise(rows1, rows2)
    ink1, ink2 = int(rows1.sum()), int(rows2.sum())
    ok = (ink1 >= 200 and ink2 >= 200 and rise is not None and abs(rise - RISE) <= RISE_SLACK and matched > 0.6
          and two.frame - one.frame == CREDITS_APART)
    s.verdict("credits", ok,
              "the level script asked for the credits ('%s'), the credits page showed ('%s'); %d and %d pixels of "
              "the credits' grey at frames %d and %d (at least 200 each); the lines rose %s pixels between them "
              "(%.0f +- %d), the shifted rows matching %.2f of the text (more than 0.6)"
              % (asked.text, shown.text, ink1, ink2, one.frame, two.frame, rise, RISE, RISE_SLACK, matched))


def run(s):
    cp.autorepeat_off(s)
    try:
        run_comics(s)
    except harness.NotReached as why:
        s.verdict("comics", False, str(why))
        if s.engine:
            s.engine.stop()
    run_credits(s)
