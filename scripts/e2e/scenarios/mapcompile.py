"""mapcompile: "engine -mapcompile" compiles the demo's scene export (a copy of
maps/demo.ase) into a level map in its tool window and ends with exit code 87."""

import os
import shutil

import harness

NAME = "mapcompile"
CHECKS = ("mapcompile",)
SCREEN = None


def run(s):
    source = os.path.join(harness.DEMO, "maps", "demo.ase")
    if not os.path.isfile(source):
        s.verdict("mapcompile", False, "no demo/maps/demo.ase (bash scripts/demo-content.sh)")
        return
    scene = os.path.join(s.dir, "e2e.ase")
    shutil.copy(source, scene)
    # The map is written beside the copy; the guard only ends a compile that hangs.
    rc, out, err = s.run_engine("-mapcompile", scene, env={"SDL_VIDEODRIVER": "offscreen"}, guard=900)
    text = out + err
    phases = [line for line in text.splitlines() if line.startswith("mapcompile: ")]
    built = os.path.join(s.dir, "e2e.map")
    size = os.path.getsize(built) if os.path.exists(built) else 0
    if rc == 87 and size > 0 and "mapcompile: Create Octree" in text:
        s.verdict("mapcompile", True, "exit code 87, a map of %d bytes, %d phase lines" % (size, len(phases)))
    else:
        s.verdict("mapcompile", False, "exit code %s, map %s: %s"
                  % (rc, built if size else "missing", " ".join(text.strip().splitlines()[-3:])))
