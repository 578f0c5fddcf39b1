#!/usr/bin/env bash
# Sets up everything, builds the engine and runs it on the demo game folder.
# Extra arguments go to the engine (for example -loadlevel). Each step says
# what it does; JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/demo-content.sh
echo "run: building the engine"
TARGETS=engine bash scripts/build.sh
# The engine lies in the game folder and runs there.
cp build/bin/engine demo/engine
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "run: no display found; running headless on SDL's offscreen driver (stop with Ctrl+C;"
  echo "run: no key reaches it, so a level's loading screen stays up: see README.md, Two commands)"
  export SDL_VIDEODRIVER=offscreen
fi
echo "run: starting demo/engine $*"
cd demo
exec ./engine "$@"
