"""Saved games from the front-end menu, in one run of "engine" without
-loadlevel on the test clock, for the player "Ann" whose profile an earlier
run left:
  menusave  the menu's start button and the intro comics start the demo
            level; at turn 300 Escape opens the in-game exit dialog and its
            Yes goes back to the menu, whose saved-game page saves the level
            into slot 1 (the slot's header and dump in Ann's profile folder,
            the save's entity row); a new game of the level runs on to turn
            500 (other script values), Escape and Yes go back to the menu, and
            the saved-game page loads slot 1: the load goes through, the
            entity and script values it took are the ones slot 1 saved (the
            script's turn count among them), and the loaded level is drawn
            without the menu's pages over it
"""

import os
import re
import sys

import harness
from harness import count, lit, mask

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402
import _menu as mn  # noqa: E402

NAME = "menusave"
CHECKS = ("menusave",)
SCREEN = (1024, 768)

STATE_EVERY = 10
SAVE_TURN, AGAIN_TURN = 300, 500
COMICS_CLICKS = 12
# The first row (slot 1) of the slot list: the list lies at 370..624 x
# 180..455 of the 1024 x 768 screen, its rows 0.07 of its height.
SLOT1_ROW = ((370 + 624) / 2.0 / 1024.0, (180 + 0.5 * 0.07 * 275) / 768.0)
# The exit dialog's Yes button (its middle, shares of the 1024 x 768 screen).
EXIT_YES = (406.5 / 1024.0, 417.8 / 768.0)
# The loaded level's view, this many frames after the load logged its script
# values (the level start's camera has come down and the HUD is back).
LOADED_FRAMES = 200
# The menu's parchment plates (warm light beige): none of them may be drawn
# over the loaded level (the menu's elements are saved with the game).
PARCHMENT = lambda r, g, b: (r > 0.85) & (g > 0.75) & (b > 0.55) & (r - b > 0.08) & (r - b < 0.35)
MAX_PARCHMENT = 0.1
FAILURES = re.compile(r"LoadSavedGame failed|LoadGameHeaderRest: the header was short")


def after_prefix(row, prefix):
    return row.text[len(prefix):] if row else None


def new_game(s, win, game):
    """From the main page: the level choice page, its start button, the
    comics clicked through; returns once the level load has started."""
    mark = s.mark()
    mn.click_control(s, win, game, "start_game")
    mn.page_after(s, mark, "levels")
    mn.click_control(s, win, game, "start_game_start")
    mn.page_after(s, mark, "comics")
    for _ in range(COMICS_CLICKS):
        if mn.click_comics(s, win, mark):
            break
    return s.wait_row("LoadLevelOld start", log="startup", after=mark)


def to_menu(s, win, hold):
    """While held at a turn: Escape (the exit dialog), a click on Yes; runs on
    until the menu's main page shows."""
    s.hold(hold)
    mark = s.mark()
    s.hold_key("Escape")
    s.step(5)
    cp.cursor_to(s, win, *EXIT_YES)
    cp.click_here(s)
    s.run_on()
    return mn.page_after(s, mark, "main")


def run(s):
    cp.autorepeat_off(s)
    game = s.game_folder()
    mn.write_profile(os.path.join(s.dir, "user"), "Ann")
    e = s.start_engine(game=game, state=STATE_EVERY, capture={
        "ready": "row+%d:%s" % (harness.READY_FRAMES, harness.READY_ROW),
        "loaded": "row+%d:loaded script variables" % LOADED_FRAMES},
        holds={"save": "turn:%d" % SAVE_TURN, "again": "turn:%d" % AGAIN_TURN})
    win = s.window()
    s.activate(win)
    mn.page_after(s, None, "main")

    # The first game, saved into slot 1 at turn 300.
    new_game(s, win, game)
    mn.leave_loading(s)
    to_menu(s, win, "save")
    mark = s.mark()
    mn.click_control(s, win, game, "save_load")
    mn.page_after(s, mark, "saves")
    # The click that opened the page may have reached the list as well: the
    # slot is chosen by a click on its row.
    mn.click_share(s, win, SLOT1_ROW)
    mn.click_control(s, win, game, "saves_save")
    saved = s.wait_row(re.compile(r"^menu: (saved slot 1|saving slot 1 failed)"), log="engine", after=mark)
    saved_entities = s.find_row("saved entities: ", log="engine", after=mark)
    saved_vars = s.find_row("saved script variables: ", log="engine", after=mark)
    slot = os.path.join(e.user, harness.USER_SUBDIR, "Profile", "Ann", "save001")
    slot_ok = os.path.isfile(os.path.join(slot, "last.sav")) and os.path.isfile(os.path.join(slot, "demo.sav"))

    # A new game runs on to turn 500, then slot 1 is loaded from the menu.
    mark = s.mark()
    mn.click_control(s, win, game, "saves_back")
    mn.page_after(s, mark, "main")
    new_game(s, win, game)
    loaded_ok = s.wait_row(harness.READY_ROW, log="startup", after=mark)
    mn.leave_loading(s, None)
    to_menu(s, win, "again")
    before_load = [t for t in s.rows("engine") if t.startswith("test: turn")]
    mark = s.mark()
    mn.click_control(s, win, game, "save_load")
    mn.page_after(s, mark, "saves")
    mn.click_share(s, win, SLOT1_ROW)
    mn.click_control(s, win, game, "saves_load")
    asked = s.wait_row(re.compile(r"^menu: loading slot 1"), log="engine", after=mark)
    done = s.wait_row(re.compile(r"^LoadSavedGame (Ok|failed)"), log="startup", after=mark)
    look = s.wait_row if done.text == "LoadSavedGame Ok" else s.find_row
    loaded_entities = look("loaded entities: ", log="engine", after=mark)
    loaded_vars = look("loaded script variables: ", log="engine", after=mark)
    loaded = s.frame("loaded") if loaded_entities else None

    failures = [t for t in s.rows("startup")[mark["startup"]:] if FAILURES.search(t)]
    saved_e = after_prefix(saved_entities, "saved ")
    loaded_e = after_prefix(loaded_entities, "loaded ")
    saved_v = after_prefix(saved_vars, "saved ")
    loaded_v = after_prefix(loaded_vars, "loaded ")
    view = lit(loaded.img) if loaded else 0.0
    parchment = (count(mask(loaded.img, PARCHMENT)) / float(loaded.img.shape[0] * loaded.img.shape[1])
                 if loaded else 1.0)
    s.verdict("menusave",
              saved.text == "menu: saved slot 1" and slot_ok and saved_e is not None and saved_e == loaded_e and
              saved_v is not None and saved_v == loaded_v and
              asked is not None and done.text == "LoadSavedGame Ok" and not failures and view > 0.05 and parchment <= MAX_PARCHMENT and
              loaded_ok is not None and len(before_load) > 0,
              "save at turn %d: '%s', slot 1 %s; new game to turn %d; load: '%s', '%s', failure lines %d; "
              "entities saved [%s] loaded [%s]; script variables saved [%s] loaded [%s]; loaded view lit %.4f (at least "
              "0.05), the menu's plates over it %.4f (at most %.2f)"
              % (SAVE_TURN, saved.text, "with last.sav and demo.sav" if slot_ok else "incomplete", AGAIN_TURN,
                 asked.text if asked else None, done.text, len(failures), saved_e, loaded_e, saved_v, loaded_v, view, parchment,
                 MAX_PARCHMENT))
