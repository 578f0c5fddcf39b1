"""missing: a copy of the demo folder whose startLevel.txt names a level file
that is not there: the engine names that file on stderr and in its engine log,
and (no menu page to go back to) ends on its own with exit code 10 rather
than keep a black window."""

import re

NAME = "missing"
CHECKS = ("missing",)
SCREEN = None


def run(s):
    game = s.game_folder(replace={"startLevel.txt": "levels/nothere.txt"}, tag="missing")
    # Headless by choice; the guard only ends a window that stays.
    rc, _, err = s.run_engine("-loadlevel", game=game, env={"SDL_VIDEODRIVER": "offscreen"}, guard=300)
    stderr_ok = re.search(r"^engine: no level could be started: .*levels/nothere\.txt.*the program ends", err, re.M)
    row = s.find_row(re.compile(r"level start abandoned: .*levels/nothere\.txt.*"), log="engine")
    if rc == 10 and stderr_ok and row:
        names = re.search(r'startLevel\.txt names "[^"]*"', err)
        s.verdict("missing", True, "exit code 10; stderr: %s; log: %s"
                  % (names.group(0) if names else stderr_ok.group(0)[:120], row.match.group(0)[:120]))
    else:
        s.verdict("missing", False, "exit code %s (10 expected), stderr: %s, log row: %s"
                  % (rc, " ".join(err.strip().splitlines()[-2:]), row.text if row else "none"))
