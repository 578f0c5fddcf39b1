#!/usr/bin/env bash
# End-to-end test: the engine binary as a user meets it. Starts a virtual X
# display (Xvfb) with a window manager (openbox), runs demo/engine -loadlevel
# in a fresh user folder, sends keys through the X server (xdotool) and checks
# screenshots of the screen:
#   window   the engine's window appears
#   loading  the loading screen is shown and is not black
#   level    a held key leaves the loading screen into a level view that is
#            not black (and differs from the loading screen)
#   entities the level view shows both persons of the demo level (the guard
#            and the sentry, game entities): their green skin covers a share
#            of the screen that one person alone does not
#   camera   the level view is the game camera on the hero (the level fills
#            most of the window, not the far start view), and the mouse
#            wheel changes the camera's distance (the view changes)
#   console  the console key (grave) opens the console: the top of the window
#            changes
#   movie    "movie 1" typed into the console writes BMP frames to sshoots/
# Every check is run and reported; only those named in E2E_CHECKS decide the
# exit code (the others say "not enforced").
#   E2E_CHECKS  checks that must pass (default all; or a list of their names)
#   E2E_SHOTS   folder for the screenshots (default build/e2e-shots)
#   E2E_KEY     key held to leave the loading screen (default space)
#   E2E_HOLD    seconds the key is held (default 0.5)
#   E2E_WAIT    seconds to wait for the level to load (default 120)
#   E2E_STOP_AFTER  last step to run: window, loading, level, console, movie
# Needs the packages of scripts/deps.sh (xvfb openbox xdotool x11-apps imagemagick)
# and a built engine (build/bin/engine, copied into demo/ like scripts/run.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

checks=${E2E_CHECKS:-all}
[ "$checks" = all ] && checks="window loading level entities camera console movie"
shots=${E2E_SHOTS:-build/e2e-shots}
key=${E2E_KEY:-space}
hold=${E2E_HOLD:-0.5}
wait_level=${E2E_WAIT:-120}
stop_after=${E2E_STOP_AFTER:-movie}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
rm -f "$shots"/*.png

if [ -x build/bin/engine ] && { [ ! -x demo/engine ] || [ build/bin/engine -nt demo/engine ]; }; then
  cp build/bin/engine demo/engine
fi
[ -x demo/engine ] || { echo "e2e: no demo/engine (build the engine first)"; exit 2; }
for tool in Xvfb openbox xdotool xwd convert compare xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool missing (bash scripts/deps.sh)"; exit 2; }
done

work=$(mktemp -d)
xvfb_pid="" wm_pid="" engine_pid=""
new_frames=()
export LC_ALL=C

cleanup() {
  if [ -n "$engine_pid" ] && kill -0 "$engine_pid" 2>/dev/null; then
    kill -TERM "$engine_pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$engine_pid" 2>/dev/null
  fi
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # Frames the movie check made in the game folder (also those written after
  # the check counted them).
  if [ -f "$work/frames.before" ]; then
    ls demo/sshoots 2>/dev/null | comm -13 "$work/frames.before" - | while read -r f; do rm -f "demo/sshoots/$f"; done
  fi
  [ -n "${E2E_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# --- results ---------------------------------------------------------------
declare -A result
failed=0
report() { # NAME pass|fail DETAIL
  local name=$1 state=$2 detail=$3 enforced=no
  [[ " $checks " == *" $name "* ]] && enforced=yes
  result[$name]=$state
  if [ "$state" = pass ]; then
    echo "e2e[$name]: PASS - $detail"
  elif [ "$enforced" = yes ]; then
    echo "e2e[$name]: FAIL - $detail"
    failed=1
  else
    echo "e2e[$name]: FAIL (not enforced) - $detail"
  fi
}
skip_rest() { # FROM: reports the checks from FROM on as not reached
  local reached=no c
  for c in window loading level entities camera console movie; do
    [ "$c" = "$1" ] && reached=yes
    [ "$reached" = yes ] && [ -z "${result[$c]:-}" ] && report "$c" fail "not reached"
  done
}
finish() {
  echo "e2e: screenshots in $shots"
  if [ -n "$engine_pid" ]; then
    echo "--- engine output (last lines)"; tail -20 "$work/engine.out" 2>/dev/null
  fi
  [ "$failed" -eq 0 ] && echo "e2e: passed (enforced: $checks)" || echo "e2e: FAILED (enforced: $checks)"
  exit "$failed"
}

# --- screenshots -------------------------------------------------------------
# shot NAME: the engine window's area of the screen, as $shots/NAME.png.
shot() {
  xwd -root -silent > "$work/root.xwd" 2>/dev/null &&
    convert "xwd:$work/root.xwd" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$shots/$1.png"
}
# lit FILE: share 0..1 of the pixels brighter than 10% grey (0: a black picture).
lit() {
  convert "$1" -colorspace Gray -threshold 10% -format '%[fx:mean]' info: 2>/dev/null
}
# changed A B [GEOMETRY]: share 0..1 of the pixels that differ by more than 10%.
changed() {
  local a=$1 b=$2 n
  if [ -n "${3:-}" ]; then
    convert "$a" -crop "$3" +repage "$work/a.png" && convert "$b" -crop "$3" +repage "$work/b.png"
    a=$work/a.png b=$work/b.png
  fi
  n=$(compare -metric AE -fuzz 10% "$a" "$b" null: 2>&1 >/dev/null)
  awk -v n="${n%% *}" -v w="$(convert "$a" -format '%[fx:w*h]' info:)" 'BEGIN{printf "%.4f", (w > 0 ? n / w : 0)}'
}
above() { awk -v a="$1" -v b="$2" 'BEGIN{exit !(a > b)}'; }

# --- display and window manager ---------------------------------------------
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset > "$work/xvfb.out" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "e2e: Xvfb did not start"; cat "$work/xvfb.out"; exit 2; }
export DISPLAY=:$(head -1 "$work/display")
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox > "$work/openbox.out" 2>&1 &
wm_pid=$!
for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
echo "e2e: display $DISPLAY with openbox"

# --- the engine --------------------------------------------------------------
export XDG_DATA_HOME=$work/xdg
mkdir -p "$XDG_DATA_HOME"
userdir=$XDG_DATA_HOME/Kravo/Fenwold
export ENGINE_DIALOGS=confirm SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null
unset SDL_VIDEODRIVER WAYLAND_DISPLAY ENGINE_TEST ENGINE_RENDERER
mkdir -p demo/sshoots
ls demo/sshoots | sort > "$work/frames.before"
(cd demo && exec ./engine -loadlevel) > "$work/engine.out" 2>&1 &
engine_pid=$!

# window: a visible window of the engine's process, larger than a probe.
wid=""
for _ in $(seq 1 300); do
  kill -0 "$engine_pid" 2>/dev/null || break
  for w in $(xdotool search --onlyvisible --pid "$engine_pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
    if [ "${WIDTH:-0}" -ge 320 ] && [ "${HEIGHT:-0}" -ge 200 ]; then wid=$w; break; fi
  done
  [ -n "$wid" ] && break
  sleep 0.2
done
if [ -z "$wid" ]; then
  report window fail "no engine window appeared (engine running: $(kill -0 "$engine_pid" 2>/dev/null && echo yes || echo no))"
  skip_rest loading; finish
fi
eval "$(xdotool getwindowgeometry --shell "$wid")"
win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
# The window's title as the window manager shows it.
report window pass "window $wid '$(xdotool getwindowname "$wid" 2>/dev/null)' ${win_w}x${win_h} at ${win_x},${win_y}"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus --sync "$wid" >/dev/null 2>&1
[ "$stop_after" = window ] && { skip_rest loading; finish; }

# loading: once the level has loaded, the loading screen waits for a key.
loaded=no
for _ in $(seq 1 $((wait_level * 5))); do
  grep -q "LoadLevelOld ok" "$userdir/startup_log.txt" 2>/dev/null && { loaded=yes; break; }
  kill -0 "$engine_pid" 2>/dev/null || break
  sleep 0.2
done
sleep 2
shot loading
# The loading screen may be dark around its texts and pictures: a few lit
# pixels (its "Press any key" line alone lights about 0.1%) tell it from black.
m=$(lit "$shots/loading.png")
if [ "$loaded" = yes ] && above "$m" 0.0005; then
  report loading pass "level loaded, $m of the screen lit"
else
  report loading fail "level loaded: $loaded, ${m:-no} share of the screen lit (at least 0.0005)"
fi
[ "$stop_after" = loading ] && { skip_rest level; finish; }

# Keys are held as a person holds them: the game reads the keyboard's state
# once a frame, and a press released within one frame (slow software
# rendering on a loaded machine) is never seen.
press() { xdotool keydown "$1"; sleep "$hold"; xdotool keyup "$1"; }

# level: a key held, then the level view.
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
press "$key"
sleep 3
shot level
# A level view fills the window: a lit share of 5% is far below any view of
# the level and far above a black view with a few overlay texts.
# The loading screen is left when at least half as many pixels changed as
# it lit (its texts and pictures went away or were drawn over).
loading_lit=$(lit "$shots/loading.png")
m=$(lit "$shots/level.png")
d=$(changed "$shots/loading.png" "$shots/level.png")
left=no; above "$d" "$(awk -v l="$loading_lit" 'BEGIN{print l / 2}')" && left=yes
if [ "$left" = yes ] && above "$m" 0.05; then
  report level pass "after '$key': left the loading screen ($d of the pixels changed), $m of the screen lit"
else
  report level fail "after '$key': left the loading screen: $left ($d of the pixels changed), $m of the screen lit (at least 0.05)"
fi
# entities: the persons' green skin (green above red and blue) in the level
# view; the floor, walls and lights have none. Both persons cover about
# 0.0012 of the screen, one alone about 0.0006.
g=$(convert "$shots/level.png" -fx '(g > r + 0.05) * (g > b + 0.05)' -format '%[fx:mean]' info: 2>/dev/null)
if above "${g:-0}" 0.0009; then
  report entities pass "both persons in view: ${g} of the screen is their skin"
else
  report entities fail "${g:-no} share of the screen is the persons' skin (at least 0.0009: both persons)"
fi
# camera: the game camera looks down at the hero from near by, so the level
# fills most of the window; wheel steps move the eye back.
filled=$(lit "$shots/level.png")
xdotool mousemove --window "$wid" $((win_w / 2)) $((win_h / 2)) 2>/dev/null
xdotool click --repeat 6 --delay 200 5
sleep 2
shot zoom
z=$(changed "$shots/level.png" "$shots/zoom.png")
if above "$filled" 0.6 && above "$z" 0.2; then
  report camera pass "the level fills $filled of the window; the wheel changed $z of the view"
else
  report camera fail "the level fills ${filled:-no} of the window (at least 0.6); the wheel changed ${z:-no} of the view (at least 0.2)"
fi
[ "$stop_after" = level ] && { skip_rest console; finish; }

# console: the console key, then the top third of the window.
top="${win_w}x$((win_h / 3))+0+0"
press grave
sleep 2
shot console
d=$(changed "$shots/level.png" "$shots/console.png" "$top")
if above "$d" 0.05; then
  report console pass "after 'grave': $d of the top third changed"
else
  report console fail "after 'grave': $d of the top third changed (at least 0.05)"
fi
[ "$stop_after" = console ] && { skip_rest movie; finish; }

# movie: "movie 1" typed into the console, the console closed, frames written.
xdotool type --delay 80 "movie 1"
press Return
sleep 0.5
press grave
sleep 3
shot movie
ls demo/sshoots | sort > "$work/frames.after"
while read -r f; do new_frames+=("demo/sshoots/$f"); done < <(comm -13 "$work/frames.before" "$work/frames.after")
bmps=0
for f in "${new_frames[@]}"; do [[ "$f" == *.bmp ]] && bmps=$((bmps + 1)); done
user_bmps=$(find "$userdir" -name '*.bmp' 2>/dev/null | wc -l)
if [ "$bmps" -gt 0 ]; then
  report movie pass "$bmps new BMP frames in demo/sshoots/"
else
  report movie fail "no new BMP frame in demo/sshoots/ ($user_bmps BMP files in the user folder)"
fi
finish
