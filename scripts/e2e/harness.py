"""End-to-end scenarios: the engine binary as a user meets it.

Every scenario is one file in scenarios/ that declares

    NAME = "fire"                  # the scenario's name (also its log folder)
    CHECKS = ("fire", "swing")     # the checks it decides, in report order
    SCREEN = (800, 600)            # the virtual screen (None: no display at all)
    def run(s): ...                # s: a Scenario (below)

and runs in a process of its own (run.py), with its own user folder, its own
Xvfb display with openbox, its own copy of the game folder and its own engine
runs. Nothing in it waits for a time: it waits for log rows the engine
writes, and judges state the engine logs and frames the engine captured itself
at known game turns (the test clock makes them the same on every machine).

Scenario (s)
  s.dir                      kept folder: E2E_SHOTS/<NAME>/ (default build/e2e-shots/<NAME>/)
  s.tmp                      scratch folder, removed at the end
  s.display                  ":N" of the scenario's X server (None without one)
  s.screen                   (width, height) of that screen
  s.env                      the environment every program of the scenario gets
  s.verdict(check, ok, detail)   decides one check (detail: what was measured,
                             naming the game turn of every capture judged)
  s.start_engine(*args, capture={NAME: TRIGGER}, state=K, tag="", game=None,
                 sound="null"|"wave", env={...}) -> Engine
      starts demo's engine with the test clock (ENGINE_TEST_CLOCK=30); the
      captures become ENGINE_TEST_CAPTURE (TRIGGER: "turn:N", "frame:N",
      "row:TEXT", "row+K:TEXT"); state=K sets ENGINE_TEST_STATE; realtime=True
      keeps the test clock from running ahead of the wall clock (for what the
      sound device plays in real time). With tag ""
      (the first run) its files lie in s.dir: user/ (XDG_DATA_HOME), NAME.bmp
      (captures), engine.out / engine.err; a tag puts them in s.dir/<tag>/.
      The engine becomes s.engine (the one the calls below talk to). A run
      with -loadlevel also captures "ready" (see leave_loading).
  s.game_folder(replace={file: text}, tag) -> path
      a game folder of the scenario's own: demo's entries linked, the program
      and the folders the engine writes into (pshaders, sshoots) copied, the
      named files written with the given text.
  s.run_engine(*args, guard, ...) -> (exit code, stdout, stderr)  a run to its end
  s.wait_row(text_or_regex, log="any"|"engine"|"startup", after=row, guard=s) -> Row
      the first row (after `after`) matching; fails at once with "not reached:
      <row>" when the engine ended, or after the guard (default E2E_GUARD, 600 s)
  s.rows(log="engine") -> [str]   rows so far; s.mark() -> the point "now" for after=
  s.frame(name) -> Frame      waits for the capture's row, loads NAME.bmp
                              (Frame.img: H x W x 3 uint8 RGB, .turn, .frame, .name,
                              .row: its "captured" row)
  s.states() -> {turn: State} ENGINE_TEST_STATE rows: State.entities {id: Entity
                              (id, name, pos, hp, behaviour)}, State.camera (x, y, z)
  s.window(guard) -> Window   the engine's visible window (id, x, y, w, h of
                              its client area on the screen), once it exists
  s.activate(window)          gives it the keyboard focus (window manager)
  holds={NAME: TRIGGER} (start_engine) the game holds once that frame is
                              presented: no frames run, the window's events are
                              still taken (ENGINE_TEST_HOLD)
  s.hold(name) -> Row         waits until the engine holds there; the input calls
                              below then send each event once the engine has the
                              one before, and run one frame after it, so input
                              reaches the game at known turns on every machine
  s.step(frames=1)            while held: runs frames one at a time, holding again
  s.run_on()                  ends the hold
  s.leave_loading(window=None) -> Frame   leaves the loading screen with a click
                              once the frame "ready" (READY_FRAMES after "LoadLevelOld
                              ok") is captured: from then on every run is the same
  s.hold_key(name, dik=None)  X key down, until the engine logged it down, up,
                              until logged up; dik from KEYS when not given
  s.click(button="left", at=(x, y) in the window or None: its middle)
  s.wheel(direction=+1|-1, steps=1)   one step at a time, each until logged
  s.type_text(text)           each character as a held key (see hold_key)
  s.marker(n)                 presses marker key n (a key no game action uses);
                              a capture {NAME: marker_trigger(n, frames)} is the
                              frame that many frames after the engine saw it
                              released: a frame after input, whatever the timing
  s.screenshot(name, window=None) -> image  X screenshot (the window's area
                              or the whole screen), kept as x-NAME.png
  s.pointer_grabbed() -> bool whether a client holds the pointer grab
  s.spawn(argv) -> Popen      another program on the display, ended with the scenario
  s.xdotool(*args) -> str, s.xprop(window, name) -> str

Pixel helpers (images are H x W x 3 uint8 RGB arrays; a box is (x, y, w, h))
  crop(img, box), half(img) (every second pixel, as a point sample)
  gray(img) (Rec. 709 luma, 0..1), lit(img, box=None, level=0.1) share of pixels
  brighter than level, mean(img, box) mean luma, changed(a, b, box=None,
  fuzz=0.1) share of pixels where some channel differs by more than fuzz,
  mask(img, rule) with rule(r, g, b) on 0..1 floats -> bool array,
  count(mask, box=None), patches(mask, min_area=1) -> [Patch(area, x, y, box)]
  largest first (8-connected; x, y the centroid), save_png(img_or_mask, path).
"""

import atexit
import collections
import html
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

import numpy as np
from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "demo")
USER_SUBDIR = os.path.join("Kravo", "Fenwold")
# Frames a second of the test clock: the engine's reference rate (its frame
# factor is 1 at 30 frames a second). Every level frame runs one game turn.
TEST_CLOCK = 30
POLL = 0.05              # seconds between looks at a log
DEFAULT_SCREEN = (800, 600)


def guard_seconds():
    """The time after which a wait ends a hung run (never a verdict's reason)."""
    return float(os.environ.get("E2E_GUARD", "600"))


def shots_root():
    return os.path.abspath(os.path.join(ROOT, os.environ.get("E2E_SHOTS", "build/e2e-shots")))


# DirectInput scan codes of the X key names the scenarios press.
KEYS = {
    "Escape": 1, "minus": 12, "equal": 13, "BackSpace": 14, "Tab": 15,
    "bracketleft": 26, "bracketright": 27, "Return": 28, "Control_L": 29,
    "semicolon": 39, "apostrophe": 40, "grave": 41, "Shift_L": 42, "backslash": 43,
    "comma": 51, "period": 52, "slash": 53, "Shift_R": 54, "Alt_L": 56, "space": 57,
    "F1": 59, "F2": 60, "F3": 61, "F4": 62, "F5": 63, "F6": 64, "F7": 65, "F8": 66,
    "F9": 67, "F10": 68, "Scroll_Lock": 70, "F11": 87, "F12": 88, "KP_Enter": 156,
    "Home": 199, "Up": 200, "Prior": 201, "Left": 203, "Right": 205, "End": 207,
    "Down": 208, "Next": 209, "Insert": 210, "Delete": 211,
}
for _i, _c in enumerate("1234567890"):
    KEYS[_c] = 2 + _i
for _row, _first in (("qwertyuiop", 16), ("asdfghjkl", 30), ("zxcvbnm", 44)):
    for _i, _c in enumerate(_row):
        KEYS[_c] = _first + _i
# Characters typed through a key name (shifted ones hold Shift_L).
CHAR_KEYS = {" ": "space", "-": "minus", "=": "equal", "[": "bracketleft", "]": "bracketright",
             ";": "semicolon", "'": "apostrophe", "`": "grave", "\\": "backslash", ",": "comma",
             ".": "period", "/": "slash", "\n": "Return"}
SHIFTED = {"_": "minus", "+": "equal", "{": "bracketleft", "}": "bracketright", ":": "semicolon",
           '"': "apostrophe", "~": "grave", "|": "backslash", "<": "comma", ">": "period",
           "?": "slash", "!": "1", "@": "2", "#": "3", "$": "4", "%": "5", "^": "6", "&": "7",
           "*": "8", "(": "9", ")": "0"}
# Keys no game action uses: pressed after some input, their "up" row is a
# capture's trigger (marker_trigger) that comes after that input on any machine.
MARKERS = (("Scroll_Lock", 70), ("Pause", 197), ("F12", 88), ("F11", 87))


def marker_trigger(n, frames=0):
    """The capture trigger `frames` presented frames after marker n's key was released."""
    return "row%s:test: key %d up" % ("+%d" % frames if frames else "", MARKERS[n][1])


# The loading screen is left this many frames after the load ended ("LoadLevelOld
# ok"): a level started sooner does not yet run the same turns on every run.
READY_FRAMES = 100
READY_ROW = "LoadLevelOld ok"

# X pointer buttons and the numbers the engine logs for them.
BUTTONS = {"left": (1, 0), "right": (3, 1), "middle": (2, 2)}


class NotReached(Exception):
    """A row, frame or window the scenario needs never came: its undecided checks fail."""


Row = collections.namedtuple("Row", "log index text match")
Frame = collections.namedtuple("Frame", "name turn frame img path row")
Entity = collections.namedtuple("Entity", "id name pos hp behaviour")
State = collections.namedtuple("State", "turn entities camera")
Window = collections.namedtuple("Window", "id x y w h")
Patch = collections.namedtuple("Patch", "area x y box")


# --- logs ---------------------------------------------------------------------

class LogFile:
    """Rows of one log file, read as it grows (the engine log's HTML table rows,
    or the start-up log's plain lines)."""

    HTML_ROW = re.compile(r"&nbsp;&nbsp;&nbsp;(.*?)</font></td></tr>\n", re.S)

    def __init__(self, path, kind, name):
        self.path, self.kind, self.kind_name = path, kind, name
        self.rows, self._offset, self._data = [], 0, b""

    def refresh(self):
        try:
            size = os.path.getsize(self.path)
        except OSError:
            return self.rows
        if size < self._offset:            # written anew by a new run
            self.rows, self._offset, self._data = [], 0, b""
        if size == self._offset:
            return self.rows
        with open(self.path, "rb") as f:
            f.seek(self._offset)
            chunk = f.read(size - self._offset)
        self._offset += len(chunk)
        self._data += chunk
        text = self._data.decode("utf-8", "replace")
        if self.kind == "html":
            end = 0
            for m in self.HTML_ROW.finditer(text):
                self.rows.append(html.unescape(m.group(1)))
                end = m.end()
        else:
            end = text.rfind("\n") + 1
            self.rows.extend(text[:end].split("\n")[:-1] if end else [])
        self._data = text[end:].encode("utf-8")
        return self.rows


def _matcher(pattern):
    if isinstance(pattern, re.Pattern):
        return pattern.search
    return lambda text: text if pattern in text else None


# --- pixels -------------------------------------------------------------------

def load_image(path):
    with Image.open(path) as im:
        return np.asarray(im.convert("RGB")).copy()


def save_png(img, path):
    if img.dtype == bool:
        img = img.astype(np.uint8) * 255
    Image.fromarray(img).save(path)


def crop(img, box):
    if box is None:
        return img
    x, y, w, h = (int(v) for v in box)
    x0, y0 = max(x, 0), max(y, 0)
    return img[y0:max(y + h, y0), x0:max(x + w, x0)]


def half(img):
    """Every second pixel in both directions (a point sample at half size)."""
    return img[1::2, 1::2]


def gray(img):
    f = img.astype(np.float32) / 255.0
    return 0.212656 * f[..., 0] + 0.715158 * f[..., 1] + 0.072186 * f[..., 2]


def lit(img, box=None, level=0.1):
    g = gray(crop(img, box))
    return float((g > level).mean()) if g.size else 0.0


def mean(img, box=None):
    g = gray(crop(img, box))
    return float(g.mean()) if g.size else 0.0


def changed(a, b, box=None, fuzz=0.1):
    a, b = crop(a, box), crop(b, box)
    if a.size == 0 or a.shape != b.shape:
        return 0.0 if a.size == 0 else 1.0
    d = np.abs(a.astype(np.int16) - b.astype(np.int16)).max(axis=2)
    return float((d > fuzz * 255).mean())


def mask(img, rule):
    f = img.astype(np.float32) / 255.0
    return np.asarray(rule(f[..., 0], f[..., 1], f[..., 2]), dtype=bool)


def count(m, box=None):
    return int(crop(m, box).sum())


def patches(m, min_area=1):
    """8-connected patches of a mask, largest first."""
    h, w = m.shape
    labels = np.zeros((h, w), np.int32)
    found, label = [], 0
    ys, xs = np.nonzero(m)
    for y0, x0 in zip(ys.tolist(), xs.tolist()):
        if labels[y0, x0]:
            continue
        label += 1
        labels[y0, x0] = label
        stack, pts = [(y0, x0)], []
        while stack:
            y, x = stack.pop()
            pts.append((y, x))
            for ny in (y - 1, y, y + 1):
                if ny < 0 or ny >= h:
                    continue
                for nx in (x - 1, x, x + 1):
                    if 0 <= nx < w and m[ny, nx] and not labels[ny, nx]:
                        labels[ny, nx] = label
                        stack.append((ny, nx))
        if len(pts) >= min_area:
            a = np.array(pts)
            y1, x1 = a.min(axis=0)
            y2, x2 = a.max(axis=0)
            found.append(Patch(len(pts), float(a[:, 1].mean()), float(a[:, 0].mean()),
                               (int(x1), int(y1), int(x2 - x1 + 1), int(y2 - y1 + 1))))
    found.sort(key=lambda p: -p.area)
    return found


def read_xwd(data):
    """The pixels of an X window dump (TrueColor, 24 or 32 bits a pixel)."""
    fields = [int(v) for v in np.frombuffer(data[:100], ">u4")]
    header, width, height, byte_order, bpp, stride = (fields[0], fields[4], fields[5], fields[7], fields[11],
                                                      fields[12])
    masks, ncolors = fields[14:17], fields[19]
    if bpp not in (24, 32):
        raise ValueError("xwd: %d bits a pixel" % bpp)
    start = header + 12 * ncolors
    raw = np.frombuffer(data[start:start + stride * height], np.uint8).reshape(height, stride)
    size = bpp // 8
    raw = raw[:, :width * size].reshape(height, width, size).astype(np.uint32)
    order = range(size) if byte_order == 0 else range(size - 1, -1, -1)
    px = sum(raw[..., i] << (8 * k) for k, i in enumerate(order))
    out = np.zeros((height, width, 3), np.uint8)
    for i, m in enumerate(masks):
        shift = (m & -m).bit_length() - 1
        out[..., i] = ((px & m) >> shift).astype(np.uint8)
    return out


# --- the scenario ---------------------------------------------------------------

class Engine:
    """One run of the engine program."""

    def __init__(self, proc, folder, user, out, err):
        self.proc, self.folder, self.user = proc, folder, user
        self.out_path, self.err_path = out, err
        self.log = LogFile(os.path.join(user, USER_SUBDIR, "scripts.html"), "html", "engine")
        self.startup = LogFile(os.path.join(user, USER_SUBDIR, "startup_log.txt"), "text", "startup")

    @property
    def pid(self):
        return self.proc.pid

    def running(self):
        return self.proc.poll() is None

    def returncode(self):
        return self.proc.poll()

    def stdout(self):
        return _read_text(self.out_path)

    def stderr(self):
        return _read_text(self.err_path)

    def stop(self, guard=60):
        """An orderly close (SIGTERM, as a close of the window); killed when it hangs."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(guard)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode


def _read_text(path):
    try:
        with open(path, "r", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


class Scenario:
    def __init__(self, module):
        self.name = module.NAME
        self.checks = tuple(module.CHECKS)
        self.screen = getattr(module, "SCREEN", DEFAULT_SCREEN)
        self.dir = os.path.join(shots_root(), self.name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.tmp = tempfile.mkdtemp(prefix="e2e-%s-" % self.name)
        self.decided = {}
        self.engine = None
        self._window = None
        self._holding = False
        self._procs = []            # (Popen, how to end it), ended in reverse order
        self._engines = []
        self.display = None
        self.env = self._base_env()
        self._verdicts = open(os.path.join(self.dir, "verdicts.jsonl"), "a")

    def start(self):
        """The scenario's display and window manager (none for SCREEN = None)."""
        if self.screen:
            self._start_display()

    # -- set-up and tear-down

    def _base_env(self):
        env = dict(os.environ)
        for k in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "ENGINE_TEST", "ENGINE_RENDERER",
                  "XDG_DATA_HOME", "ALSOFT_CONF") + tuple(k for k in env if k.startswith("ENGINE_TEST_")):
            env.pop(k, None)
        env["LC_ALL"] = "C"
        return env

    def _start_display(self):
        w, h = self.screen
        r, wfd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "%dx%dx24" % (w, h),
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(wfd,),
                                stdout=self._log_file("xvfb.out"), stderr=subprocess.STDOUT)
        os.close(wfd)
        self._procs.append(xvfb)
        number = b""
        deadline = time.time() + 60
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise NotReached("not reached: the virtual display (Xvfb did not start; see %s)" %
                             os.path.join(self.dir, "xvfb.out"))
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display
        self.until(lambda: self.x_tool(["xdpyinfo"]).returncode == 0, "the X server")
        self._procs.append(subprocess.Popen(["openbox"], env=self.env, stdout=self._log_file("openbox.out"),
                                            stderr=subprocess.STDOUT))
        self.until(lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"),
                    "the window manager")

    def _log_file(self, name):
        return open(os.path.join(self.dir, name), "wb")

    def close(self):
        for e in reversed(self._engines):
            try:
                e.stop(30)
            except Exception:
                pass
        for p in reversed(self._procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self._procs, self._engines = [], []
        shutil.rmtree(self.tmp, ignore_errors=True)

    def until(self, ok, what, guard=None, poll=POLL):
        """Polls ok() until it is true; NotReached after the guard (a hung run)."""
        deadline = time.time() + (guard or guard_seconds())
        while not ok():
            if time.time() > deadline:
                raise NotReached("not reached: %s" % what)
            time.sleep(poll)

    # -- verdicts

    def verdict(self, check, ok, detail):
        if check not in self.checks:
            raise ValueError("%s decides no check %r" % (self.name, check))
        if check in self.decided:
            return
        self.decided[check] = bool(ok)
        self._verdicts.write(json.dumps({"check": check, "ok": bool(ok), "detail": detail}) + "\n")
        self._verdicts.flush()
        print("%s: %s %s - %s" % (self.name, check, "PASS" if ok else "FAIL", detail), flush=True)

    def undecided(self, why):
        for c in self.checks:
            if c not in self.decided:
                self.verdict(c, False, why)

    # -- the game folder and the engine

    def game_folder(self, replace=None, tag=""):
        folder = os.path.join(self.tmp, "game" + (("-" + tag) if tag else ""))
        if os.path.isdir(folder):
            return folder
        os.makedirs(folder)
        copied = ("engine", "pshaders")
        for entry in sorted(os.listdir(DEMO)):
            src, dst = os.path.join(DEMO, entry), os.path.join(folder, entry)
            if entry in (replace or {}) or entry == "sshoots":
                continue
            if entry == "engine":
                try:
                    os.link(src, dst)
                except OSError:
                    shutil.copy2(src, dst)
            elif entry in copied:
                shutil.copytree(src, dst, symlinks=True)
            else:
                os.symlink(src, dst)
        os.makedirs(os.path.join(folder, "sshoots"))
        for name, text in (replace or {}).items():
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        return folder

    def start_engine(self, *args, capture=None, state=None, tag="", game=None, sound="null", env=None,
                     test_clock=True, holds=None, realtime=False):
        if not os.access(os.path.join(DEMO, "engine"), os.X_OK):
            raise NotReached("not reached: no demo/engine (build the engine first)")
        where = os.path.join(self.dir, tag) if tag else self.dir
        os.makedirs(where, exist_ok=True)
        user = os.path.join(where, "user")
        os.makedirs(user, exist_ok=True)
        e = dict(self.env)
        e.update({"XDG_DATA_HOME": user, "ENGINE_DIALOGS": "confirm", "SDL_AUDIODRIVER": "dummy"})
        if test_clock:
            e.update({"ENGINE_TEST_CLOCK": str(TEST_CLOCK), "ENGINE_TEST_OUT": where})
        capture = dict(capture or {})
        if "-loadlevel" in args:
            capture.setdefault("ready", "row+%d:%s" % (READY_FRAMES, READY_ROW))
        if capture:
            e["ENGINE_TEST_CAPTURE"] = ";".join("%s=%s" % kv for kv in capture.items())
        if realtime:
            e["ENGINE_TEST_REALTIME"] = "1"
        if holds:
            e["ENGINE_TEST_HOLD"] = ";".join("%s=%s" % kv for kv in holds.items())
        if state:
            e["ENGINE_TEST_STATE"] = str(state)
        if sound == "wave":
            conf = os.path.join(where, "alsoft.conf")
            with open(conf, "w") as f:
                f.write("[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                        "[wave]\nfile = %s\n" % os.path.join(where, "sound.wav"))
            e.update({"ALSOFT_DRIVERS": "wave", "ALSOFT_CONF": conf})
        else:
            e["ALSOFT_DRIVERS"] = "null"
        e.update(env or {})
        for k in [k for k, v in e.items() if v is None]:
            del e[k]
        game = game or self.game_folder()
        out, err = os.path.join(where, "engine.out"), os.path.join(where, "engine.err")
        with open(out, "wb") as o, open(err, "wb") as r:
            proc = subprocess.Popen(["./engine"] + list(args), cwd=game, env=e, stdout=o, stderr=r,
                                    stdin=subprocess.DEVNULL)
        engine = Engine(proc, where, user, out, err)
        self._engines.append(engine)
        self.engine = engine
        self._window = None
        self._holding = False
        with open(os.path.join(where, "engine.cmd"), "w") as f:
            f.write("cd %s && %s ./engine %s\n" % (game, " ".join(
                "%s=%r" % (k, e[k]) for k in sorted(e) if k.startswith(("ENGINE_", "XDG_", "ALSOFT", "DISPLAY"))),
                " ".join(args)))
        return engine

    def run_engine(self, *args, guard=None, **kw):
        """A run to its own end: (exit code, stdout, stderr); None as the code when the guard ended it."""
        e = self.start_engine(*args, **kw)
        try:
            rc = e.proc.wait(guard or guard_seconds())
        except subprocess.TimeoutExpired:
            e.proc.kill()
            e.proc.wait()
            rc = None
        return rc, e.stdout(), e.stderr()

    # -- rows

    def _logs(self, log, engine=None):
        e = engine or self.engine
        if e is None:
            raise NotReached("not reached: no engine started")
        return {"engine": [e.log], "startup": [e.startup], "any": [e.log, e.startup]}[log]

    def rows(self, log="engine", engine=None):
        return list(self._logs(log, engine)[0].refresh())

    def mark(self, engine=None):
        """The point "now" in both logs: wait_row(after=mark) looks only at later rows."""
        e = engine or self.engine
        return {"engine": len(e.log.refresh()), "startup": len(e.startup.refresh())}

    def find_row(self, pattern, log="any", after=None, engine=None):
        match = _matcher(pattern)
        for lf in self._logs(log, engine):
            rows = lf.refresh()
            start = 0
            if isinstance(after, Row):
                if after.log != lf.kind_name:
                    continue
                start = after.index + 1
            elif isinstance(after, dict):
                start = after[lf.kind_name]
            for i in range(start, len(rows)):
                m = match(rows[i])
                if m:
                    return Row(lf.kind_name, i, rows[i], m)
        return None

    def wait_row(self, pattern, log="any", after=None, guard=None, engine=None, what=None):
        e = engine or self.engine
        deadline = time.time() + (guard or guard_seconds())
        what = what or "row '%s'" % (pattern.pattern if isinstance(pattern, re.Pattern) else pattern)
        while True:
            row = self.find_row(pattern, log, after, e)
            if row:
                return row
            if not e.running():
                row = self.find_row(pattern, log, after, e)   # written just before the end
                if row:
                    return row
                raise NotReached("not reached: %s (the engine ended with exit code %s; logs: %s)"
                                 % (what, e.returncode(), self._log_paths(e)))
            if time.time() > deadline:
                raise NotReached("not reached: %s within %d s (logs: %s)"
                                 % (what, guard or guard_seconds(), self._log_paths(e)))
            time.sleep(POLL)

    def _log_paths(self, e):
        return "%s, %s" % (e.log.path, e.startup.path)

    # -- captures and state

    def frame(self, name, guard=None, engine=None):
        e = engine or self.engine
        n = re.escape(name)
        # The capture's row, or the row saying it failed or was not understood.
        pattern = re.compile(r'^test: (?:captured %s at frame (\d+) turn (-?\d+)|capture %s failed: |capture "%s=)'
                             % (n, n, n))
        row = self.wait_row(pattern, log="engine", guard=guard, engine=e, what="capture %s" % name)
        if row.match.group(1) is None:
            raise NotReached("not reached: capture %s (%s)" % (name, row.text))
        path = os.path.join(e.folder, name + ".bmp")
        try:
            img = load_image(path)
        except OSError as err:
            raise NotReached("not reached: capture %s (%s)" % (name, err))
        return Frame(name, int(row.match.group(2)), int(row.match.group(1)), img, path, row)

    STATE_ENTITY = re.compile(r"^test: turn (\d+) entity (-?\d+) (.*?) at \(([^,]+), ([^,]+), ([^)]+)\) "
                              r"hp (\S+) behaviour (\S+)")
    STATE_CAMERA = re.compile(r"^test: turn (\d+) camera at \(([^,]+), ([^,]+), ([^)]+)\)")

    def states(self, engine=None):
        out = {}
        for text in self.rows("engine", engine):
            m = self.STATE_ENTITY.match(text)
            if m:
                t = int(m.group(1))
                st = out.setdefault(t, State(t, {}, [None]))
                st.entities[int(m.group(2))] = Entity(int(m.group(2)), m.group(3),
                                                      tuple(float(m.group(i)) for i in (4, 5, 6)),
                                                      float(m.group(7)), m.group(8))
                continue
            m = self.STATE_CAMERA.match(text)
            if m:
                t = int(m.group(1))
                out.setdefault(t, State(t, {}, [None])).camera[0] = tuple(float(m.group(i)) for i in (2, 3, 4))
        return {t: State(t, s.entities, s.camera[0]) for t, s in out.items()}

    # -- the desktop

    def x_tool(self, argv, text=True):
        """Runs one X helper (xdotool, xprop, xwininfo, xwd) to its end. Its
        only time limit is the guard: on an overloaded machine a helper has
        spent over half a minute in start-up before it reached the X server,
        so a shorter limit ended (or repeated) a call that was about to work.
        A slow call is noted in the scenario's log."""
        argv = [str(a) for a in argv]
        start = time.monotonic()
        r = subprocess.run(argv, env=self.env, capture_output=True, text=text, timeout=guard_seconds())
        took = time.monotonic() - start
        if took > 30:
            print("%s: %s took %.0f s" % (self.name, " ".join(argv), took), flush=True)
        return r

    def xdotool_run(self, *args):
        return self.x_tool(["xdotool"] + list(args))

    def xdotool(self, *args, check=False):
        r = self.xdotool_run(*args)
        if check and r.returncode != 0:
            raise NotReached("not reached: xdotool %s (%s)" % (" ".join(map(str, args)), r.stderr.strip()))
        return r.stdout.strip()

    def xprop(self, window, *names):
        where = ["-root"] if window == "-root" else ["-id", str(window)]
        return self.x_tool(["xprop"] + where + list(names)).stdout

    def geometry(self, wid):
        """The client area of a window on the screen as the X server has it."""
        r = self.x_tool(["xwininfo", "-id", wid]).stdout
        get = lambda key: int(re.search(key + r":\s*(-?\d+)", r).group(1))
        return Window(int(wid), get("Absolute upper-left X"), get("Absolute upper-left Y"),
                      get(r"\n\s*Width"), get(r"\n\s*Height"))

    def window(self, guard=None, engine=None):
        e = engine or self.engine
        found = []

        def look():
            if not e.running():
                raise NotReached("not reached: the engine's window (the engine ended with exit code %s)"
                                 % e.returncode())
            for w in self.xdotool("search", "--onlyvisible", "--pid", e.pid).split():
                try:
                    g = self.geometry(w)
                except (AttributeError, subprocess.SubprocessError):
                    continue
                if g.w >= 320 and g.h >= 200:
                    found.append(g)
                    return True
            return False
        self.until(look, "the engine's window", guard)
        self._window = found[0]
        return found[0]

    def _win(self, window):
        """The window given, or the engine's (found when not yet known)."""
        return window or self._window or self.window()

    def activate(self, window=None):
        w = self._win(window)
        if self.xdotool_run("windowactivate", "--sync", w.id).returncode != 0:
            self.xdotool("windowfocus", "--sync", w.id)

    def screenshot(self, name, window=None):
        data = self.x_tool(["xwd", "-root", "-silent"], text=False).stdout
        img = read_xwd(data)
        if window:
            img = crop(img, (window.x, window.y, window.w, window.h))
        save_png(img, os.path.join(self.dir, "x-%s.png" % name))
        return img

    def pointer_grabbed(self):
        """Whether some client holds the pointer (our own grab fails with AlreadyGrabbed)."""
        import ctypes
        x = ctypes.cdll.LoadLibrary("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        d = x.XOpenDisplay(self.display.encode())
        if not d:
            raise NotReached("not reached: a connection to %s" % self.display)
        try:
            return x.XGrabPointer(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0) == 1
        finally:
            x.XCloseDisplay(d)

    def override_windows(self):
        """The override-redirect windows mapped on the screen (a window
        manager's popups, such as its Alt+Tab list), as a set of ids."""
        run = lambda *a: self.x_tool(["xwininfo"] + list(a)).stdout
        found = set()
        for w in re.findall(r"^\s+(0x[0-9a-f]+)", run("-root", "-children"), re.M):
            info = run("-id", w)
            if "Override Redirect State: yes" in info and "Map State: IsViewable" in info:
                found.add(w)
        return found

    def spawn(self, argv, name=None):
        p = subprocess.Popen(argv, env=self.env, stdout=self._log_file((name or argv[0]) + ".out"),
                             stderr=subprocess.STDOUT)
        self._procs.append(p)
        return p

    # -- input: each press is held until the engine logged it

    # -- holds: the game stopped at a known turn while input is sent

    def hold(self, name, guard=None):
        """Waits until the engine holds at the hold NAME (start_engine's holds);
        input sent from then on reaches the game at known turns. Returns its row
        (match groups: frame, turn)."""
        row = self.wait_row(re.compile(r"^test: held %s at frame (\d+) turn (-?\d+)" % re.escape(name)),
                            log="engine", guard=guard, what="hold %s" % name)
        self._holding = True
        return row

    def step(self, frames=1):
        """While held: runs that many frames, one at a time, and holds again."""
        if not self._holding:
            raise NotReached("not reached: a step outside a hold (the scenario's own fault)")
        row = None
        for _ in range(frames):
            start = self.mark()
            os.kill(self.engine.pid, signal.SIGUSR1)
            row = self.wait_row(re.compile(r"^test: held step at frame (\d+) turn (-?\d+)"), log="engine",
                                after=start, what="a step's frame")
        return row

    def run_on(self):
        """Ends the hold: the game runs on."""
        start = self.mark()
        os.kill(self.engine.pid, signal.SIGUSR2)
        self.wait_row(re.compile(r"^test: running on at turn"), log="engine", after=start, what="the run on")
        self._holding = False

    # -- input: while held, each event is sent once the engine has the one
    # before it, and one frame runs after it; otherwise each press is held
    # until the game logged it

    def hold_key(self, name, dik=None):
        dik = KEYS[name] if dik is None else dik
        self._press(["keydown", name], ["keyup", name],
                    re.compile(r"^test: key %d down at frame (\d+)" % dik),
                    re.compile(r"^test: key %d up at frame (\d+)" % dik),
                    "test: input key %d down" % dik, "test: input key %d up" % dik)

    def click(self, button="left", at=None, window=None):
        xb, eb = BUTTONS[button]
        w = self._win(window)
        x, y = at if at else (w.w // 2, w.h // 2)
        self.xdotool("mousemove", "--sync", w.x + x, w.y + y)
        self._press(["mousedown", xb], ["mouseup", xb],
                    re.compile(r"^test: mouse button %d down at frame (\d+)" % eb),
                    re.compile(r"^test: mouse button %d up at frame (\d+)" % eb),
                    "test: input button %d down" % xb, "test: input button %d up" % xb)

    def send_held(self, args, arrived):
        """While held: an xdotool input, then (once the engine logged `arrived`) one frame."""
        start = self.mark()
        self.xdotool(*args, check=True)
        self.wait_row(arrived, log="engine", after=start, what="the input '%s'" % " ".join(map(str, args)))
        self.step()

    def _press(self, down, up, down_row, up_row, down_arrived, up_arrived):
        if self._holding:
            try:
                self.send_held(down, down_arrived)
            except NotReached:
                self.xdotool(*up)
                raise
            self.send_held(up, up_arrived)
            return
        start = self.mark()
        self.xdotool(*down, check=True)
        try:
            row = self.wait_row(down_row, log="engine", after=start)
        except NotReached:
            self.xdotool(*up)
            raise
        self.xdotool(*up, check=True)
        self.wait_row(up_row, log="engine", after=row)

    def leave_loading(self, window=None):
        """Leaves the level's loading screen with a click (held until the game saw
        it) on the frame "ready" (READY_FRAMES after the load ended): the level
        then runs the same turns on every run. Returns that frame."""
        ready = self.frame("ready")
        self.activate(window)
        self.click("left", window=window)
        return ready

    def start_level_wheeled_back(self, capture, state, steps, holds=None):
        """ "engine -loadlevel" with the captures and state rows, its loading
        screen left (further holds given), the game held at turn 30 while `steps` wheel steps move
        the game camera back (a step a frame), then run on: the eye has
        settled long before the views of later turns."""
        self.start_engine("-loadlevel", capture=capture, state=state, holds=dict(holds or {}, wheel="turn:30"))
        self.leave_loading(self.window())
        self.hold("wheel")
        self.wheel(-1, steps)
        self.run_on()

    def marker(self, n):
        """Presses marker n (once an engine run): captures named with marker_trigger(n) follow it."""
        self.hold_key(*MARKERS[n])

    def wheel(self, direction=-1, steps=1):
        """Wheel steps (+1 away from the user, -1 towards), each until the engine logged it."""
        rows = []
        read = re.compile(r"^test: mouse wheel (-?\d+) at frame (\d+)")
        for _ in range(steps):
            start = self.mark()
            args = ("click", 4 if direction > 0 else 5)
            if self._holding:
                self.send_held(args, re.compile(r"^test: input wheel"))
            else:
                self.xdotool(*args, check=True)
            rows.append(self.wait_row(read, log="engine", after=start))
        return rows

    def type_text(self, text):
        for ch in text:
            if ch in SHIFTED or ch.isupper():
                key = SHIFTED.get(ch, ch.lower())
                if self._holding:
                    self.send_held(("keydown", "Shift_L"), "test: input key 42 down")
                    try:
                        self.hold_key(key)
                    finally:
                        self.send_held(("keyup", "Shift_L"), "test: input key 42 up")
                    continue
                start = self.mark()
                self.xdotool("keydown", "Shift_L", check=True)
                down = self.wait_row(re.compile(r"^test: key 42 down"), log="engine", after=start)
                try:
                    self.hold_key(key)
                finally:
                    self.xdotool("keyup", "Shift_L")
                self.wait_row(re.compile(r"^test: key 42 up"), log="engine", after=down)
            else:
                self.hold_key(CHAR_KEYS.get(ch, ch))


# --- running one scenario (run.py starts this in a process of its own) ----------

def run_scenario(module):
    s = None

    def ended(signum, frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, ended)
    try:
        s = Scenario(module)
        atexit.register(s.close)
        s.start()
        module.run(s)
        s.undecided("not reached: the scenario ended without deciding it (logs: %s)" % s.dir)
    except NotReached as why:
        if s:
            s.undecided("%s [logs: %s]" % (why, s.dir))
        else:
            _early(module, str(why))
    except BaseException as err:
        traceback.print_exc()
        why = "not reached: the scenario stopped (%s: %s)" % (type(err).__name__, err)
        if s:
            s.undecided("%s [logs: %s]" % (why, s.dir))
        else:
            _early(module, why)
    finally:
        if s:
            s.close()
    return 0


def _early(module, why):
    d = os.path.join(shots_root(), module.NAME)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "verdicts.jsonl"), "a") as f:
        for c in module.CHECKS:
            f.write(json.dumps({"check": c, "ok": False, "detail": why}) + "\n")
