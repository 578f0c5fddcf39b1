#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) in the clang checking build
# (build-asan/, shared with the sanitizer tests: AddressSanitizer and
# UndefinedBehaviorSanitizer on the engine library) and runs each briefly
# over its seed corpus.
#   FUZZ_SECONDS  run time per target (default 20)
#   FUZZ_TARGETS  names of the targets to run (default: all)
# Crashing inputs are left in build-asan/fuzz-work/<target>/ as crash-*; keep each
# as a regression test (a byte array in the target's test suite).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
seconds=${FUZZ_SECONDS:-20}

source scripts/checking-build.sh
configure_checking_build

targets=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets"; exit 0; }
ninja -C "$ASAN_BUILD" -j"${FUZZ_JOBS:-4}" "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null ENGINE_RENDERER=null
export XDG_DATA_HOME=$PWD/$ASAN_BUILD/fuzz-xdg
mkdir -p "$XDG_DATA_HOME"

fail=0
for name in "${targets[@]}"; do
  work=$ASAN_BUILD/fuzz-work/$name
  exe=$PWD/$ASAN_BUILD/fuzz/$name
  mkdir -p "$work/corpus" "$work/seeds"
  # The target writes its seeds (when it has any), then fuzzes for a while.
  (cd "$work" && ENGINE_FUZZ_SEEDS="$PWD/seeds" "$exe" -runs=0 >/dev/null 2>&1) || true
  echo "== fuzzing $name for ${seconds}s"
  if ! (cd "$work" && "$exe" corpus seeds -max_total_time="$seconds" -max_len=65536 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 2>&1 | tail -20); then
    fail=1
  fi
  if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
    echo "fuzz: $name found failing inputs in $work"
    fail=1
  fi
done
exit $fail
