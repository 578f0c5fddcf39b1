"""Helpers of the console, widgets and saves scenarios (not a scenario: run.py
skips files whose names start with "_"): the console typed into line by line
(and through it the engine's own captures, "testcapture NAME [closed]"), the
game's cursor moved by relative mouse motion, a click where that cursor is,
and the places of the level's interface panel and how its bar and text edit
look."""

import collections
import ctypes
import re

import numpy as np

import harness
from harness import crop, gray

CONSOLE_KEY = harness.KEYS["grave"]
# A key no game action uses, pressed to learn that the engine has taken all
# the input sent before it (its rows come after that input's).
SYNC_KEY = "Scroll_Lock"

Session = collections.namedtuple("Session", "opened open_presses closed close_presses start end")


def autorepeat_off(s):
    """Switches the X server's key repeat off: a key held until the engine has
    logged it (longer on a loaded machine) must not type its character twice."""
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XAutoRepeatOff.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(s.display.encode())
    if not d:
        raise harness.NotReached("not reached: a connection to %s" % s.display)
    try:
        x.XAutoRepeatOff(d)
        x.XSync(d, 0)
    finally:
        x.XCloseDisplay(d)


def session(s, lines, before_close=None):
    """Opens the console with one press of its key, types the lines (each
    until the engine ran it), calls before_close() if given, closes the
    console with one press. Returns a Session: the console's row after the
    first press and the presses of its key up to that row, the same for the
    second press, and the engine log's row indexes where the session started
    and ended."""
    toggled = re.compile(r"^test: console (opened|closed)")
    start = s.mark()
    s.hold_key("grave")
    opened = s.wait_row(toggled, log="engine", after=start)
    for line in lines:
        s.type_text(line + "\n")
        s.wait_row(re.compile(r'^test: console line "%s" (ran|unknown)' % re.escape(line)), log="engine",
                   after=start)
    if before_close:
        before_close()
    closing = s.mark()
    s.hold_key("grave")
    closed = s.wait_row(toggled, log="engine", after=closing)

    def presses(first, last):
        return sum(1 for t in s.rows("engine")[first:last + 1] if t.startswith("test: key %d down" % CONSOLE_KEY))
    return Session(opened.text, presses(start["engine"], opened.index), closed.text,
                   presses(closing["engine"], closed.index), start["engine"], closed.index)


def ran(s, line):
    return 'test: console line "%s" ran' % line in s.rows("engine")


def enter_frame(s, line):
    """The frame at which the Enter that ran a console line came (its char 13
    row, the last before the line's row)."""
    rows = s.rows("engine")
    done = [i for i, t in enumerate(rows) if t == 'test: console line "%s" ran' % line]
    if not done:
        return None
    for t in reversed(rows[:done[-1]]):
        m = re.match(r"^test: char 13 at frame (\d+)", t)
        if m:
            return int(m.group(1))
    return None


def chars_between(s, first, last):
    """The characters the window received between two engine log row indexes."""
    out = []
    for t in s.rows("engine")[first:last + 1]:
        m = re.match(r"^test: char (\d+) at frame", t)
        if m:
            out.append(chr(int(m.group(1))))
    return "".join(out)


def cursor_to(s, win, x_share, y_share):
    """The game's cursor follows relative mouse motion: pushed into the
    window's top-left corner, then moved to the given shares of the window.
    Each move is taken by the engine before the next (the sync key's rows)."""
    s.xdotool("mousemove_relative", "--sync", "--", -4000, -4000, check=True)
    s.hold_key(SYNC_KEY)
    s.xdotool("mousemove_relative", "--sync", "--", int(x_share * win.w), int(y_share * win.h), check=True)
    s.hold_key(SYNC_KEY)


def click_here(s):
    """A left click where the game's cursor is (no pointer move): while the
    game is held, a frame after the press and one after the release;
    otherwise held until the engine logged it down, then until it logged it
    up. Returns the frames of the two rows."""
    start = s.mark()
    if s._holding:
        # Held: the press, one frame, the release, one frame.
        try:
            s.send_held(("mousedown", 1), "test: input button 1 down")
        finally:
            s.send_held(("mouseup", 1), "test: input button 1 up")
    else:
        s.xdotool("mousedown", 1, check=True)
        try:
            s.wait_row(re.compile(r"^test: mouse button 0 down at frame (\d+)"), log="engine", after=start)
        finally:
            s.xdotool("mouseup", 1)
    down = s.wait_row(re.compile(r"^test: mouse button 0 down at frame (\d+)"), log="engine", after=start)
    up = s.wait_row(re.compile(r"^test: mouse button 0 up at frame (\d+)"), log="engine", after=down)
    return int(down.match.group(1)), int(up.match.group(1))


# --- the level's interface panel -----------------------------------------------

# Places on the panel, in shares of the window: the middles of the button and
# the text edit, the boxes (x, y, w, h) of the button, the bar and the edit.
BUTTON_AT = (0.875, 0.167)
EDIT_AT = (0.5, 0.885)
BUTTON = (0.785, 0.14, 0.18, 0.055)
BAR = (0.78, 0.28, 0.19, 0.05)
EDIT = (0.35, 0.86, 0.30, 0.05)


def box(img, share):
    """A box given in shares of the window, in pixels of the image."""
    h, w = img.shape[:2]
    x, y, bw, bh = share
    return (int(x * w), int(y * h), int(bw * w), int(bh * h))


def thumb(img):
    """Where the bar's white thumb is, as a share of the bar's width from its
    left end (the middle rows' pixels brighter than 0.9), or None."""
    g = gray(crop(img, box(img, BAR)))
    rows = g[g.shape[0] * 3 // 10:g.shape[0] * 7 // 10]
    cols = np.nonzero((rows > 0.9).any(axis=0))[0]
    return float(cols.mean()) / g.shape[1] if cols.size else None


def text_ink(img):
    """The text edit's white text: (pixels, leftmost column, rightmost column),
    the columns in pixels from the edit's left end (None without text)."""
    g = gray(crop(img, box(img, EDIT)))
    ink = g > 0.8
    cols = np.nonzero(ink.any(axis=0))[0]
    if not cols.size:
        return 0, None, None
    return int(ink.sum()), int(cols.min()), int(cols.max())


def describe_ink(ink):
    n, left, right = ink
    return "%d text pixels%s" % (n, "" if left is None else " in columns %d to %d" % (left, right))
