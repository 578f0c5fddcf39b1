"""nodisplay: without a display (DISPLAY unset, or naming a display where no
server runs) and without SDL_VIDEODRIVER the engine ends with exit code 3 and
its "no display" line on stderr."""

import os
import re

NAME = "nodisplay"
CHECKS = ("nodisplay",)
SCREEN = None


def dead_display():
    """A display number that no server holds (neither socket nor lock file)."""
    n = 4000
    while os.path.exists("/tmp/.X11-unix/X%d" % n) or os.path.exists("/tmp/.X%d-lock" % n):
        n += 1
    return ":%d" % n


def run(s):
    ok, detail = True, []
    for tag, display in (("unset", None), ("dead", dead_display())):
        # The guard only ends a start that hangs: the program ends by itself.
        rc, _, err = s.run_engine(tag=tag, env={"DISPLAY": display}, guard=120)
        said = re.search(r"^engine: no display: .*", err, re.M)
        detail.append("DISPLAY %s: exit %s" % (display or "unset", rc))
        if rc != 3 or not said:
            ok = False
            last = err.strip().splitlines()[-1:] or ["nothing on stderr"]
            detail.append("expected exit 3 and 'engine: no display: ...' (%s)" % last[0])
    s.verdict("nodisplay", ok, "; ".join(detail) + ("; the 'no display' line on stderr" if ok else ""))
