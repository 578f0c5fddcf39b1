"""focus: the window manager's switch (Alt+Tab to another window) takes the
focus and the pointer from the game; activating the game again gives it the
pointer back."""

import re

import harness

NAME = "focus"
CHECKS = ("focus",)


def settle(s, what, look, ok):
    """Asks the desktop until its answer is ok; the guard only ends a hung run
    (the answer is then the last one seen, and the check fails on it)."""
    seen = [None]

    def done():
        seen[0] = look()
        return ok(seen[0])
    try:
        s.until(done, what, guard=harness.guard_seconds() / 5, poll=0.5)
    except harness.NotReached:
        pass
    return seen[0]


def run(s):
    s.start_engine("-loadlevel", capture={"level": "turn:30"})
    game = s.window()
    s.leave_loading(game)
    level = s.frame("level")
    s.spawn(["xlogo", "-geometry", "200x200+10+10"])
    found = []
    s.until(lambda: found.extend(s.xdotool("search", "--onlyvisible", "--class", "xlogo").split()) or found,
            "the other window (xlogo)")
    other = found[0]
    s.activate(game)
    held_in_game = settle(s, "the game holding the pointer", s.pointer_grabbed, bool)
    # Alt held until the game saw it, then Tab: the window manager's switch.
    # Alt is let go only once the window manager shows its switch list: a
    # switch it takes up after Alt came up (a busy window manager) is dropped.
    popups = s.override_windows()
    start = s.mark()
    s.xdotool("keydown", "Alt_L", check=True)
    s.wait_row(re.compile(r"^test: key 56 down"), log="engine", after=start)
    s.xdotool("key", "Tab")
    listed = settle(s, "the window manager's switch list", s.override_windows, lambda v: bool(v - popups))
    print("focus: the switch list %s" % ("shown" if listed and listed - popups else "not seen"), flush=True)
    s.xdotool("keyup", "Alt_L")
    active = settle(s, "the other window active", lambda: s.xdotool("getactivewindow"), lambda v: v == other)
    held_away = settle(s, "the pointer free", s.pointer_grabbed, lambda v: not v)
    s.screenshot("away")
    s.activate(game)
    held_back = settle(s, "the game holding the pointer again", s.pointer_grabbed, bool)
    yn = lambda b: "yes" if b else "no"
    # (Window ids follow the X server's client numbering: they go to the log.)
    print("focus: active window %s after Alt+Tab, the other %s, the game %s" % (active, other, game.id), flush=True)
    what = "the other window (xlogo)" if active == other else ("the game" if active == str(game.id) else "another")
    detail = ("level view at turn %d; pointer held in the game: %s; after Alt+Tab the active window is %s, "
              "pointer held: %s; back in the game, pointer held: %s"
              % (level.turn, yn(held_in_game), what if active else "none", yn(held_away), yn(held_back)))
    s.verdict("focus", held_in_game and active == other and not held_away and held_back, detail)
