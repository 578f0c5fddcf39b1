"""The level's interface panel, in one run of "engine -loadlevel". The game's
cursor follows relative mouse motion: pushed into the window's top-left
corner, then onto a widget (shares of the window), each move taken by the
engine before the next:
  widgets      a click on the panel's button (87.5%, 16.7% of the window)
               moves its bar (78-97%, 28-33%): the bar's thumb moves right;
               then a click on the text edit (50%, 88.5%) and the letters
               "abc" typed show in the middle of its line, where its text is
               centred
  consoletext  with the text edit still taking the keyboard, a line typed
               into the console (and its Enter) reaches the window (its
               character rows) and leaves the text edit as it was; once the
               console is closed, typing "xyz" reaches the edit again (its
               centred text grows to the left)
The views are the engine's own captures of the first frame drawn after the
console closed ("testcapture NAME closed" typed into it).
"""

import os
import sys

from harness import changed, crop, gray

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402

NAME = "widgets"
CHECKS = ("widgets", "consoletext")
SCREEN = (800, 600)

# The panel takes the cursor half a second after it is shown: the cursor is
# moved once the level has run this many turns.
READY_TURN = 60


def capture_after_console(s, name, *lines):
    """A console session of the lines and "testcapture NAME closed"; returns
    the session and the frame drawn once the console closed."""
    session = cp.session(s, list(lines) + ["testcapture %s closed" % name])
    return session, s.frame(name)


def typed(s, text):
    """Types the text; the characters the window received meanwhile."""
    start = len(s.rows("engine"))
    s.type_text(text)
    return cp.chars_between(s, start, len(s.rows("engine")))


def fmt(v):
    return "%.3f" % v if v is not None else "nowhere"


def run(s):
    cp.autorepeat_off(s)
    s.start_engine("-loadlevel", capture={"panel": "turn:%d" % READY_TURN},
                   holds={"panel": "turn:%d" % READY_TURN})
    win = s.window()
    s.leave_loading(win)
    # The game holds from that turn on: every move, click and key reaches it
    # at a known frame.
    s.hold("panel")
    ready = s.frame("panel")

    # widgets: the button, then the text edit.
    cp.cursor_to(s, win, *cp.BUTTON_AT)
    _, hover = capture_after_console(s, "hover")
    cp.click_here(s)
    _, clicked = capture_after_console(s, "clicked")
    cp.cursor_to(s, win, *cp.EDIT_AT)
    cp.click_here(s)
    abc = typed(s, "abc")
    _, abc_shown = capture_after_console(s, "abc_shown")

    edit = cp.box(ready.img, cp.EDIT)
    bar_changed = changed(hover.img, clicked.img, cp.box(hover.img, cp.BAR))
    t0, t1 = cp.thumb(hover.img), cp.thumb(clicked.img)
    moved = t0 is not None and t1 is not None and t1 - t0 >= 0.05
    lighter = [float(gray(crop(f.img, cp.box(f.img, cp.BUTTON))).mean()) for f in (ready, hover)]
    ink0, ink1 = cp.text_ink(clicked.img), cp.text_ink(abc_shown.img)
    middle = (ink1[1] + ink1[2]) / 2.0 / edit[2] if ink1[1] is not None else None
    text_changed = changed(clicked.img, abc_shown.img, edit)
    shows = (ink1[0] >= 20 and ink1[0] >= 2 * ink0[0] + 10 and abs(middle - 0.5) <= 0.1 and
             text_changed >= 0.004)
    s.verdict("widgets", bar_changed >= 0.02 and moved and abc == "abc" and shows,
              "the button (brightness %.3f under the cursor at turn %d, %.3f at turn %d before it came) clicked: "
              "%.4f of the bar changed (at least 0.02), its thumb from %s to %s of its width (at least 0.05 to "
              "the right) at turn %d; %r typed into the text edit: %s, middle at %s of its width, at turn %d "
              "against %s at turn %d (at least 20 and twice as many, in the middle), %.4f of the edit changed "
              "(at least 0.004)"
              % (lighter[1], hover.turn, lighter[0], ready.turn, bar_changed, fmt(t0), fmt(t1), clicked.turn, abc,
                 cp.describe_ink(ink1), fmt(middle), abc_shown.turn, cp.describe_ink(ink0), clicked.turn,
                 text_changed))

    # consoletext: a console line while the edit takes the keyboard, then
    # letters with the console closed.
    session, line_done = capture_after_console(s, "line_done", "pdebug 0")
    in_console = cp.chars_between(s, session.start, session.end)
    xyz = typed(s, "xyz")
    _, xyz_shown = capture_after_console(s, "xyz_shown")
    s.run_on()
    ink2, ink3 = cp.text_ink(line_done.img), cp.text_ink(xyz_shown.img)
    leaked = changed(abc_shown.img, line_done.img, edit)
    grew = changed(line_done.img, xyz_shown.img, edit)
    # The text is centred: its left end stays where it was (the blinking
    # caret follows the text on the right), and three more letters move it
    # left by half their width, about half of what "abc" took.
    as_it_was = ink1[1] is not None and ink2[1] is not None and abs(ink2[1] - ink1[1]) <= 1
    least = max((ink1[2] - ink1[1]) / 4.0, 2.0) if ink1[1] is not None else 2.0
    reached = ink2[1] is not None and ink3[1] is not None and ink2[1] - ink3[1] >= least
    line_ran = cp.ran(s, "pdebug 0")
    s.verdict("consoletext",
              line_ran and "pdebug 0\r" in in_console and xyz == "xyz" and as_it_was and reached and
              grew >= 0.004 and leaked <= grew / 2,
              "the console's line 'pdebug 0' %s, the characters the window received with the console open %r; "
              "the edit after it at turn %d: %s (at turn %d before it: %s; left end the same within 1), %.4f of "
              "it changed; then %r typed with the console closed: %s at turn %d (left end at least %.1f further "
              "left), %.4f of the edit changed (at least 0.004 and twice the change the console's line made)"
              % ("ran" if line_ran else "did not run", in_console, line_done.turn, cp.describe_ink(ink2),
                 abc_shown.turn, cp.describe_ink(ink1), leaked, xyz, cp.describe_ink(ink3), xyz_shown.turn,
                 least, grew))
