"""fits: the whole window, title bar and frame included, lies on the screen;
it has the stored 1024 x 768 unless that does not fit, when the start says it
fell back to a smaller window; a start and an orderly close of its own leave
config.cfg holding 1024 x 768 (the stored size changes only when the user
changes it)."""

import os
import re
import struct

import harness

NAME = "fits"
CHECKS = ("fits",)
SCREEN = (1280, 1024)


def stored_size(user):
    try:
        with open(os.path.join(user, harness.USER_SUBDIR, "config.cfg"), "rb") as f:
            d = f.read()
        w, h = struct.unpack_from("<ff", d, 403)
        return "%dx%d confirmed %d" % (w, h, d[310])
    except (OSError, struct.error, IndexError):
        return "no config.cfg"


def run(s):
    # The settings: a start in a user folder of its own, closed in the orderly
    # way (SIGTERM) once InitApp is done; the settings it saved must still
    # hold the template's 1024 x 768.
    first = s.start_engine(tag="settings")
    s.wait_row(re.compile(r"^InitApp Ok"), log="startup")
    first.stop()
    stored = stored_size(first.user)

    s.start_engine("-loadlevel")
    w = s.window()
    s.wait_row(re.compile(r"^InitApp Ok"), log="startup")
    g = s.geometry(w.id)
    fell_back = bool(re.search(r"^engine: No window of .*larger than the desktop", s.engine.stderr(), re.M))
    # The frame the window manager drew around it (_NET_FRAME_EXTENTS: left,
    # right, top, bottom).
    extents = re.findall(r"\d+", s.xprop(w.id, "_NET_FRAME_EXTENTS").partition("=")[2])
    fl, fr, ft, fb = (int(v) for v in (extents + ["0"] * 4)[:4])
    fx, fy, fw, fh = g.x - fl, g.y - ft, g.w + fl + fr, g.h + ft + fb
    sw, sh = s.screen
    detail = ("client %dx%d at %d,%d, with its frame %dx%d at %d,%d on a %dx%d screen (fell back: %s); "
              "settings after a start and close: %s" % (g.w, g.h, g.x, g.y, fw, fh, fx, fy, sw, sh,
                                                       "yes" if fell_back else "no", stored))
    s.screenshot("fits")
    ok = (fx >= 0 and fy >= 0 and fx + fw <= sw and fy + fh <= sh and
          (fell_back or (g.w, g.h) == (1024, 768)) and stored == "1024x768 confirmed 1")
    s.verdict("fits", ok, detail)
