"""repeat: the test clock makes a run repeat itself. Two runs of the level
(loaded, its loading screen left with a click as every scenario leaves it) log the same entity places,
health and behaviours and the same camera place at the same game turns, up
to turn 600; the first difference is reported."""

import re

import harness

NAME = "repeat"
CHECKS = ("repeat",)
LAST_TURN = 600
STATE_EVERY = 60
STATE_ROW = re.compile(r"^test: turn (\d+) ")


def one_run(s, tag):
    e = s.start_engine("-loadlevel", capture={"end": "turn:%d" % LAST_TURN}, state=STATE_EVERY, tag=tag)
    s.leave_loading()
    # The state rows of a turn are written in the turn, before its frame is
    # presented and captured: with the capture's row they are all there.
    end = s.frame("end")
    rows = [t for t in s.rows("engine") if STATE_ROW.match(t) and int(STATE_ROW.match(t).group(1)) <= LAST_TURN]
    e.stop()
    return rows, end


def run(s):
    first, end1 = one_run(s, "first")
    second, end2 = one_run(s, "second")
    turns = sorted({int(STATE_ROW.match(t).group(1)) for t in first})
    if not first or not any(" entity " in t for t in first):
        s.verdict("repeat", False, "no entity state rows up to turn %d in the first run (ENGINE_TEST_STATE=%d)"
                  % (LAST_TURN, STATE_EVERY))
        return
    for i in range(max(len(first), len(second))):
        a = first[i] if i < len(first) else "(no row)"
        b = second[i] if i < len(second) else "(no row)"
        if a != b:
            s.verdict("repeat", False, "the runs differ at row %d: first '%s', second '%s'" % (i + 1, a, b))
            return
    s.verdict("repeat", True, "%d state rows of turns %d to %d the same in both runs (captured at turns %d and %d)"
              % (len(first), turns[0], turns[-1], end1.turn, end2.turn))
