"""Runs the end-to-end scenarios side by side and reports their checks.

  run.py              every scenario that decides a check named in E2E_CHECKS
  run.py --list       the scenarios and the checks each decides
  run.py --scenario NAME   one scenario in this process (what the runner starts)

E2E_CHECKS  the checks that must pass ("all", the default, or names separated
            by spaces or commas); a scenario runs when one of its checks is
            named. A named check that no scenario decides is reported as not
            reached.
E2E_JOBS    scenarios run at the same time (default: the number of cores)
E2E_SHOTS   where each scenario keeps its logs and frames (default
            build/e2e-shots; a folder per scenario)
E2E_GUARD   seconds after which a wait for a row ends a hung run (default 600)

Verdict lines come in the order of the checks, whichever scenario ends first:
  e2e[NAME]: PASS - detail | FAIL - detail | FAIL (not enforced) - detail
then "e2e: N passed, N failed"; the exit code is 1 when an enforced check failed.
"""

import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import harness  # noqa: E402

# The report order: the checks as the end-to-end test has always listed them;
# checks of newer scenarios follow in the order of their files.
ORDER = ("nodisplay missing mapcompile window fits loading level entities hero camera fire swing path "
         "patrol scripts push entityapi focus console movie cube boom ragdoll web widgets consoletext "
         "sound saves repeat").split()
# A scenario that is still running after this long is ended (it hung outside a wait).
SCENARIO_GUARD = 3 * 3600


def discover():
    """The scenario modules of scenarios/, by file name."""
    found = []
    folder = os.path.join(HERE, "scenarios")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".py") or name.startswith("_"):
            continue
        spec = importlib.util.spec_from_file_location("e2e_scenario_" + name[:-3], os.path.join(folder, name))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for attr in ("NAME", "CHECKS", "run"):
            if not hasattr(module, attr):
                raise SystemExit("e2e: %s lacks %s" % (name, attr))
        found.append(module)
    names = [m.NAME for m in found]
    checks = [c for m in found for c in m.CHECKS]
    for what, items in (("scenario", names), ("check", checks)):
        twice = sorted({i for i in items if items.count(i) > 1})
        if twice:
            raise SystemExit("e2e: %s named twice: %s" % (what, ", ".join(twice)))
    return found


def ordered_checks(modules):
    known = [c for m in modules for c in m.CHECKS]
    return [c for c in ORDER if c in known] + [c for c in known if c not in ORDER]


def wanted():
    text = os.environ.get("E2E_CHECKS", "all").replace(",", " ").split()
    return None if (not text or text == ["all"]) else text


def list_scenarios(modules):
    order = ordered_checks(modules)
    rows = []
    for m in sorted(modules, key=lambda m: order.index(m.CHECKS[0])):
        screen = getattr(m, "SCREEN", harness.DEFAULT_SCREEN)
        rows.append((m.NAME, " ".join(m.CHECKS), "screen %dx%d" % tuple(screen) if screen else "no display"))
    widths = [max(len(r[i]) for r in rows) for i in (0, 1)]
    for name, checks, screen in rows:
        print("%-*s  %-*s  %s" % (widths[0], name, widths[1], checks, screen))


def prepare_engine():
    """The engine lives in the game folder: build/bin/engine is copied there when newer."""
    built, demo = os.path.join(harness.ROOT, "build/bin/engine"), os.path.join(harness.DEMO, "engine")
    if os.access(built, os.X_OK) and (not os.path.exists(demo) or os.path.getmtime(built) > os.path.getmtime(demo)):
        tmp = demo + ".new"
        shutil.copy2(built, tmp)
        os.replace(tmp, demo)
    if not os.access(demo, os.X_OK):
        print("e2e: no demo/engine (build the engine first)")
        return False
    tools = ["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xwd", "xdpyinfo", "xlogo"]
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        print("e2e: %s missing (bash scripts/deps.sh)" % " ".join(missing))
        return False
    return True


def main():
    modules = discover()
    if "--list" in sys.argv:
        list_scenarios(modules)
        return 0
    if "--scenario" in sys.argv:
        name = sys.argv[sys.argv.index("--scenario") + 1]
        module = next((m for m in modules if m.NAME == name), None)
        if not module:
            print("e2e: no scenario %s" % name)
            return 2
        return harness.run_scenario(module)

    signal.signal(signal.SIGTERM, lambda signum, frame: sys.exit(128 + signum))
    named = wanted()
    order = ordered_checks(modules)
    enforced = set(order if named is None else named)
    todo = [m for m in modules if named is None or any(c in named for c in m.CHECKS)]
    unknown = [c for c in (named or []) if c not in order]
    if not prepare_engine():
        return 2
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    jobs = max(1, int(os.environ.get("E2E_JOBS", "0") or 0) or cores)
    root = harness.shots_root()
    os.makedirs(root, exist_ok=True)
    print("e2e: %d scenarios (%s), %d at a time; logs and frames in %s" %
          (len(todo), " ".join(m.NAME for m in todo), min(jobs, max(1, len(todo))), root), flush=True)

    results, owner = {}, {c: m for m in modules for c in m.CHECKS}
    for c in unknown:
        results[c] = (False, "not reached: no scenario decides it (run.py --list names them)")
    ranked = order + [c for c in ORDER if c not in order]
    report = [c for c in ranked if c in unknown or (c in owner and owner[c] in todo)]
    report += [c for c in unknown if c not in report]
    printed, passed, failed = 0, 0, 0
    bad = False

    def verdict_line(check):
        nonlocal passed, failed, bad
        ok, detail = results[check]
        if ok:
            passed += 1
            return "e2e[%s]: PASS - %s" % (check, detail)
        failed += 1
        if check in enforced:
            bad = True
            return "e2e[%s]: FAIL - %s" % (check, detail)
        return "e2e[%s]: FAIL (not enforced) - %s" % (check, detail)

    def collect(module, rc):
        d = os.path.join(root, module.NAME)
        try:
            with open(os.path.join(d, "verdicts.jsonl")) as f:
                for line in f:
                    v = json.loads(line)
                    results.setdefault(v["check"], (v["ok"], v["detail"]))
        except (OSError, ValueError):
            pass
        for c in module.CHECKS:
            results.setdefault(c, (False, "not reached: the scenario ended early (exit code %s) [logs: %s]"
                                   % (rc, d)))

    waiting, running = list(todo), {}
    try:
        while waiting or running:
            while waiting and len(running) < jobs:
                m = waiting.pop(0)
                d = os.path.join(root, m.NAME)
                shutil.rmtree(d, ignore_errors=True)
                os.makedirs(d)
                out = open(os.path.join(root, m.NAME + ".log"), "wb")
                p = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--scenario", m.NAME],
                                     stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
                running[p] = (m, time.time(), out)
            time.sleep(0.2)
            for p, (m, started, out) in list(running.items()):
                rc = p.poll()
                if rc is None and time.time() - started > SCENARIO_GUARD:
                    os.killpg(p.pid, signal.SIGTERM)
                    try:
                        rc = p.wait(60)
                    except subprocess.TimeoutExpired:
                        os.killpg(p.pid, signal.SIGKILL)
                        rc = p.wait()
                if rc is None:
                    continue
                out.close()
                del running[p]
                collect(m, rc)
            while printed < len(report) and report[printed] in results:
                print(verdict_line(report[printed]), flush=True)
                printed += 1
    finally:
        for p, (m, _, out) in running.items():
            try:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(60)
            except (OSError, subprocess.TimeoutExpired):
                pass
    print("e2e: %d passed, %d failed" % (passed, failed))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
