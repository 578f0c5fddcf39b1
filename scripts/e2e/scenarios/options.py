"""The sprite menu's options page, in two runs of "engine" on the test clock
that start on the sprite menu (ENGINE_TEST_SPRITE_MENU=1) with one user
folder:
  options  the first run opens the options page from the sprite menu, drags
           the mouse sensitivity bar, the music volume bar (sound tab) and
           clicks a video check box (video tab), then OK: "config.cfg" holds
           the three values at once; the second run, from the same user
           folder, opens the page and OK again: the mouse speed it reports
           and the file hold the first run's values (a mouse speed the
           settings loader would reset is the fault this catches), and the
           menu's Exit entry ends the program. The sound tab's view must show
           the page over the menu picture.
The game's cursor is moved by relative mouse motion (as in the menu
scenarios); places are on the 1024 x 768 screen.
"""

import os
import re
import shutil
import struct
import sys

import harness
from harness import changed, lit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402

NAME = "options"
CHECKS = ("options",)
SCREEN = (1024, 768)
ENV = {"ENGINE_TEST_SPRITE_MENU": "1"}
SETTLE = 20

# The sprite menu's hover bars: x 590..1024, entry i at 186 + c .. 226 + c
# with c = 40 i (i < 5) or 40 (i - 1).
def entry_at(i):
    c = 40 * i if i < 5 else 40 * (i - 1)
    return ((590 + 1024) / 2.0, 206.0 + c)


OPTIONS_ENTRY, EXIT_ENTRY = 3, 7
# The options page's buttons (x 720..976).
VIDEO_TAB, SOUND_TAB, OK = (848, 220), (848, 270), (848, 620)
# Slider bars start 20 px right of the slider (x 155): the mouse bar (tab 0,
# y 620) and the music volume bar (tab 4, y 440); a video check box (tab 3,
# x 155..179, y 240..264, the object shadows, byte 178 of the settings).
MOUSE_BAR = (275, 632)
MUSIC_BAR = (225, 452)
SHADOW_BOX = (167, 252)
MOUSE_LABEL, MUSIC_LABEL, SHADOW_LABEL = 114, 152, 159
MUSIC_AT, SHADOWS_AT, MOUSE_AT = 124, 178, 311

OPTION_ROW = "menu: option %d set to (\\d+)"
APPLIED = re.compile(r"^menu: options applied, mouse speed ([0-9.]+)")


def share(p):
    return (p[0] / 1024.0, p[1] / 768.0)


def click_at(s, win, p):
    cp.cursor_to(s, win, *share(p))
    return cp.click_here(s)


def click_exit(s, win, e):
    """A click on the menu's Exit entry: the entry acts on the press, so the
    program may end before the release is read."""
    cp.cursor_to(s, win, *share(entry_at(EXIT_ENTRY)))
    mark = s.mark()
    s.xdotool("mousedown", 1, check=True)
    try:
        s.until(lambda: s.find_row("menu: sprite entry %d chosen" % EXIT_ENTRY, log="engine", after=mark) or
                not e.running(), "the Exit entry chosen")
    finally:
        s.xdotool("mouseup", 1)
    s.until(lambda: not e.running(), "the program's end after Exit")
    return e.returncode()


def config_values(user):
    try:
        with open(os.path.join(user, harness.USER_SUBDIR, "config.cfg"), "rb") as f:
            d = f.read()
        return (struct.unpack_from("<i", d, MUSIC_AT)[0], struct.unpack_from("<i", d, SHADOWS_AT)[0],
                round(struct.unpack_from("<f", d, MOUSE_AT)[0], 4))
    except (OSError, struct.error):
        return None


def open_options(s, win):
    mark = s.mark()
    s.wait_row("menu: sprite menu shown", log="engine")
    click_at(s, win, entry_at(OPTIONS_ENTRY))
    s.wait_row("menu: sprite entry %d chosen" % OPTIONS_ENTRY, log="engine", after=mark)
    s.wait_row(re.compile(r"^menu: options tab \d shown"), log="engine", after=mark, what="the options page")


def apply(s, win):
    mark = s.mark()
    click_at(s, win, OK)
    return s.wait_row(APPLIED, log="engine", after=mark, what="OK on the options page")


def run(s):
    cp.autorepeat_off(s)
    game = s.game_folder()
    capture = {"menu": "row+%d:menu: sprite menu shown" % SETTLE,
               "sound": "row+%d:menu: options tab 4 shown" % SETTLE}
    e = s.start_engine(game=game, capture=capture, env=ENV)
    win = s.window()
    s.activate(win)
    open_options(s, win)

    # The mouse bar on the first tab, the music bar on the sound tab, a
    # check box on the video tab.
    mark = s.mark()
    click_at(s, win, MOUSE_BAR)
    mouse_row = s.wait_row(re.compile(OPTION_ROW % MOUSE_LABEL), log="engine", after=mark)
    mark = s.mark()
    click_at(s, win, SOUND_TAB)
    s.wait_row("menu: options tab 4 shown", log="engine", after=mark)
    click_at(s, win, MUSIC_BAR)
    music_row = s.wait_row(re.compile(OPTION_ROW % MUSIC_LABEL), log="engine", after=mark)
    mark = s.mark()
    click_at(s, win, VIDEO_TAB)
    s.wait_row("menu: options tab 3 shown", log="engine", after=mark)
    click_at(s, win, SHADOW_BOX)
    box_row = s.wait_row(re.compile(OPTION_ROW % SHADOW_LABEL), log="engine", after=mark)
    first = apply(s, win)
    music, shadows = int(music_row.match.group(1)), int(box_row.match.group(1))
    speed = float(first.match.group(1))
    s.until(lambda: config_values(e.user) is not None and config_values(e.user)[:2] == (music, shadows)
            or not e.running(), "the options in config.cfg")
    written = config_values(e.user)
    menu_view, sound_view = s.frame("menu"), s.frame("sound")
    first_rc = click_exit(s, win, e)

    # The second run, from the first run's user folder.
    again_user = os.path.join(s.dir, "again", "user")
    shutil.copytree(e.user, again_user, symlinks=True)
    # The settings go on; the logs start afresh (rows are waited on).
    for log in ("scripts.html", "startup_log.txt"):
        try:
            os.remove(os.path.join(again_user, harness.USER_SUBDIR, log))
        except OSError:
            pass
    e2 = s.start_engine(game=game, env=ENV, tag="again")
    win = s.window()
    s.activate(win)
    open_options(s, win)
    second = apply(s, win)
    speed_again = float(second.match.group(1))
    s.until(lambda: config_values(e2.user) is not None or not e2.running(), "config.cfg of the second run")
    read_back = config_values(e2.user)
    second_rc = click_exit(s, win, e2)

    expected = (music, shadows, round(speed, 4))
    page_drawn = changed(menu_view.img, sound_view.img) >= 0.05 and lit(sound_view.img) >= 0.2
    s.verdict("options", written == expected and read_back == expected and abs(speed_again - speed) < 1e-3 and
              abs(speed - 1.0) > 0.01 and page_drawn and first_rc == 0 and second_rc == 0,
              "set: mouse slider %s (speed %.4f), music volume %d, object shadows %d; config.cfg after OK %s, "
              "after the restart's OK %s (music, shadows, mouse speed), the restart's mouse speed %.4f; "
              "sound tab view (frame %d) changed %.3f from the menu's (frame %d), lit %.3f; exit codes %s, %s"
              % (mouse_row.match.group(1), speed, music, shadows, written, read_back, speed_again,
                 sound_view.frame, changed(menu_view.img, sound_view.img), menu_view.frame, lit(sound_view.img),
                 first_rc, second_rc))
