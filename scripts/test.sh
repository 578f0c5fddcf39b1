#!/usr/bin/env bash
# Sets up everything, builds the engine with its tests and runs all tests
# (CTest runs each suite's binary once, several suites in parallel). The
# summary line of times is printed whether the tests pass or not; the exit
# code is CTest's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/demo-content.sh
start=$SECONDS
bash scripts/build.sh
built=$SECONDS
# The layering: no include reaches a layer its own layer does not use.
python3 scripts/check-layers.py --build build
cd build
rc=0
ctest --output-on-failure -j "$(nproc)" --timeout 900 || rc=$?
echo "test: build $((built - start))s, tests $((SECONDS - built))s"
exit "$rc"
