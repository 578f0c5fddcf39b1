#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) in the clang checking build
# (build-asan/, shared with the sanitizer tests: AddressSanitizer and
# UndefinedBehaviorSanitizer on the engine library) and runs each over its
# seed corpus and then over new inputs.
#
# Two modes:
#   replay  (CI: CI=true or FUZZ_MODE=replay) decides the same on every
#           machine: each target runs its whole corpus and seeds once, then
#           FUZZ_RUNS new inputs (default 1000) mutated from the fixed seed
#           FUZZ_SEED (default 1). Nothing depends on the wall clock but the
#           per-input limit (-timeout=60 s, meant only for a hung input on a
#           slow, busy machine) and the memory limit.
#   time    (the default elsewhere) fuzzes FUZZ_SECONDS (default 20) per
#           target with a random seed, for developers hunting new faults.
#           FUZZ_SECONDS given selects this mode also under CI.
#   FUZZ_TARGETS  names of the targets to run (default: all)
#   FUZZ_JOBS     parallel build jobs (default 4)
#   FUZZ_PARALLEL targets run at a time (default: the cores this run may use)
#
# Every input that fails (crash-*, leak-*, timeout-*, oom-* in
# build-asan/fuzz-work/<target>/) becomes a regression case: a byte array in
# the target's test suite, run by the unit tests from then on. New interesting
# inputs of the time mode are kept in build-asan/fuzz-work/<target>/corpus/ and
# replayed by later runs on that machine.
#
# Each failing target prints one line "fuzz[<target>]: FAIL - <reason>"
# (the sanitizer's or libFuzzer's own summary line); the exit code is non-zero
# when any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

mode=${FUZZ_MODE:-}
if [ -z "$mode" ]; then
  if [ "${CI:-}" = true ] && [ -z "${FUZZ_SECONDS:-}" ]; then mode=replay; else mode=time; fi
fi
case "$mode" in
  replay | time) ;;
  *) echo "fuzz: FUZZ_MODE must be replay or time, not '$mode'"; exit 2 ;;
esac
seconds=${FUZZ_SECONDS:-20}
runs=${FUZZ_RUNS:-1000}
seed=${FUZZ_SEED:-1}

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

# The reason of a failed run: the sanitizer's or libFuzzer's summary line.
failure_reason() {
  local log=$1 line
  line=$(grep -m1 -E '^SUMMARY: ' "$log" || true)
  [ -n "$line" ] || line=$(grep -m1 -E '^==[0-9]+== ERROR: libFuzzer|^==[0-9]+==ERROR: ' "$log" || true)
  [ -n "$line" ] || line=$(grep -m1 -E 'ERROR: libFuzzer|deadly signal|Killed|out-of-memory' "$log" || true)
  [ -n "$line" ] || line="exit without a summary line; last output: $(tail -n1 "$log")"
  echo "${line#SUMMARY: }"
}

# fuzz_one NAME: runs one target; its report goes to its work folder's
# report.txt, its exit code says whether it failed.
fuzz_one() {
  local name=$1
  local work=$ASAN_BUILD/fuzz-work/$name
  local exe=$PWD/$ASAN_BUILD/fuzz/$name
  local log=$PWD/$work/fuzz.log
  mkdir -p "$work/corpus" "$work/seeds"
  rm -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-*
  # The target writes its seeds (when it has any).
  (cd "$work" && ENGINE_FUZZ_SEEDS="$PWD/seeds" "$exe" -runs=0 >/dev/null 2>&1) || true
  local common=(-max_len=65536 -timeout=60 -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1
                -artifact_prefix="$PWD/$work/")
  local args inputs
  if [ "$mode" = replay ]; then
    # New inputs go to a scratch folder emptied first, so that every run
    # starts from the same corpus; -runs counts the corpus's inputs too.
    rm -rf "$work/replay-new" && mkdir -p "$work/replay-new"
    inputs=$(find "$work/corpus" "$work/seeds" -type f | wc -l)
    echo "== fuzzing $name: $inputs corpus inputs, then $runs new ones from seed $seed"
    args=(-seed="$seed" -runs=$((inputs + 1 + runs)) "${common[@]}" replay-new corpus seeds)
  else
    echo "== fuzzing $name for ${seconds}s"
    args=(-max_total_time="$seconds" "${common[@]}" corpus seeds)
  fi
  local rc=0
  (cd "$work" && "$exe" "${args[@]}") >"$log" 2>&1 || rc=$?
  tail -n 12 "$log"
  if [ "$rc" -ne 0 ] || ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* >/dev/null 2>&1; then
    echo "fuzz[$name]: FAIL - $(failure_reason "$log") (exit $rc; inputs in $work, log $log)"
    return 1
  fi
}

# The targets run side by side, as many at a time as the cores this run may
# use (FUZZ_PARALLEL); each one's report is printed whole, in target order.
parallel=${FUZZ_PARALLEL:-$(nproc)}
fail=0
for name in "${targets[@]}"; do
  work=$ASAN_BUILD/fuzz-work/$name
  mkdir -p "$work"
  rm -f "$work/report.txt" "$work/passed"
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  (if fuzz_one "$name" > "$work/report.txt" 2>&1; then touch "$work/passed"; fi) &
done
wait || true
for name in "${targets[@]}"; do
  work=$ASAN_BUILD/fuzz-work/$name
  cat "$work/report.txt"
  [ -f "$work/passed" ] || fail=1
done
[ "$fail" -eq 0 ] && echo "fuzz: all ${#targets[@]} targets passed ($mode mode)"
exit $fail
