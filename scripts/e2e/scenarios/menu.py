"""The front-end menu, in one run of "engine" without -loadlevel on the test
clock, from a user folder without a player (a first start):
  menu   the logo gives way to the menu's profile page with its create dialog
         (the main page stays hidden until a player exists); a name typed into
         the dialog's edit and Enter make the player "Ann" (its profile folder
         and "curUser.info" hold it); the profiles page's back button shows the
         main page, its settings button the settings page and that page's back
         button the main page again, the start button the level choice page;
         its start button plays the intro comics, whose pages clicks skip, and
         then the demo level loads and runs (the level script's first row).
         Every page is judged on the engine's rows, and its captured frame must
         differ from the one before and show the menu's caption colour
  keys   on the settings page a click on the key button of "jump" and a press
         of K bind K to jump: "config.cfg" holds the key code of K in jump's
         slot of the key table at once
The game's cursor is moved by relative mouse motion (as in the widgets
scenario); controls are found where their description files put them.
"""

import os
import re
import sys

import harness
from harness import changed, count, mask

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402
import _menu as mn  # noqa: E402

NAME = "menu"
CHECKS = ("menu", "keys")
SCREEN = (1024, 768)

# Frames after a page's row at which its view is captured.
SETTLE = 20
# The key table of the settings: byte 182 of "config.cfg", one byte a slot.
KEY_TABLE_AT = 182
JUMP_SLOT = 5
DIK_K = 0x25
# Clicks on the comics before the level load must have started.
COMICS_CLICKS = 12
LEVEL_ROW = "level script: dialog line 1 started"
# The menu's caption colour (101, 24, 0), or its highlight (190, 90, 60).
CAPTION = lambda r, g, b: (r > 0.3) & (r > 1.8 * g) & (b < 0.3 * r + 0.05)


def caption_pixels(img):
    return int(count(mask(img, CAPTION)))


def config_key(user, slot):
    try:
        with open(os.path.join(user, harness.USER_SUBDIR, "config.cfg"), "rb") as f:
            d = f.read()
        return d[KEY_TABLE_AT + slot]
    except (OSError, IndexError):
        return None


def run(s):
    cp.autorepeat_off(s)
    game = s.game_folder()
    # Each page's view: SETTLE frames after the first row that shows it.
    capture = {k: "row+%d:menu: page %d shown" % (SETTLE, mn.PAGES[k])
               for k in ("profiles", "main", "settings", "levels", "comics")}
    capture["bound"] = harness.marker_trigger(1, SETTLE)
    capture["ready"] = "row+%d:%s" % (harness.READY_FRAMES, harness.READY_ROW)
    e = s.start_engine(game=game, capture=capture)
    win = s.window()
    s.activate(win)
    notes, frames, pages_ok = [], [], True

    def page(name, mark, frame_name=None):
        nonlocal pages_ok
        try:
            mn.page_after(s, mark, name)
        except harness.NotReached as why:
            pages_ok = False
            notes.append("%s: %s" % (name, why))
            raise
        if frame_name:
            f = s.frame(frame_name)
            frames.append(f)
            return f
        return None

    # A first start: the profile page with the create dialog, no main page.
    start = s.mark()
    first_row = s.wait_row(mn.PAGE_ROW, log="engine", after=start, what="the menu's first page")
    first_page = int(first_row.match.group(1))
    frames.append(s.frame("profiles"))

    # The name: the edit holds its first text in editing; replace it by "Ann".
    mark = s.mark()
    for _ in range(12):
        s.hold_key("BackSpace")
    s.type_text("Ann")
    s.hold_key("Return")
    page("profiles", mark)
    profile_dir = os.path.join(e.user, harness.USER_SUBDIR, "Profile", "Ann")
    cur = os.path.join(e.user, harness.USER_SUBDIR, "Profile", "curUser.info")
    try:
        with open(cur) as f:
            current = f.read()
    except OSError:
        current = None
    player_ok = os.path.isdir(profile_dir) and current == "Ann"

    mark = s.mark()
    mn.click_control(s, win, game, "profiles_back")
    page("main", mark, "main")

    mark = s.mark()
    mn.click_control(s, win, game, "settings")
    page("settings", mark, "settings")

    # Key binding: the jump button, then K.
    key_before = config_key(e.user, JUMP_SLOT)
    mn.click_control(s, win, game, "jump")
    s.hold_key("k")
    s.until(lambda: config_key(e.user, JUMP_SLOT) == DIK_K or not e.running(), "K bound to jump in config.cfg")
    key_after = config_key(e.user, JUMP_SLOT)
    s.marker(1)
    bound = s.frame("bound")

    mark = s.mark()
    mn.click_control(s, win, game, "settings_back")
    page("main", mark)

    mark = s.mark()
    mn.click_control(s, win, game, "start_game")
    page("levels", mark, "levels")

    mark = s.mark()
    mn.click_control(s, win, game, "start_game_start")
    page("comics", mark, "comics")

    # The comics: a click skips to the next page; once all are shown a click
    # starts the level.
    clicks, started = 0, None
    closed = False
    while clicks < COMICS_CLICKS and not closed:
        closed = mn.click_comics(s, win, mark)
        clicks += 1
    started = s.wait_row("LoadLevelOld start", log="startup", after=mark)
    mn.leave_loading(s)
    level_row = s.wait_row(LEVEL_ROW, log="engine", after=mark)

    # The views: each page differs from the one before and shows captions.
    diffs = [changed(a.img, b.img) for a, b in zip(frames, frames[1:])]
    # The comics draw their own pictures and captions: the menu's caption
    # colour is asked of the menu pages only.
    captions = [caption_pixels(f.img) for f in frames if f.name != "comics"]
    scale = (frames[0].img.shape[0] * frames[0].img.shape[1]) / float(1024 * 768)
    views_ok = all(d >= 0.02 for d in diffs) and all(c >= 150 * scale for c in captions)
    s.verdict("menu", first_page == mn.PAGES["profiles"] and player_ok and pages_ok and views_ok and
              level_row is not None,
              "first page %d (2: profiles with the create dialog); player folder %s, curUser.info %r; pages "
              "profiles -> main -> settings -> main -> levels -> comics by clicks, %d comics clicks to the "
              "level start ('%s'), the level's first row '%s'; views %s changed %s from one to the next "
              "(at least 0.02), caption pixels %s (at least %d each)%s"
              % (first_page, "made" if os.path.isdir(profile_dir) else "missing", current, clicks,
                 started.text if started else None, level_row.text if level_row else None,
                 [f.name for f in frames], ["%.3f" % d for d in diffs], captions, int(150 * scale),
                 "; " + "; ".join(notes) if notes else ""))
    s.verdict("keys", key_after == DIK_K and key_before != DIK_K,
              "jump's key in config.cfg: %s before the binding, %s after the jump button and K (K is %d); "
              "view after binding: frame %d" % (key_before, key_after, DIK_K, bound.frame))
