"""The developer console and what its lines do, in one run of "engine
-loadlevel" (its own copy of the game folder, whose sshoots/ takes the files
the console's lines write). The console is used once the demo's camera path
(25 seconds of game into the level, a few seconds long) is over and the game
camera looks down on the hero again:
  console  the console key (grave) opens the console at its first press (its
           row): its half-transparent band darkens the top third of the view
           against the view just after it closed, the rest of the view stays
  movie    "movie 1" typed into the console writes a BMP frame of the window's
           size into sshoots/ for every frame presented until "movie 0"
           (numbered from move000000.bmp); the movie frame of a capture's frame
           shows what that capture shows
  cube     "cube 1" typed into the console, then one press of the console key
           closes it (its row after that one press; the band is gone from the
           next frame) and writes sshoots/cubeNNNNNN.dds (none while the
           console was open) whose face below the camera shows the level while
           the face above shows less than a tenth of that; the faces beside it
           show the level only below their horizon (the game camera looks down
           from 390 units above the floor, so they see the floor further off)
  web      "pdebug 1" typed into the console draws the waypoint web's green
           node spheres over the level: the view captured once the console has
           closed shows them, the view before the line (console closed) not
Frames are the engine's own captures: the console's "testcapture NAME" takes
the next frame presented (the console open), "testcapture NAME closed" the
first frame drawn once the console has closed again.
"""

import glob
import os
import re
import sys

import numpy as np

import harness
from harness import changed, count, crop, gray, lit, load_image, mask

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import _console_panel as cp  # noqa: E402

NAME = "console"
CHECKS = ("console", "movie", "cube", "web")
SCREEN = (800, 600)

# The demo's camera path starts 25 seconds of game into the level and lasts a
# few seconds: the console is first opened at the state row of this turn (one
# turn a frame, TEST_CLOCK frames a second of game).
QUIET_TURN = 40 * harness.TEST_CLOCK
STATE_EVERY = 30
# The waypoint web's node spheres (pure green, where nothing of the level is).
GREEN = lambda r, g, b: (g > 0.7) & (r < 0.35) & (b < 0.35)


def darkened(opened, shut, box):
    """The share of the box's pixels lit in `shut` (luma above 0.15) that are
    at most three quarters as bright in `opened`."""
    a, b = gray(crop(opened, box)), gray(crop(shut, box))
    lit_before = b > 0.15
    return float(((a <= 0.75 * b) & lit_before).sum()) / max(int(lit_before.sum()), 1)


def console_shown(opened, shut):
    """The console's band in `opened` against `shut` (a few frames apart): the
    darkened share of the top third and of the rest of the view."""
    h, w = opened.shape[:2]
    return darkened(opened, shut, (0, 0, w, h // 3)), darkened(opened, shut, (0, h // 3, w, h - h // 3))


def shown_ok(m):
    # The band halves the brightness under it and covers most of the top
    # third: 0.7 of its lit pixels darken, where a few frames of the level
    # alone darken less than 0.1; the rest of the view is left alone.
    return m[0] >= 0.4 and m[1] <= 0.2


def describe_shown(m):
    return "%.4f of the top third's lit pixels darkened (at least 0.4), %.4f of the rest (at most 0.2)" % m


def cube_faces(path):
    """The six 256 x 256 faces of a DDS cube (after its 128-byte header), in
    the order +x -x +y -y +z -z, each as the mask of its texels where some
    channel is above 25 (row 0 the face's top)."""
    with open(path, "rb") as f:
        data = f.read()
    size = 256 * 256 * 4
    if data[:4] != b"DDS " or len(data) < 128 + 6 * size:
        return None
    faces = np.frombuffer(data[128:128 + 6 * size], np.uint8).reshape(6, 256, 256, 4)
    return [face[..., :3].max(axis=2) > 25 for face in faces]


def judge_faces(faces):
    """(ok, text): the face below shows the level (500 lit texels at least),
    the face above less than a tenth of that, each face beside at most a
    tenth of its lower half's lit texels in its upper half."""
    down, up = int(faces[3].sum()), int(faces[2].sum())
    sides = [(int(faces[k][:128].sum()), int(faces[k][128:].sum())) for k in (0, 1, 4, 5)]
    ok = down >= 500 and up * 10 < down and all(hi * 10 <= lo for hi, lo in sides)
    return ok, ("lit texels below %d, above %d (below at least 500 and more than ten times above); beside, upper "
                "and lower half %s (upper at most a tenth)"
                % (down, up, ", ".join("%s %d/%d" % (n, hi, lo) for n, (hi, lo) in zip(("+x", "-x", "+z", "-z"),
                                                                                        sides))))


def cameras(s):
    """The camera's state rows: [(turn, x, y, z)]."""
    out = []
    for text in s.rows("engine"):
        m = harness.Scenario.STATE_CAMERA.match(text)
        if m:
            out.append((int(m.group(1)),) + tuple(float(m.group(k)) for k in (2, 3, 4)))
    return out


def run(s):
    cp.autorepeat_off(s)
    game = s.game_folder()
    shots = os.path.join(game, "sshoots")
    s.start_engine("-loadlevel", state=STATE_EVERY, game=game, holds={"quiet": "turn:%d" % QUIET_TURN})
    win = s.window()
    s.leave_loading(win)
    # The game holds at that turn: every key from here on reaches it at a
    # known frame, and the console's lines run at known turns.
    s.hold("quiet")

    # The movie runs from its line to "movie 0" in the next session; the
    # console's frames are taken just before and just after the one press
    # that closes it.
    first = cp.session(s, ["testcapture console_shut closed", "movie 1", "testcapture console"])
    console_open, console_shut = s.frame("console"), s.frame("console_shut")
    cubes_while_open = []
    second = cp.session(s, ["movie 0", "cube 1", "testcapture cube_shut closed", "testcapture cube_open"],
                        before_close=lambda: cubes_while_open.extend(glob.glob(os.path.join(shots, "cube*.dds"))))
    cube_open, cube_shut = s.frame("cube_open"), s.frame("cube_shut")
    third = cp.session(s, ["pdebug 1", "testcapture web closed"])
    web = s.frame("web")
    s.run_on()

    # console
    m = console_shown(console_open.img, console_shut.img)
    s.verdict("console", first.opened == "test: console opened" and first.open_presses == 1 and shown_ok(m),
              "after %d press of 'grave': '%s'; the console at turn %d against the view without it at turn %d: %s"
              % (first.open_presses, first.opened, console_open.turn, console_shut.turn, describe_shown(m)))

    # movie
    on, off = cp.enter_frame(s, "movie 1"), cp.enter_frame(s, "movie 0")
    frames = sorted(os.path.basename(p) for p in glob.glob(os.path.join(shots, "*.bmp")))
    want = off - on if on is not None and off is not None else None
    names_ok = bool(want) and frames == ["move%06d.bmp" % i for i in range(want)]
    sizes = set()
    for name in frames:
        try:
            h, w = load_image(os.path.join(shots, name)).shape[:2]
            sizes.add("%dx%d" % (w, h))
        except OSError:
            sizes.add("unreadable")
    # Movie frame 0 is the frame presented after the line's frame.
    index = console_shut.frame - on - 1 if on is not None else -1
    same = None
    if names_ok and 0 <= index < len(frames):
        movie_frame = load_image(os.path.join(shots, frames[index]))
        if movie_frame.shape == console_shut.img.shape:
            same = changed(movie_frame, console_shut.img)
    s.verdict("movie", names_ok and sizes == {"%dx%d" % (win.w, win.h)} and same is not None and same <= 0.01 and
              lit(console_shut.img) > 0.05,
              "%d BMP frames in sshoots/ between 'movie 1' and 'movie 0' (%s expected, named from "
              "move000000.bmp on: %s), sizes %s (the window %dx%d); movie frame %d against the capture at "
              "turn %d: %s of it changed (at most 0.01)"
              % (len(frames), want, "yes" if names_ok else "no", ", ".join(sorted(sizes)) or "none",
                 win.w, win.h, index, console_shut.turn,
                 "%.4f" % same if same is not None else "nothing"))

    # cube
    cubes = sorted(os.path.basename(p) for p in glob.glob(os.path.join(shots, "cube*.dds")))
    faces = cube_faces(os.path.join(shots, cubes[0])) if len(cubes) == 1 else None
    faces_ok, face_text = judge_faces(faces) if faces else (False, "no readable cube")
    m = console_shown(cube_open.img, cube_shut.img)
    # The eye as the state row last logged before the snapshot gives it.
    eye = ([c for c in cameras(s) if c[0] <= cube_shut.turn] or [(0, 0.0, 0.0, 0.0)])[-1]
    closed_ok = second.closed == "test: console closed" and second.close_presses == 1
    s.verdict("cube", not cubes_while_open and len(cubes) == 1 and faces_ok and closed_ok and shown_ok(m),
              "no snapshot while the console was open (%d), then %s written (%s) from the eye at (%.1f, %.1f, "
              "%.1f) (turn %d); after 'cube 1', %d press of 'grave': '%s'; the view with the console at turn %d "
              "against the next without it at turn %d: %s"
              % (len(cubes_while_open), ", ".join(cubes) or "no sshoots/cube*.dds", face_text, eye[1], eye[2],
                 eye[3], eye[0], second.close_presses, second.closed, cube_open.turn, cube_shut.turn,
                 describe_shown(m)))

    # web
    with_web, without = count(mask(web.img, GREEN)), count(mask(cube_shut.img, GREEN))
    ran = cp.ran(s, "pdebug 1")
    s.verdict("web", ran and third.closed == "test: console closed" and with_web >= without + 20,
              "'pdebug 1' %s; %d green pixels at turn %d once the console closed, %d at turn %d before the line "
              "(at least 20 more)" % ("ran" if ran else "did not run", with_web, web.turn, without, cube_shut.turn))
