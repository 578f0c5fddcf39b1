#!/usr/bin/env bash
# Checking builds: the loader tests under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, the build the fuzz targets share), the
# thread tests under ThreadSanitizer. Only the named test suites are built in
# each, to keep the time down.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

source scripts/checking-build.sh
THREAD_SUITES="editor_compiler;core_entry;core_logs;core_threads;core_mainloop;core_debugqueues;core_profiler;platform_win32;render_video;render_capture;persons_skinning;render_lights;render_visibility;platform_physx;physics_world;persons_animation;entity_threads;sound_loader;render_particles;ui_widgets_threads"

run_checked() {
  local dir=$1 sanitize=$2 suites=$3
  if [ "$dir" = "$ASAN_BUILD" ]; then
    configure_checking_build
  elif [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_BUILD_BENCH=OFF \
      -DENGINE_DEBUG_INFO=lines \
      "-DENGINE_SANITIZE=$sanitize" "-DENGINE_TEST_FILTER=$suites"
  fi
  ninja -C "$dir" -j "$JOBS" $(for s in ${suites//;/ }; do [ -d "tests/$s" ] && echo "test_$s"; done)
  (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-suppressions.txt
run_checked "$ASAN_BUILD" "address;undefined" "$LOADER_SUITES"
run_checked build-tsan "thread" "$THREAD_SUITES"
