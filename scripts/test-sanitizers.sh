#!/usr/bin/env bash
# Checking builds: the loader tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, the build the fuzz targets share), the
# thread tests under ThreadSanitizer (clang too). Each builds the engine
# library and the test binaries of its listed suites, nothing else (no
# program, tools or benchmarks); see scripts/checking-build.sh for the flags
# that keep them quick to build and small on disk.
# Both builds run even when the first one fails; each prints its failed
# suites (ctest's list) under a "== checking build <dir>" line, and the exit
# code is non-zero when either failed.
#   JOBS  parallel jobs of the builds and the tests (default: all cores)
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

source scripts/checking-build.sh

# run_checked DIR SUITES: builds the suites' test binaries in DIR (configured
# before) and runs them.
run_checked() {
  local dir=$1 suites=$2 targets=()
  for s in ${suites//;/ }; do
    [ -d "tests/$s" ] && targets+=("test_$s")
  done
  local start=$SECONDS
  ninja -C "$dir" -j "$JOBS" "${targets[@]}"
  local built=$SECONDS
  local rc=0
  (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600) || rc=$?
  echo "checking build $dir: build $((built - start))s, tests $((SECONDS - built))s"
  return "$rc"
}

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-suppressions.txt

status=0
# One checking build: SANITIZERS CONFIGURE DIR SUITES. A failed one marks the
# run failed and the next still runs.
checking_stage() {
  echo "== checking build $3 ($1) =="
  $2
  set +e
  (set -e; run_checked "$3" "$4")
  [ $? -eq 0 ] || status=1
  set -e
}
checking_stage "address;undefined" configure_checking_build "$ASAN_BUILD" "$LOADER_SUITES"
checking_stage thread configure_thread_build "$TSAN_BUILD" "$THREAD_SUITES"
exit $status
