#!/usr/bin/env python3
"""Start-up to the first frame: the engine beside a bare SDL2 + OpenGL 3.3 window.

Runs the engine (demo/engine in the demo game folder) and bench_bare_window in
turn, RUNS times each after one warm-up run of each, and times every run from
the start of the process to its first presented frame:
- the engine runs in its test mode, holding once frame 1 is presented
  (ENGINE_TEST_HOLD); the time is taken when its log row "test: held first"
  appears in the engine log (scripts.html of a user folder of its own);
- the bare window prints "first frame presented" after its first swap.
Each is then ended (the engine with SIGTERM, the orderly close, so that the
next run starts as a normal one). Prints the median, min and max of both and
the median of the per-pair ratios engine / bare window. It judges nothing.

Usage: python3 bench/startup/startup.py [--build build] [--runs 10] [-- ENGINE ARGS]
The engine arguments default to -loadlevel. It needs the demo content
(scripts/demo-content.sh) and the target bench_bare_window built. Without
DISPLAY both run on SDL's offscreen driver; on a virtual display:
xvfb-run -a -s "-screen 0 1024x768x24" python3 bench/startup/startup.py
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HELD_ROW = b"test: held first at frame"


def end(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def engine_run(args, env, log, guard):
    """Seconds from the start of the engine to its first presented frame."""
    if os.path.exists(log):
        os.remove(log)
    start = time.monotonic()
    proc = subprocess.Popen(["./engine"] + args, cwd=os.path.join(ROOT, "demo"), env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        seen = 0
        data = b""
        while time.monotonic() - start < guard:
            try:
                with open(log, "rb") as f:
                    f.seek(seen)
                    chunk = f.read()
            except OSError:
                chunk = b""
            if chunk:
                seen += len(chunk)
                data = data[-64:] + chunk
                if HELD_ROW in data:
                    return time.monotonic() - start
            if proc.poll() is not None:
                raise RuntimeError("the engine ended (exit code %d) before its first frame" % proc.returncode)
            time.sleep(0.0005)
        raise RuntimeError("no first frame of the engine within %d s" % guard)
    finally:
        end(proc)


def window_run(program, size, env, guard):
    """Seconds from the start of the bare window to its first presented frame."""
    start = time.monotonic()
    proc = subprocess.Popen([program, str(size[0]), str(size[1])], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        line = proc.stdout.readline()
        took = time.monotonic() - start
        if not line.startswith(b"first frame"):
            raise RuntimeError("the bare window ended (exit code %s) before its first frame" % proc.poll())
        if took > guard:
            raise RuntimeError("no first frame of the bare window within %d s" % guard)
        return took
    finally:
        end(proc)


def figures(name, values):
    ms = [v * 1000.0 for v in values]
    return "%-12s median %8.1f ms   min %8.1f   max %8.1f   (%d runs)" % (
        name, statistics.median(ms), min(ms), max(ms), len(ms))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--size", default="640x480", help="the bare window's size (the engine's own on a small screen)")
    parser.add_argument("--guard", type=int, default=120, help="seconds a run may take at most")
    parser.add_argument("engine_args", nargs="*", default=["-loadlevel"])
    opts = parser.parse_args()
    window = os.path.join(opts.build, "bench", "startup", "bench_bare_window")
    engine = os.path.join(ROOT, "demo", "engine")
    for path, how in ((window, "ninja -C build bench_bare_window"), (engine, "bash scripts/demo-content.sh")):
        if not os.access(path, os.X_OK):
            sys.exit("startup.py: %s is missing (%s)" % (path, how))
    size = tuple(int(v) for v in opts.size.split("x"))

    user = tempfile.mkdtemp(prefix="engine-startup-")
    env = dict(os.environ)
    if not env.get("DISPLAY") and not env.get("WAYLAND_DISPLAY"):
        env["SDL_VIDEODRIVER"] = "offscreen"
    env_engine = dict(env, XDG_DATA_HOME=user, ENGINE_DIALOGS="confirm", ENGINE_TEST_CLOCK="30",
                      ENGINE_TEST_HOLD="first=frame:1", ENGINE_TEST_OUT=user)
    log = os.path.join(user, "Kravo", "Fenwold", "scripts.html")
    engines, windows = [], []
    try:
        # One warm-up run of each: the user folder is made, the files are cached.
        engine_run(opts.engine_args, env_engine, log, opts.guard)
        window_run(window, size, env, opts.guard)
        for _ in range(opts.runs):
            engines.append(engine_run(opts.engine_args, env_engine, log, opts.guard))
            windows.append(window_run(window, size, env, opts.guard))
    finally:
        shutil.rmtree(user, ignore_errors=True)
    print("start-up to the first presented frame (engine %s)" % " ".join(opts.engine_args))
    print(figures("engine", engines))
    print(figures("bare window", windows))
    ratios = [e / w for e, w in zip(engines, windows)]
    print("engine / bare window: median of the pairs %.2f (min %.2f, max %.2f)" % (
        statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
