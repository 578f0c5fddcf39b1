#!/usr/bin/env bash
# End-to-end test: the engine binary as a user meets it, on virtual X displays
# (Xvfb with openbox), keys and clicks through the X server (xdotool). Each
# scenario of scripts/e2e/scenarios/ runs in a process of its own with its own
# display, user folder and engine run, side by side with the others. The
# engine runs on its test clock (every frame one game turn), so a scenario
# waits for the engine's log rows and judges the state it logs and the frames
# it captured at known game turns: the verdicts are the same on any machine
# and load. `python3 scripts/e2e/run.py --list` names the scenarios and checks.
#   E2E_CHECKS  checks that must pass (default all; or a list of their names):
#               only the scenarios deciding them run (E2E_CHECKS=fire: one)
#   E2E_JOBS    scenarios at the same time (default: the number of cores)
#   E2E_SHOTS   logs and frames, a folder per scenario (default build/e2e-shots)
#   E2E_GUARD   seconds a wait for a row may take before it ends a hung run
#               (default 600; a guard, never a verdict's reason)
# Needs the packages of scripts/deps.sh (xvfb openbox xdotool x11-apps
# x11-utils python3-numpy python3-pil) and a built engine (build/bin/engine,
# copied into demo/ like scripts/run.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null ||
  { echo "e2e: python3-numpy and python3-pil missing (bash scripts/deps.sh)"; exit 2; }
exec /usr/bin/python3 scripts/e2e/run.py "$@"
