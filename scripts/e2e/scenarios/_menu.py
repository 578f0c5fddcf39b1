"""Helpers of the menu scenarios (not a scenario: run.py skips files whose
names start with "_"): where the front-end menu's controls are (read from
their description files in the game folder, as the engine reads them), a
click on one of them with the game's cursor, and the menu's page rows."""

import os
import re
import sys
import xml.etree.ElementTree as ET

import harness

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402

PAGE_ROW = re.compile(r"^menu: page (\d+) shown")
PAGES = {"main": 1, "profiles": 2, "settings": 6, "saves": 7, "levels": 10, "comics": 11}


def control_box(game, kind, role):
    """The control's rectangle (x1, y1, x2, y2) in shares of the screen, from
    "scripts/interface/<kind>_<role>.xml": four numbers of the 1024 x 768
    virtual screen, or shares when none is above 1.5."""
    path = os.path.join(game, "scripts", "interface", "%s_%s.xml" % (kind, role))
    pos = ET.parse(path).getroot().get("position", "")
    v = [float(t) for t in pos.split()][:4]
    if len(v) != 4:
        raise harness.NotReached("not reached: a position of four numbers in %s" % path)
    if max(v) > 1.5:
        v = [v[0] / 1024.0, v[1] / 768.0, v[2] / 1024.0, v[3] / 768.0]
    return tuple(v)


def centre(box):
    return ((box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0)


def click_share(s, win, share):
    """Moves the game's cursor to the share of the window and clicks there."""
    cp.cursor_to(s, win, share[0], share[1])
    return cp.click_here(s)


def click_comics(s, win, mark):
    """A click on the comics (the middle of the window). The click that ends
    them closes the menu and starts the level load, whose loading screen may
    take the button's release without logging it: the click is done once the
    release was logged or the menu has closed. True when the menu closed.
    The cursor stays where it is (moving it presses the sync key, and once
    the last page shows any key starts the level)."""
    if s.find_row("menu: closed", log="engine", after=mark):
        return True
    start = s.mark()
    s.xdotool("mousedown", 1, check=True)
    try:
        s.wait_row(re.compile(r"^test: mouse button 0 down at frame"), log="engine", after=start)
    finally:
        s.xdotool("mouseup", 1)

    def done():
        if not s.engine.running():
            raise harness.NotReached("not reached: the click's release (the engine ended)")
        return (s.find_row(re.compile(r"^test: mouse button 0 up at frame"), log="engine", after=start) or
                s.find_row("menu: closed", log="engine", after=mark))
    s.until(done, "the comics click's release or the menu's close")
    return s.find_row("menu: closed", log="engine", after=mark) is not None


def leave_loading(s, ready="ready"):
    """Leaves the loading screen with a key once the frame `ready` is
    captured; returns that frame. The loading screen reads the key itself and
    the game then takes it as held: the key is let go once the engine says
    the level started (the comics' last click may have reached the loading
    screen without its release, so a click is not used here)."""
    frame = s.frame(ready) if ready else None
    mark = s.mark()
    s.xdotool("keydown", "space", check=True)
    try:
        s.wait_row(re.compile(r"^test: level started, frame"), log="engine", after=mark)
    finally:
        s.xdotool("keyup", "space")
    return frame


def click_control(s, win, game, role, kind="button"):
    """A click on the middle of the menu control of that role."""
    return click_share(s, win, centre(control_box(game, kind, role)))


def page_after(s, mark, page):
    """Waits for the row that says the page was shown after the mark."""
    want = PAGES.get(page, page)
    return s.wait_row(re.compile(r"^menu: page %d shown" % want), log="engine", after=mark,
                      what="the menu's page %s" % page)


def last_page(s):
    pages = [int(m.group(1)) for m in (PAGE_ROW.match(t) for t in s.rows("engine")) if m]
    return pages[-1] if pages else None


def write_profile(user, name):
    """A profile folder and the current player file in a user folder (before
    the engine starts), as an earlier run would have left them."""
    root = os.path.join(user, harness.USER_SUBDIR, "Profile")
    os.makedirs(os.path.join(root, name), exist_ok=True)
    with open(os.path.join(root, "curUser.info"), "w") as f:
        f.write(name)
