#!/usr/bin/env bash
# Start-up of the engine against the least a program here does to show a
# frame (bench_bare_window: an SDL2 window with a GL 3.3 core context, one
# frame presented), on a virtual display of its own.
#   The engine's time runs from its launch to "App_OneTimeSceneInit Ok" in
#   startup_log.txt (the row just before the main loop's first frame), the
#   bare window's to its exit after the first frame. Both are the median of
#   RUNS runs, taken in turn. Then, with strace, the file-system calls of one
#   engine start to the level loaded (-loadlevel, "LoadLevelOld ok"): the
#   stat family, getcwd and all opens.
# Needs a build (build/bin/engine, build/bench/bench_bare_window or
# build/bin/bench_bare_window), the demo content (scripts/demo-content.sh),
# Xvfb and strace.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-9}
bare=""
for b in build/bin/bench_bare_window build/bench/bench_bare_window; do [ -x "$b" ] && bare=$b && break; done
[ -n "$bare" ] || { echo "startup: build bench_bare_window first (ninja -C build bench_bare_window)"; exit 1; }
[ -x build/bin/engine ] || { echo "startup: build the engine first"; exit 1; }
cp build/bin/engine demo/engine

work=$(mktemp -d)
disp=":$((7000 + RANDOM % 1000))"
Xvfb "$disp" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$disp XDG_DATA_HOME=$work/user SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
for _ in $(seq 1 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
startlog=$XDG_DATA_HOME/Kravo/Fenwold/startup_log.txt

now_ms() { date +%s%3N; }
# engine_start ROW ARGS...: milliseconds from launch to ROW in the start-up log.
engine_start() {
  local row=$1 t0 t1 pid
  shift
  rm -f "$startlog"
  t0=$(now_ms)
  (cd demo && exec ./engine "$@") > "$work/engine.out" 2>&1 &
  pid=$!
  until grep -qx "$row" "$startlog" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "startup: the engine ended before '$row'" >&2; return 1; }
    sleep 0.002
  done
  t1=$(now_ms)
  kill -TERM "$pid"; wait "$pid" || true
  echo $((t1 - t0))
}
bare_start() {
  local t0 t1
  t0=$(now_ms)
  "$bare" > /dev/null
  t1=$(now_ms)
  echo $((t1 - t0))
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

# One start of each not counted (the first start writes the user folder).
engine_start "App_OneTimeSceneInit Ok" > /dev/null
bare_start > /dev/null
: > "$work/engine.ms"; : > "$work/bare.ms"
for _ in $(seq 1 "$RUNS"); do
  engine_start "App_OneTimeSceneInit Ok" >> "$work/engine.ms"
  bare_start >> "$work/bare.ms"
done
e=$(median < "$work/engine.ms"); b=$(median < "$work/bare.ms")
echo "start-up to the first frame: engine $e ms, bare SDL2 + GL 3.3 window $b ms (medians of $RUNS): $(awk -v e="$e" -v b="$b" 'BEGIN{printf "%.2f", e / b}') times"

# The file-system calls of one start to the level loaded.
rm -f "$startlog"
(cd demo && exec strace -f -c -o "$work/strace.txt" ./engine -loadlevel) > "$work/engine.out" 2>&1 &
pid=$!
until grep -qx "LoadLevelOld ok" "$startlog" 2>/dev/null; do
  kill -0 "$pid" 2>/dev/null || { echo "startup: the engine ended before the level loaded" >&2; exit 1; }
  sleep 0.05
done
pkill -TERM -P "$pid" engine 2>/dev/null || true
wait "$pid" || true
calls() { awk -v re="$1" '$NF ~ re {n += $4} END {print n + 0}' "$work/strace.txt"; }
echo "to the level loaded: $(calls '^(stat|lstat|fstat|newfstatat|statx|fstatat64|stat64|access|faccessat|faccessat2)$') stat-family calls," \
  "$(calls '^getcwd$') getcwd, $(calls '^(open|openat|openat2)$') opens"
