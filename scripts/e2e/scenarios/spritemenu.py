"""The older sprite menu, in one run of "engine" without -loadlevel on the test
clock with ENGINE_TEST_SPRITE_MENU=1 (the game is not set up for the
front-end menu, so no widget manager exists until a level is asked for):
  spritemenu  the sprite menu shows (its row; the captured frame shows the
              menu picture's night sky and the entry labels slid in); the
              cursor moved onto entry 1 lights its label; a click there opens
              the load page (its row; its frame shows the page's parchment
              plate where the menu had its sky); the page's back button
              returns to the menu (the menu's row again), and so does Escape
              on the page opened again, with no front-end page shown; a click
              on "New game" starts the demo level (the new game's row, the level
              load's rows and the level script's first row).
The game's cursor follows relative mouse motion (as in the menu scenario).
"""

import os
import re
import sys

import harness
from harness import count, crop, mask

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402
import _menu as mn  # noqa: E402

NAME = "spritemenu"
CHECKS = ("spritemenu",)
SCREEN = (1024, 768)

SHOWN_ROW = "menu: sprite menu shown"
LOAD_PAGE_ROW = "menu: sprite load page shown"
LEVEL_ROW = "level script: dialog line 1 started"
# Frames after a row at which its view is captured: the labels have slid in
# (at most 24 frames) and a hover bar is in (9 frames).
SETTLE = 40


def entry_share(entry):
    """The middle of an entry's row in shares of the window (entries 4 and 5
    share a row)."""
    c = 40 * entry if entry < 5 else 40 * (entry - 1)
    return (800.0 / 1024.0, (206.0 + c) / 768.0)


# The load page's back button (634, 624)-(801, 686) of the 1024 x 768 screen.
BACK_SHARE = (717.0 / 1024.0, 655.0 / 768.0)

# The menu picture's night sky, the labels' light ink and their highlight,
# the save and load page's parchment.
SKY = lambda r, g, b: (b > r + 0.08) & (b > 0.15) & (r < 0.35)
LABEL = lambda r, g, b: (r > 0.8) & (g > 0.75) & (b > 0.6) & (b < 0.82)
HIGHLIGHT = lambda r, g, b: (r > 0.9) & (g > 0.7) & (g < 0.92) & (b < 0.45)
PARCHMENT = lambda r, g, b: (r > 0.8) & (g > 0.72) & (b > 0.5) & (r > b + 0.05)


def click_leaving_menu(s, row):
    """A left click where the game's cursor is that leaves the menu: the level
    load that follows may take the button's release without logging it, so
    the click is done once the engine logged the press and the row given.
    Returns that row."""
    start = s.mark()
    s.xdotool("mousedown", 1, check=True)
    try:
        s.wait_row(re.compile(r"^test: mouse button 0 down at frame"), log="engine", after=start)
    finally:
        s.xdotool("mouseup", 1)
    return s.wait_row(row, log="engine", after=start)


def share_box(img, x, y, w, h):
    """A box given on the 1024 x 768 screen, in pixels of the image."""
    ih, iw = img.shape[:2]
    return (int(x * iw / 1024), int(y * ih / 768), int(w * iw / 1024), int(h * ih / 768))


def share_of(img, rule, box):
    b = share_box(img, *box)
    return count(mask(crop(img, b), rule)) / float(max(1, b[2] * b[3]))


# Boxes on the 1024 x 768 screen: open sky between the tower and the
# labels, the label column, entry 1's label.
SKY_BOX = (300, 250, 300, 200)
LABELS_BOX = (690, 186, 334, 290)
ENTRY1_LABEL = (690, 230, 280, 26)


def run(s):
    cp.autorepeat_off(s)
    capture = {
        "menu": "row+%d:%s" % (SETTLE, SHOWN_ROW),
        "hover": harness.marker_trigger(1, SETTLE),
        "load": "row+%d:%s" % (SETTLE, LOAD_PAGE_ROW),
        "ready": "row+%d:%s" % (harness.READY_FRAMES, harness.READY_ROW),
    }
    s.start_engine(capture=capture, env={"ENGINE_TEST_SPRITE_MENU": "1"})
    win = s.window()
    s.activate(win)
    notes = []

    shown = s.wait_row(SHOWN_ROW, log="engine", what="the sprite menu's first row")
    menu = s.frame("menu")
    front_end = s.find_row(mn.PAGE_ROW, log="engine")
    sky = share_of(menu.img, SKY, SKY_BOX)
    labels = count(mask(crop(menu.img, share_box(menu.img, *LABELS_BOX)), LABEL))
    lit_before = count(mask(crop(menu.img, share_box(menu.img, *ENTRY1_LABEL)), HIGHLIGHT))
    # Pixel counts are asked of a 1024 x 768 view and scaled to the window's.
    scale = (menu.img.shape[0] * menu.img.shape[1]) / float(1024 * 768)
    menu_ok = front_end is None and sky >= 0.9 and labels >= 2500 * scale
    notes.append("menu frame %d: sky %.2f of its box (at least 0.9), %d label pixels (at least %d), front-end "
                 "page row %s" % (menu.frame, sky, labels, 2500 * scale, front_end.text if front_end else None))

    # The cursor onto entry 1: its bar slides in and lights its label.
    cp.cursor_to(s, win, *entry_share(1))
    s.marker(1)
    hover = s.frame("hover")
    lit = count(mask(crop(hover.img, share_box(hover.img, *ENTRY1_LABEL)), HIGHLIGHT))
    hover_ok = lit >= 400 * scale and lit_before < 50 * scale
    notes.append("entry 1's lit label pixels %d at frame %d (at least %d), %d before (under %d)"
                 % (lit, hover.frame, 400 * scale, lit_before, 50 * scale))

    # A click there opens the load page.
    mark = s.mark()
    cp.click_here(s)
    chosen = s.wait_row("menu: sprite entry 1 chosen", log="engine", after=mark)
    page_row = s.wait_row(LOAD_PAGE_ROW, log="engine", after=mark)
    load = s.frame("load")
    parchment = share_of(load.img, PARCHMENT, (650, 560, 300, 40))
    sky_there = share_of(menu.img, PARCHMENT, (650, 560, 300, 40))
    load_ok = parchment >= 0.8 and sky_there < 0.1
    notes.append("load page frame %d: parchment %.2f of the box (at least 0.8; %.2f on the menu)"
                 % (load.frame, parchment, sky_there))

    # Its back button returns to the menu.
    mark = s.mark()
    cp.cursor_to(s, win, *BACK_SHARE)
    cp.click_here(s)
    back = s.wait_row("menu: sprite page back to the main menu", log="engine", after=mark)
    again = s.wait_row(SHOWN_ROW, log="engine", after=back)

    # Opened again, the page is left with Escape (no front-end menu is made).
    mark = s.mark()
    cp.cursor_to(s, win, *entry_share(1))
    cp.click_here(s)
    s.wait_row(LOAD_PAGE_ROW, log="engine", after=mark)
    mark = s.mark()
    s.hold_key("Escape")
    escaped = s.wait_row("menu: escape to sprite menu state 1", log="engine", after=mark)
    shown_after_escape = s.wait_row(SHOWN_ROW, log="engine", after=escaped)
    front_end = front_end or s.find_row(mn.PAGE_ROW, log="engine")
    if front_end:
        notes.append("a front-end page was shown: '%s'" % front_end.text)

    # "New game" starts the demo level.
    mark = s.mark()
    cp.cursor_to(s, win, *entry_share(0))
    new_game = click_leaving_menu(s, "menu: sprite entry 0 chosen")
    started = s.wait_row("LoadLevelOld start", log="startup", after=mark)
    mn.leave_loading(s)
    level_row = s.wait_row(LEVEL_ROW, log="engine", after=mark)

    rows = [shown, chosen, page_row, back, again, escaped, shown_after_escape, new_game, started, level_row]
    s.verdict("spritemenu", menu_ok and hover_ok and load_ok and front_end is None and all(rows),
              "rows: %s; %s" % (" -> ".join("'%s'" % r.text for r in rows), "; ".join(notes)))
