#!/usr/bin/env bash
# End-to-end test: the engine binary as a user meets it. Starts a virtual X
# display (Xvfb) with a window manager (openbox), runs demo/engine -loadlevel
# in a fresh user folder, sends keys through the X server (xdotool) and checks
# screenshots of the screen:
#   nodisplay  without a display (DISPLAY unset, or naming a display where no
#            server runs) and without SDL_VIDEODRIVER the engine ends with
#            exit code 3 and its line on stderr
#   window   the engine's window appears
#   fits     the whole window, title bar and frame included, lies on the
#            screen; it has the stored 1024 x 768 unless that does not fit,
#            when the start says it fell back to a smaller window; a start
#            and an orderly close of its own leave config.cfg holding
#            1024 x 768 (the stored size changes only when the user changes it)
#   loading  the loading screen shows the level's loading picture (well lit)
#   level    a click (or the key E2E_KEY) leaves the loading screen into a
#            level view that is not black (and differs from the loading screen)
#   entities the level view shows both persons of the demo level (the guard
#            and the sentry, game entities): the guard's olive and the
#            sentry's teal both show
#   hero     the demo's hero (the level's player person, whom the game
#            camera looks at) is drawn in the middle of the level view once
#            the loading screen is left: its violet cloth shows there
#   swing    the plank hung from its post by a hinge swings in the game
#            camera's view (bottom right, below the interface panel): its
#            area changes between the fire check's two views a second apart
#            while a floor area beside it stays the same
#   camera   the level view is the game camera on the hero (the level fills
#            most of the window, not the far start view), and the mouse
#            wheel changes the camera's distance (the view changes)
#   fire     the torch fire of the first room flickers (its area of the
#            screen changes from frame to frame) and is brighter than the
#            floor and wall around it
#   path     a few seconds into the level the demo's camera path flies down
#            into the second room (the view changes) and back to the start
#            view (the view is as before)
#   patrol   the guard (olive cloth; the wanderer's is teal) walks its patrol
#            route: over ten seconds its place on the screen changes, and
#            where it is seen it stands on the lit floor
#   scripts  the start-up and level scripts ran: their rows are in the engine
#            log, the broken helper's error row names its file and line, and
#            the crate the level script moves after a while moved on screen
#   push     300 game steps after that move the level script makes the crate
#            jump (nxActorAddForce, a velocity change straight up): its area
#            of the screen changes clearly more than without the push, and
#            it comes down where it stood
#   entityapi the level script's entity functions moved the sentry (found by
#            its ID) on screen at the crate's turn, logged it, and the
#            sentry stands where it was put
#   focus    the window manager's switch (Alt+Tab to another window) takes
#            the focus and the pointer from the game; activating the game
#            again gives it the pointer back
#   console  the console key (grave) opens the console: the top of the window
#            changes
#   movie    "movie 1" typed into the console writes BMP frames to sshoots/
#   cube     "cube 1" typed into the console, then one press of the console
#            key closes it and writes sshoots/cubeNNNNNN.dds whose faces
#            below and above the camera differ
#   boom     900 turns after the crate's jump the level script sets off a
#            small blast beside the moved crate (its row in the engine log):
#            the crate's part of the screen changes more than in the same
#            time before it
#   ragdoll  the level script's three small blasts beside the place it put
#            the sentry (their rows in the engine log) kill it (its row), and
#            its body lies in view
#   missing  a copy of the demo folder whose startLevel.txt names a level
#            file that is not there: the engine names that file on stderr
#            and in its engine log, and (no menu page to go back to) ends on
#            its own with exit code 10 rather than keep a black window
#   mapcompile  "engine -mapcompile" compiles the demo's scene export
#            (a copy of maps/demo.ase) into a level map in its tool
#            window and ends with exit code 87
#   sound    OpenAL Soft's "wave" driver records what the engine played: the
#            recording holds sound (the loading and level music, the level
#            ambience) and a burst of broadband noise (the crate's crack); a
#            run without -loadlevel (before the main one, in a user folder of
#            its own) records the start-up logo video's 400 Hz tone, at least
#            one and a half seconds of it
#   web      "pdebug 1" typed into the console draws the waypoint web's green
#            node spheres over the level
#   widgets  the level's interface panel: a click on its button moves its
#            bar, and text typed into its text edit shows
#   consoletext  with the text edit still taking the keyboard, a line typed
#            into the console (and its Enter) leaves the text edit as it was;
#            once the console is closed, typing reaches the edit again
#   saves    the autosave (two seconds into the level) wrote slot 13 with
#            its header and the level's dump; copied into slot 14, F9 loads
#            it: the working slot then holds the same dump, the load ran
#            without a failure line and the level view is back; the entity
#            values and script variables the load took (its log rows) are
#            those the autosave wrote, not the ones the level had run on to;
#            a click on the loaded panel's button moves its bar
# Every check is run and reported; only those named in E2E_CHECKS decide the
# exit code (the others say "not enforced").
#   E2E_CHECKS  checks that must pass (default all; or a list of their names)
#   E2E_SHOTS   folder for the screenshots (default build/e2e-shots)
#   E2E_SCREEN  the virtual screen's size (default 1280x1024)
#   E2E_KEY     what leaves the loading screen: "click" (default: a mouse
#               click, pressed and released at once) or a key to hold
#   E2E_HOLD    seconds the key is held (default 0.5)
#   E2E_WAIT    seconds to wait for the level to load (default 120)
#   E2E_STOP_AFTER  last step to run: window, fits, loading, level, fire, path,
#               patrol, scripts, push, entityapi, focus, console, movie, cube, boom, ragdoll, web, widgets, consoletext, sound, saves
# Needs the packages of scripts/deps.sh (xvfb openbox xdotool x11-apps imagemagick)
# and a built engine (build/bin/engine, copied into demo/ like scripts/run.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

checks=${E2E_CHECKS:-all}
all_checks="nodisplay missing mapcompile window fits loading level entities hero camera fire swing path patrol scripts push entityapi focus console movie cube boom ragdoll web widgets consoletext sound saves"
[ "$checks" = all ] && checks=$all_checks
checks=${checks//,/ }  # names may be given with commas too
shots=${E2E_SHOTS:-build/e2e-shots}
key=${E2E_KEY:-click}
screen=${E2E_SCREEN:-1280x1024}
screen_w=${screen%x*} screen_h=${screen#*x}
hold=${E2E_HOLD:-0.5}
wait_level=${E2E_WAIT:-120}
stop_after=${E2E_STOP_AFTER:-saves}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
rm -f "$shots"/*.png

if [ -x build/bin/engine ] && { [ ! -x demo/engine ] || [ build/bin/engine -nt demo/engine ]; }; then
  cp build/bin/engine demo/engine
fi
[ -x demo/engine ] || { echo "e2e: no demo/engine (build the engine first)"; exit 2; }
for tool in Xvfb openbox xdotool xwd convert compare xdpyinfo xlogo python3; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool missing (bash scripts/deps.sh)"; exit 2; }
done

work=$(mktemp -d)
xvfb_pid="" wm_pid="" engine_pid="" other_pid="" events_pid="" blasts_pid=""
new_frames=()
export LC_ALL=C

cleanup() {
  [ -n "$events_pid" ] && kill "$events_pid" 2>/dev/null
  [ -n "$blasts_pid" ] && kill "$blasts_pid" 2>/dev/null
  if [ -n "$engine_pid" ] && kill -0 "$engine_pid" 2>/dev/null; then
    kill -TERM "$engine_pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$engine_pid" 2>/dev/null
  fi
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null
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
  for c in $all_checks; do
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
# (The level script's events are shot from a background watcher as well: each
# shell has its own dump file.)
shot() {
  local dump="$work/root-$BASHPID.xwd"
  xwd -root -silent > "$dump" 2>/dev/null &&
    convert "xwd:$dump" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$shots/$1.png"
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

# --- no display ---------------------------------------------------------------
# A display number that no server holds (neither socket nor lock file).
dead=4000
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do dead=$((dead + 1)); done
nodisplay_ok=yes nodisplay_detail=""
for how in unset ":$dead"; do
  mkdir -p "$work/nodisplay"
  if [ "$how" = unset ]; then
    (cd demo && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_DATA_HOME="$work/nodisplay" \
       ENGINE_DIALOGS=confirm timeout 60 ./engine) > "$work/nodisplay.out" 2>&1
  else
    (cd demo && exec env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$how" XDG_DATA_HOME="$work/nodisplay" \
       ENGINE_DIALOGS=confirm timeout 60 ./engine) > "$work/nodisplay.out" 2>&1
  fi
  rc=$?
  nodisplay_detail+="DISPLAY $how: exit $rc; "
  { [ "$rc" -eq 3 ] && grep -q "^engine: no display: " "$work/nodisplay.out"; } || nodisplay_ok=no
done
if [ "$nodisplay_ok" = yes ]; then
  report nodisplay pass "${nodisplay_detail}the 'no display' line on stderr"
else
  report nodisplay fail "${nodisplay_detail}expected exit 3 and 'engine: no display: ...' ($(tail -1 "$work/nodisplay.out"))"
fi

# --- display and window manager ---------------------------------------------
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset > "$work/xvfb.out" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "e2e: Xvfb did not start"; cat "$work/xvfb.out"; exit 2; }
export DISPLAY=:$(head -1 "$work/display")
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox > "$work/openbox.out" 2>&1 &
wm_pid=$!
for _ in $(seq 1 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
echo "e2e: display $DISPLAY ($screen) with openbox"

# pointer_grabbed: whether some client holds the pointer (a grab of our own
# on the root window fails with AlreadyGrabbed); ends with our connection.
cat > "$work/grab.py" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                           ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
d = x.XOpenDisplay(None)
r = x.XGrabPointer(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
print("yes" if r == 1 else "no")
PY
pointer_grabbed() { python3 "$work/grab.py" 2>/dev/null; }

# --- the engine --------------------------------------------------------------
export XDG_DATA_HOME=$work/xdg
mkdir -p "$XDG_DATA_HOME"
userdir=$XDG_DATA_HOME/Kravo/Fenwold
export ENGINE_DIALOGS=confirm SDL_AUDIODRIVER=dummy
# The sound device: OpenAL Soft's wave-file driver records the mix.
recording=$work/sound.wav
printf '[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = %s\n' "$recording" \
  > "$work/alsoft.conf"
export ALSOFT_DRIVERS=wave ALSOFT_CONF=$work/alsoft.conf
unset SDL_VIDEODRIVER WAYLAND_DISPLAY ENGINE_TEST ENGINE_RENDERER

# missing: its own run in a copy of the game folder (the demo's content
# linked, the program copied) whose startLevel.txt names a missing level.
missing_game=$work/missing-game missing_user=$work/missing-xdg
mkdir -p "$missing_game" "$missing_user"
for entry in demo/*; do
  case ${entry#demo/} in engine|startLevel.txt) ;; *) ln -s "$root/$entry" "$missing_game/" ;; esac
done
cp demo/engine "$missing_game/engine"
printf 'levels/nothere.txt' > "$missing_game/startLevel.txt"
# The time-out only guards against a window that stays: the run ends by itself.
(cd "$missing_game" && XDG_DATA_HOME=$missing_user ALSOFT_DRIVERS=null timeout 120 ./engine -loadlevel) \
  > "$work/missing.out" 2>&1
rc=$?
missing_row=$(grep -o 'level start abandoned: [^<]*levels/nothere.txt[^<]*' \
  "$missing_user/Kravo/Fenwold/scripts.html" 2>/dev/null | head -1)
if [ "$rc" = 10 ] && grep -q '^engine: no level could be started: .*levels/nothere.txt.*the program ends' "$work/missing.out" &&
   [ -n "$missing_row" ]; then
  report missing pass "exit code 10; stderr: $(grep -o 'startLevel.txt names "[^"]*"' "$work/missing.out" | head -1); log: ${missing_row:0:120}"
else
  report missing fail "exit code $rc (10 expected), stderr: $(tail -2 "$work/missing.out" | tr '\n' ' '), log row: ${missing_row:-none}"
fi

# mapcompile: the level compiler in its own run, before the game starts, on
# a copy of the demo's scene export (the map is written beside the copy).
if [ -f demo/maps/demo.ase ]; then
  cp demo/maps/demo.ase "$work/e2e.ase"
  (cd demo && timeout 300 ./engine -mapcompile "$work/e2e.ase") > "$work/compile.out" 2>&1
  rc=$?
  if [ "$rc" = 87 ] && [ -s "$work/e2e.map" ] && grep -q "mapcompile: Create Octree" "$work/compile.out"; then
    report mapcompile pass "exit code 87, a map of $(stat -c %s "$work/e2e.map") bytes, $(grep -c '^mapcompile: ' "$work/compile.out") phase lines"
  else
    report mapcompile fail "exit code $rc, map $(ls "$work/e2e.map" 2>/dev/null || echo missing): $(tail -3 "$work/compile.out" | tr '\n' ' ')"
  fi
else
  report mapcompile fail "no demo/maps/demo.ase (bash scripts/demo-content.sh)"
fi

# fits (the settings): a start on this screen in a user folder of its own,
# closed in the orderly way once InitApp is done (SIGTERM); the settings it
# saved must still hold the template's 1024 x 768.
# start_row LOG ROW PID: waits until the start-up log LOG has a line that
# begins with ROW (at most two minutes); false when the process ended first.
start_row() {
  for _ in $(seq 1 1200); do
    grep -q "^$2" "$1" 2>/dev/null && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
fits_user=$work/fits-xdg/Kravo/Fenwold
mkdir -p "$work/fits-xdg"
(cd demo && XDG_DATA_HOME="$work/fits-xdg" exec ./engine) > "$work/fits.out" 2>&1 &
fits_pid=$!
start_row "$fits_user/startup_log.txt" "InitApp Ok" "$fits_pid"
kill -TERM "$fits_pid" 2>/dev/null
for _ in $(seq 1 300); do kill -0 "$fits_pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$fits_pid" 2>/dev/null
wait "$fits_pid" 2>/dev/null
fits_stored=$(python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read()
w, h = struct.unpack_from("<ff", d, 403)
print("%dx%d confirmed %d" % (w, h, d[310]))' "$fits_user/config.cfg" 2>/dev/null || echo "no config.cfg")

# sound (its logo part): the engine started without -loadlevel plays the
# logo video; its recording is read as it grows until the video's tone has
# sounded and ended (or E2E_WAIT seconds pass), then the engine is stopped.
printf '[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = %s\n' \
  "$work/logo.wav" > "$work/alsoft-logo.conf"
mkdir -p "$work/xdg-logo"
(cd demo && XDG_DATA_HOME=$work/xdg-logo ALSOFT_CONF=$work/alsoft-logo.conf exec ./engine) > "$work/logo.out" 2>&1 &
engine_pid=$!
logo_verdict=$(python3 - "$work/logo.wav" "$wait_level" "$engine_pid" <<'PY'
import math, os, struct, sys, time
path, limit, pid = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
def tone_runs(data):
    # 100 ms windows of the left channel: the tone is a steady level with
    # about 800 sign changes a second (a 400 Hz square wave).
    n = len(data) // 4
    s = struct.unpack('<%dh' % (2 * n), data[:4 * n])
    win, runs, run = 4410, [], 0
    for w in range(n // win):
        seg = s[2 * w * win:2 * (w + 1) * win:2]
        rms = math.sqrt(sum(v * v for v in seg) / len(seg)) / 32768
        zc = sum(1 for a, b in zip(seg, seg[1:]) if (a < 0) != (b < 0)) * 10
        if rms > 0.03 and 700 <= zc <= 900:
            run += 1
        else:
            if run: runs.append(run)
            run = 0
    return runs, n
start = time.time()
while True:
    try:
        data = open(path, 'rb').read()[44:]
    except OSError:
        data = b''
    runs, n = tone_runs(data)
    if runs and max(runs) >= 15:
        print("pass logo tone of %.1f s in %.1f s recorded" % (max(runs) / 10.0, n / 44100)); break
    alive = True
    try:
        os.kill(pid, 0)
    except OSError:
        alive = False
    if not alive or time.time() - start > limit:
        print("fail no logo tone of 1.5 s (longest %.1f s) in %.1f s recorded%s" %
              (max(runs or [0]) / 10.0, n / 44100, "" if alive else ", the engine ended")); break
    time.sleep(0.5)
PY
)
kill -TERM "$engine_pid" 2>/dev/null
for _ in $(seq 1 50); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.2; done
kill -KILL "$engine_pid" 2>/dev/null
wait "$engine_pid" 2>/dev/null
engine_pid=""
cp "$work/logo.wav" "$shots/logo-sound.wav" 2>/dev/null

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
# The window's size and place are final once InitApp is done; its client
# area's place on the screen as the X server has it.
start_row "$userdir/startup_log.txt" "InitApp Ok" "$engine_pid"
geometry=$(xwininfo -id "$wid" 2>/dev/null)
win_x=$(awk '/Absolute upper-left X:/ {print $4}' <<< "$geometry")
win_y=$(awk '/Absolute upper-left Y:/ {print $4}' <<< "$geometry")
win_w=$(awk '/^ *Width:/ {print $2}' <<< "$geometry")
win_h=$(awk '/^ *Height:/ {print $2}' <<< "$geometry")
# The window's title as the window manager shows it.
report window pass "window $wid '$(xdotool getwindowname "$wid" 2>/dev/null)' ${win_w}x${win_h} at ${win_x},${win_y}"
xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || xdotool windowfocus --sync "$wid" >/dev/null 2>&1
[ "$stop_after" = window ] && { skip_rest fits; finish; }

# fits: the window with the frame the window manager drew around it
# (_NET_FRAME_EXTENTS: left, right, top, bottom) on the screen; the stored
# 1024 x 768 unless the start fell back with its message.
fell_back=no; grep -q "^engine: No window of .*larger than the desktop" "$work/engine.out" && fell_back=yes
read -r fl fr ft fb <<< "$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')"
fl=${fl:-0} fr=${fr:-0} ft=${ft:-0} fb=${fb:-0}
frame_x=$((win_x - fl)) frame_y=$((win_y - ft))
frame_w=$((win_w + fl + fr)) frame_h=$((win_h + ft + fb))
fits_detail="client ${win_w}x${win_h} at ${win_x},${win_y}, with its frame ${frame_w}x${frame_h} at ${frame_x},${frame_y} on a ${screen} screen (fell back: $fell_back); settings after a start and close: $fits_stored"
if [ "$frame_x" -ge 0 ] && [ "$frame_y" -ge 0 ] &&
   [ $((frame_x + frame_w)) -le "$screen_w" ] && [ $((frame_y + frame_h)) -le "$screen_h" ] &&
   { [ "$fell_back" = yes ] || { [ "$win_w" = 1024 ] && [ "$win_h" = 768 ]; }; } &&
   [ "$fits_stored" = "1024x768 confirmed 1" ]; then
  report fits pass "$fits_detail"
else
  report fits fail "$fits_detail"
fi
[ "$stop_after" = fits ] && { skip_rest loading; finish; }

# loading: once the level has loaded, the loading screen waits for a key.
loaded=no
for _ in $(seq 1 $((wait_level * 5))); do
  grep -q "LoadLevelOld ok" "$userdir/startup_log.txt" 2>/dev/null && { loaded=yes; break; }
  kill -0 "$engine_pid" 2>/dev/null || break
  sleep 0.2
done
sleep 2
shot loading
# The demo level names its loading picture: it fills the screen (a black
# screen with only the "Press any key" line and the arrows lights 0.3%).
m=$(lit "$shots/loading.png")
if [ "$loaded" = yes ] && above "$m" 0.25; then
  report loading pass "level loaded, $m of the screen lit"
else
  report loading fail "level loaded: $loaded, ${m:-no} share of the screen lit (at least 0.25)"
fi
[ "$stop_after" = loading ] && { skip_rest level; finish; }

# Keys are held as a person holds them: the game reads the keyboard's state
# once a frame, and a press released within one frame (slow software
# rendering on a loaded machine) is never seen.
press() { xdotool keydown "$1"; sleep "$hold"; xdotool keyup "$1"; }

# level: a click as a mouse sends it (press and release at once), or a key
# held, then the level view.
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
if [ "$key" = click ]; then
  xdotool mousemove --sync $((win_x + win_w / 2)) $((win_y + win_h / 2)) click 1
else
  press "$key"
fi
sleep 3
shot level
# Whether the level script had moved its crate before this shot (see scripts).
crate_early=no
grep -q "level script: crate moved" "$userdir/scripts.html" 2>/dev/null && crate_early=yes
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
# entities: the persons in the level view, by their colours; the floor,
# walls and lights have neither.
# The guard's olive (green over red over blue) and the sentry's teal (green
# over blue over red) told apart on a half-size copy (the colour rule runs
# per pixel): both persons are in view when each shows.
olive_px=$(convert "$shots/level.png" -sample 50% -fx '(g > r + 0.05) * (g > b + 0.05) * (r > b)' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null)
# teal_mask IMAGE MASK: the sentry's teal as a half-size black and white mask.
teal_mask() { convert "$1" -sample 50% -fx '(g > r + 0.05) * (b > r + 0.05) * (g > b)' -threshold 50% "$2"; }
# mask_px MASK [GEOMETRY]: the white pixels of a mask (or of a part of it).
mask_px() {
  if [ -n "${2:-}" ]; then
    convert "$1" -crop "$2" +repage -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
  else
    convert "$1" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
  fi
}
teal_mask "$shots/level.png" "$work/teal-level.png" 2>/dev/null
teal_px=$(mask_px "$work/teal-level.png")
# 75 pixels each on a window of 1280 x 1024, fewer on a smaller window.
persons_min=$(( 75 * ${win_w:-1280} * ${win_h:-1024} / (1280 * 1024) ))
[ "$persons_min" -lt 30 ] && persons_min=30
if [ "${olive_px:-0}" -gt "$persons_min" ] && [ "${teal_px:-0}" -gt "$persons_min" ]; then
  report entities pass "both persons in view: ${olive_px} pixels of the guard's olive, ${teal_px} of the sentry's teal (half size)"
else
  report entities fail "the guard's olive ${olive_px:-no} pixels, the sentry's teal ${teal_px:-no} (more than $persons_min each at half size: both persons in view)"
fi

# hero: the level's player person stands where the game camera looks. Its
# violet cloth (red and blue both well above green, where the guard's olive,
# the sentry's teal, the floor and the panel are not) is counted at half size
# in the middle of the view (a quarter of the window in from each side, the
# interface panel left out). The view is judged once the camera is on the
# hero (its row in the engine log), from the level shot on, shot again while
# the first frames of a slow machine are still dark.
violet_px() { # IMAGE: violet pixels in the middle of the view, at half size
  convert "$1" -crop "$((win_w / 2))x$((win_h * 6 / 10))+$((win_w / 4))+$((win_h * 15 / 100))" +repage \
    -sample 50% -fx '(r > g + 0.1) * (b > g + 0.1)' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
hero_row=no hero_px=0
for _ in $(seq 1 150); do
  grep -q "camera on the hero at" "$userdir/scripts.html" 2>/dev/null && { hero_row=yes; break; }
  kill -0 "$engine_pid" 2>/dev/null || break
  sleep 0.2
done
cp "$shots/level.png" "$shots/hero.png"
for _ in $(seq 1 20); do
  hero_px=$(violet_px "$shots/hero.png")
  [ "$hero_row" = yes ] && [ "${hero_px:-0}" -ge 300 ] && break
  kill -0 "$engine_pid" 2>/dev/null || break
  sleep 1
  shot hero
done
if [ "$hero_row" = yes ] && [ "${hero_px:-0}" -ge 300 ]; then
  report hero pass "the camera is on the hero (its engine log row); ${hero_px} pixels of the hero's violet in the middle of the view (half size)"
else
  report hero fail "camera on the hero (engine log row): $hero_row; ${hero_px:-no} pixels of the hero's violet in the middle of the view (at least 300 at half size)"
fi
[ "$stop_after" = level ] && { skip_rest fire; finish; }

# fire: two shots of the level view a moment apart (before the camera check
# moves the eye). The game camera follows the hero, so the torch has no fixed
# place on screen: it is found as the largest patch of white-hot pixels left
# of the interface panel (the flame's core; the lamps light the floor less
# brightly); the boxes below scale with the patch.
mean() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null; }
# at SHARE N: the share of N, rounded down.
at() { awk -v f="$1" -v n="$2" 'BEGIN{printf "%d", f * n}'; }
box() { echo "${3}x${3}+$(($1 - $3 / 2))+$(($2 - $3 / 2))"; }
shot fire1
sleep 1
shot fire2
flame_patch() {
  convert "$1" -crop "$((win_w * 76 / 100))x${win_h}+0+0" +repage -colorspace Gray -threshold 95% \
    -define connected-components:verbose=true -define connected-components:area-threshold=30 \
    -connected-components 8 null: 2>/dev/null | awk 'NR > 1 && $NF ~ /(255|white)/ {print $3, $4}' |
    sort -k2 -n -r | head -1
}
read -r centre area < <(flame_patch "$shots/fire2.png")
[ -z "$centre" ] && read -r centre area < <(flame_patch "$shots/fire1.png")
fx=$(echo "${centre:-0,0}" | cut -d, -f1 | cut -d. -f1) fy=$(echo "${centre:-0,0}" | cut -d, -f2 | cut -d. -f1)
# The patch's size r (the side of a square of its area): the flame box is
# half of it, its surroundings lie 1.5 r away, the flicker is measured over
# 1.5 r around it.
r=$(awk -v a="${area:-0}" 'BEGIN{s = sqrt(a); if (s < 16) s = 16; printf "%d", s}')
sz() { awk -v n="$1" -v r="$r" 'BEGIN{printf "%d", n * r}'; }
flame=$(box "$fx" "$fy" "$(sz 0.5)")
d=$(changed "$shots/fire1.png" "$shots/fire2.png" "$(box "$fx" "$fy" "$(sz 1.5)")")
inner=$(mean "$shots/fire2.png" "$flame")
around=$(awk -v a="$(mean "$shots/fire2.png" "$(box $((fx - $(sz 1.5))) "$fy" "$(sz 0.5)")")" \
             -v b="$(mean "$shots/fire2.png" "$(box $((fx + $(sz 1.5))) "$fy" "$(sz 0.5)")")" \
             -v c="$(mean "$shots/fire2.png" "$(box "$fx" $((fy + $(sz 1.5))) "$(sz 0.5)")")" 'BEGIN{print (a + b + c) / 3}')
if above "$d" 0.01 && above "$inner" "$(awk -v a="$around" 'BEGIN{print a + 0.15}')"; then
  report fire pass "the fire at ($fx, $fy), $area pixels: its area changed ($d of its pixels), brightness $inner against $around around it"
else
  report fire fail "the fire at (${fx:-none}, ${fy:-none}), ${area:-0} pixels: its area changed: $d (at least 0.01), brightness $inner against $around around it (at least 0.15 more)"
fi
# swing: the plank of the demo's swinging pair hangs from its post behind
# the hero, near the camera (bottom right of the view, below the panel's
# widgets); it starts tilted and swings on its hinge. The fire check's two
# views a second apart: the plank's area changes, a floor area left of it
# does not.
plank_area="$((win_w * 20 / 100))x$((win_h * 25 / 100))+$((win_w * 80 / 100))+$((win_h * 55 / 100))"
floor_area="$((win_w * 20 / 100))x$((win_h * 25 / 100))+$((win_w * 35 / 100))+$((win_h * 55 / 100))"
swung=$(changed "$shots/fire1.png" "$shots/fire2.png" "$plank_area")
floor_still=$(changed "$shots/fire1.png" "$shots/fire2.png" "$floor_area")
if above "$swung" 0.05 && ! above "$floor_still" 0.02; then
  report swing pass "the plank's area changed by $swung in a second (the floor beside it by $floor_still)"
else
  report swing fail "the plank's area changed by $swung in a second (more than 0.05), the floor beside it by $floor_still (at most 0.02)"
fi
[ "$stop_after" = fire ] && { skip_rest camera; finish; }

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
[ "$stop_after" = camera ] && { skip_rest path; finish; }

# The level script's events come at set turns of the game (forty seconds of
# game steps and later); when the checks before them get there depends on the
# frame rate. A background watcher shoots the view while it watches the log,
# from before the path check on; the scripts, push and entityapi checks judge
# its shots: the last two before the crate's move and one after it, the last
# two before the push, shots every 0.2 s for four seconds after it, then
# every 0.5 s.
# shots_until ROW NAME: shoots NAME (the one before it kept as NAME0) until
# ROW is in the log; fails when the engine ended first.
shots_until() {
  for _ in $(seq 1 3000); do
    grep -q "$1" "$userdir/scripts.html" 2>/dev/null && return 0
    kill -0 "$engine_pid" 2>/dev/null || return 1
    [ -f "$shots/$2.png" ] && cp "$shots/$2.png" "$shots/${2}0.png"
    shot "$2"
    # A pause between shots leaves the processor to the engine (on two
    # cores the software renderer draws only a few frames a second).
    sleep 0.3
  done
  return 1
}
watch_events() {
  local i
  shots_until "level script: crate moved" premove || return
  sleep 0.5
  shot moved
  shots_until "level script: crate pushed" prepush || return
  for i in $(seq 10 29); do sleep 0.2; shot "jump$i"; done
  # The landed shots end at the level script's blast beside the crate
  # (900 turns after the jump: on a fast machine it can come this soon).
  for i in $(seq 10 25); do sleep 0.5; grep -q "$crate_blast_row" "$userdir/scripts.html" && break; shot "landed$i"; done
  touch "$work/events.done"
  watch_blasts
}
# The level script's blasts (boom and ragdoll checks): the last two shots
# before the blast beside the crate (the last two landed shots when it came
# during them), three shots after it, then the last two before the blasts
# beside the sentry.
crate_blast_row="level script: small blast beside the crate"
sentry_blast_row="level script: small blast beside the sentry"
watch_blasts() {
  local i last=()
  for i in $(seq 10 25); do [ -f "$shots/landed$i.png" ] && last+=("$shots/landed$i.png"); done
  if [ "${#last[@]}" -ge 2 ]; then cp "${last[-2]}" "$shots/preboom0.png"; cp "${last[-1]}" "$shots/preboom.png"; fi
  shots_until "$crate_blast_row" preboom || return
  sleep 0.3; shot boom1
  sleep 0.7; shot boom2
  sleep 1; shot boom3
  shots_until "$sentry_blast_row" presentry || return
  touch "$work/blasts.done"
}
watch_events &
events_pid=$!
blasts_pid=$events_pid

# path: shots every second until the view has moved away from the game
# camera's view and come back to it (the flight takes a few seconds at 30
# frames per second, longer where the software renderer draws fewer; at its
# end the game camera takes the view back: less than 0.12 of the pixels
# differ, what the walking persons, the swinging plank and the level
# script's crate leave). The view before the flight is shot after the camera
# check (its wheel moved the eye).
shot path-before
moved=no back=no most=0
for i in $(seq 1 90); do
  sleep 1
  shot path
  d=$(changed "$shots/path-before.png" "$shots/path.png")
  above "$d" "$most" && most=$d
  if [ "$moved" = no ]; then
    above "$d" 0.3 && { moved=yes; cp "$shots/path.png" "$shots/path-away.png"; }
  elif ! above "$d" 0.12; then
    back=yes
    break
  fi
done
if [ "$moved" = yes ] && [ "$back" = yes ]; then
  report path pass "the view moved (up to $most of the pixels changed) and came back to the game camera's view after ${i}s"
else
  report path fail "moved away: $moved (up to $most of the pixels changed), back at the game camera's view: $back"
fi
[ "$stop_after" = path ] && { skip_rest patrol; finish; }

# patrol: the game camera (moved back by the camera check's wheel) shows
# both rooms. The guard's olive cloth (green above red, red above blue; the
# wanderer's teal has blue above red, the floor's terracotta red above
# green, the hero's violet green below both) left of the interface panel,
# shot three times five seconds apart:
# what is olive in a later shot and not in an earlier one is where the
# guard went, what is olive only in the earlier one where it came from (the
# pistols, olive too, lie still). Its new place is lit floor around it.
# The masks are made at half size (the colour test is slow on a busy machine).
olive() {
  convert "$1" -crop "$((win_w * 76 / 100))x${win_h}+0+0" +repage -resize 50% \
    -fx '(g > r + 0.03) * (r > b + 0.08)' "$2" 2>/dev/null
}
largest() {
  convert "$1" -threshold 50% -define connected-components:verbose=true \
    -define connected-components:area-threshold=10 -connected-components 8 null: 2>/dev/null |
    awk 'NR > 1 && $NF ~ /(255|white)/ {split($3, c, ","); printf "%d,%d %d\n", 2 * c[1], 2 * c[2], 4 * $4}' |
    sort -k2 -n -r | head -1
}
shot patrol0
sleep 5
shot patrol5
sleep 5
shot patrol10
for t in 0 5 10; do olive "$shots/patrol$t.png" "$work/olive$t.png"; done
patrol_best="" patrol_most=0
for pair in "0 10" "0 5" "5 10"; do
  read -r t0 t1 <<< "$pair"
  convert "$work/olive$t1.png" "$work/olive$t0.png" -fx 'u * (1 - v)' "$work/went.png" 2>/dev/null
  convert "$work/olive$t0.png" "$work/olive$t1.png" -fx 'u * (1 - v)' "$work/came.png" 2>/dev/null
  read -r to to_area < <(largest "$work/went.png")
  read -r from from_area < <(largest "$work/came.png")
  [ -z "$to" ] || [ -z "$from" ] && continue
  tx=${to%%,*} ty=${to##*,} ox=${from%%,*} oy=${from##*,}
  dist=$(awk -v a="$tx" -v b="$ty" -v c="$ox" -v d="$oy" 'BEGIN{printf "%d", sqrt((a - c) ^ 2 + (b - d) ^ 2)}')
  # The floor around the new place: a box twice the patch's size.
  pr=$(awk -v a="$to_area" 'BEGIN{s = 2 * sqrt(a); if (s < 40) s = 40; printf "%d", s}')
  floor=$(convert "$shots/patrol$t1.png" -crop "$(box "${tx%.*}" "${ty%.*}" "$pr")" +repage -colorspace Gray \
    -threshold 10% -format '%[fx:mean]' info: 2>/dev/null)
  if [ "$dist" -gt "$patrol_most" ]; then
    patrol_most=$dist
    patrol_best="${t0}s to ${t1}s: from ($from) to ($to), $to_area pixels, lit floor around it $floor"
    patrol_floor=$floor
  fi
done
if [ "$patrol_most" -ge 25 ] && above "${patrol_floor:-0}" 0.8; then
  report patrol pass "the guard moved $patrol_most pixels, $patrol_best"
else
  report patrol fail "the guard moved ${patrol_most} pixels (at least 25) ${patrol_best:-(not seen)}; lit floor around it ${patrol_floor:-none} (at least 0.8)"
fi
[ "$stop_after" = patrol ] && { skip_rest scripts; finish; }

# scripts: rows of the start-up script, of the level script and of the
# broken helper's error in the engine log. The level script moves the second
# crate (in the first room, in the game camera's view of the hero) three
# metres 2400 game steps after its first turn: shots are taken while the
# log is watched, and the last shot before the move and one just after it
# differ where the crate arrives clearly more than two shots without the
# move. Its first turn tints the interface panel's logo orange.
log=$userdir/scripts.html
moved=no
still="" d=""
# The watcher's shots (started before the path check).
for _ in $(seq 1 2400); do [ -f "$work/events.done" ] && break; kill -0 "$events_pid" 2>/dev/null || break; sleep 0.5; done
[ -f "$work/events.done" ] || kill "$events_pid" 2>/dev/null
events_pid=""
grep -q "level script: crate moved" "$log" 2>/dev/null && [ -f "$shots/moved.png" ] && moved=yes
cp "$log" "$shots/scripts.html" 2>/dev/null
rows=0 missing=""
for row in "startup script: settings applied" "level script: game variable 5 is" "level script: crate moved (1)" \
           "level script: logo tinted (1)" \
           "LUA_ERRRUN in [scripts/demo/broken.script]" "scripts/demo/broken.script:3:"; do
  if grep -qF "$row" "$log" 2>/dev/null; then rows=$((rows + 1)); else missing="$missing [$row]"; fi
done
# The crate arrives at about 40-56 % across and 52-72 % down the window (the
# boom check's area); the walking persons and the fire stay out of it.
view="$(at 0.16 "$win_w")x$(at 0.20 "$win_h")+$(at 0.40 "$win_w")+$(at 0.52 "$win_h")"
if [ -f "$shots/premove0.png" ] && [ -f "$shots/premove.png" ]; then
  still=$(changed "$shots/premove0.png" "$shots/premove.png" "$view")
  d=$(changed "$shots/premove.png" "$shots/moved.png" "$view")
fi
# The middle of the panel's logo (880-912, 40-72 of 1024x768; the logo is
# 864-928, 24-88), tinted orange by the level script's first turn: its blue
# well under its red (untinted about 0.83; tinted 0.3 to 0.45, as the disc
# lets the view behind it through).
logo="$((win_w * 32 / 1024))x$((win_h * 32 / 768))+$((win_w * 880 / 1024))+$((win_h * 40 / 768))"
tint=$(convert "$shots/level.png" -crop "$logo" +repage -format '%[fx:mean.b / (mean.r + 0.001)]' info: 2>/dev/null)
if [ "$rows" -eq 6 ] && [ "$moved" = yes ] && [ "$crate_early" = no ] && [ -n "$d" ] &&
   above "$d" "$(awk -v s="$still" 'BEGIN{print 2 * s + 0.003}')" && above 0.64 "${tint:-1}"; then
  report scripts pass "6 script rows in the engine log; the crate's move changed $d of the view ($still without it); logo blue/red $tint"
else
  report scripts fail "$rows of 6 script rows in the engine log (missing:${missing:- none}), crate moved: $moved (before the level view: $crate_early), the move changed ${d:-none} of the view (more than twice ${still:-none} + 0.003), logo blue/red ${tint:-none} (under 0.64)"
fi
[ "$stop_after" = scripts ] && { skip_rest push; finish; }

# push: the level script's push of the moved crate (a jump of nearly two
# metres, about a second and a quarter of game time; seen from above, the
# crate grows towards the camera and shrinks back). The crate's part of the
# view (the scripts and boom checks' area, clear of the swinging plank and the
# walking persons) is shot while the
# log is watched, then every 0.2 s for 20 shots after the push row: the
# largest change against the last shot before the push must be clearly above
# the change between the last two shots before it. Then, within 15 s, the
# crate is down where it stood: the view there is closer to the one before
# the push than half the jump's change.
push_area="$(at 0.16 "$win_w")x$(at 0.20 "$win_h")+$(at 0.40 "$win_w")+$(at 0.52 "$win_h")"
pushed=no
grep -q "level script: crate pushed" "$log" 2>/dev/null && [ -f "$shots/jump10.png" ] && pushed=yes
jump=0 still="" back=""
if [ "$pushed" = yes ] && [ -f "$shots/prepush0.png" ]; then
  for f in "$shots"/jump[0-9]*.png; do
    d=$(changed "$shots/prepush.png" "$f" "$push_area")
    above "$d" "$jump" && { jump=$d; cp "$f" "$shots/jump-most.png"; }
  done
  for f in "$shots"/landed[0-9]*.png; do
    back=$(changed "$shots/prepush.png" "$f" "$push_area")
    above "$(awk -v j="$jump" 'BEGIN{print j / 2}')" "$back" && break
  done
  still=$(changed "$shots/prepush0.png" "$shots/prepush.png" "$push_area")
fi
if [ "$pushed" = yes ] && grep -qF "level script: crate pushed (1)" "$log" && [ -n "$still" ] &&
   above "$jump" "$(awk -v s="$still" 'BEGIN{print 2 * s + 0.005}')" &&
   above "$(awk -v j="$jump" 'BEGIN{print j / 2}')" "$back"; then
  report push pass "the jump changed $jump of the crate's area ($still without it); $back once it came down"
else
  report push fail "push row: $pushed, the jump changed ${jump:-none} of the crate's area (more than twice ${still:-none} + 0.005), ${back:-none} once it came down (less than half the jump)"
fi
[ "$stop_after" = push ] && { skip_rest entityapi; finish; }

# entityapi: the level script's entity functions. At the crate's turn it
# finds the sentry by its ID, puts it at (-250, 80), near the first room's
# lamp and away from its beat along the far wall, and asks it to stand
# there. The sentry's teal cloth (green and blue over red, see entities) is
# found in the watcher's shots (at half size): in the shot after the move its
# largest patch lies where the last shot before the move had (almost) no
# teal, and it stands there (the same place in the last shot before the
# push, five seconds of game later).
# sentry_at MASK: "x y" of the largest teal patch.
sentry_at() {
  convert "$1" -define connected-components:verbose=true -define connected-components:area-threshold=10 \
    -connected-components 8 null: 2>/dev/null |
    awk 'NR > 1 && $NF ~ /(255|white)/ {split($3, c, ","); if ($4 > best) {best = $4; x = c[1]; y = c[2]}}
         END {if (best) printf "%d %d", x, y}'
}
# teal_near MASK "X Y": teal pixels within 20 of the point.
teal_near() {
  local x=${2% *} y=${2#* }
  mask_px "$1" "41x41+$((x - 20))+$((y - 20))"
}
apart() { awk -v a="$1" -v b="$2" 'BEGIN{split(a, p, " "); split(b, q, " "); printf "%d", sqrt((p[1] - q[1]) ^ 2 + (p[2] - q[2]) ^ 2)}'; }
erow=no sent_moved="" sent_later="" before_px="" moved_px="" stayed=""
grep -qF "level script: sentry 1 moved from" "$log" 2>/dev/null && erow=yes
if [ -f "$shots/premove.png" ] && [ -f "$shots/moved.png" ] && [ -f "$shots/prepush.png" ]; then
  for k in premove moved prepush; do teal_mask "$shots/$k.png" "$work/teal-$k.png" 2>/dev/null; done
  sent_moved=$(sentry_at "$work/teal-moved.png")
  sent_later=$(sentry_at "$work/teal-prepush.png")
fi
if [ -n "$sent_moved" ] && [ -n "$sent_later" ]; then
  before_px=$(teal_near "$work/teal-premove.png" "$sent_moved")
  moved_px=$(teal_near "$work/teal-moved.png" "$sent_moved")
  stayed=$(apart "$sent_moved" "$sent_later")
fi
if [ "$erow" = yes ] && [ "${moved_px:-0}" -ge 30 ] && [ "$((5 * ${before_px:-0}))" -lt "${moved_px:-0}" ] &&
   [ -n "$stayed" ] && [ "$stayed" -le 4 ]; then
  report entityapi pass "the sentry's move is in the engine log; its cloth is seen at ($sent_moved) after the move ($moved_px teal pixels there, $before_px before it) and stands there ($sent_later five seconds later)"
else
  report entityapi fail "the sentry's move in the engine log: $erow; its cloth after the move at (${sent_moved:-not seen}): ${moved_px:-no} teal pixels there (at least 30), ${before_px:-?} before it (under a fifth of that); five seconds later at (${sent_later:-not seen}), ${stayed:-?} pixels away (at most 4)"
fi
[ "$stop_after" = entityapi ] && { skip_rest focus; finish; }

# focus: another window and the window manager's Alt+Tab to it.
xlogo -geometry 200x200+10+10 > /dev/null 2>&1 &
other_pid=$!
other=""
for _ in $(seq 1 50); do other=$(xdotool search --onlyvisible --class xlogo 2>/dev/null | head -1); [ -n "$other" ] && break; sleep 0.1; done
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
sleep 1
grabbed_in_game=$(pointer_grabbed)
xdotool keydown alt; xdotool key Tab; sleep 0.3; xdotool keyup alt
sleep 1
active_after=$(xdotool getactivewindow 2>/dev/null)
grabbed_away=$(pointer_grabbed)
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
sleep 1
grabbed_back=$(pointer_grabbed)
detail="pointer held in the game: $grabbed_in_game; after Alt+Tab the active window is ${active_after:-none} (the other: ${other:-none}), pointer held: $grabbed_away; back in the game, pointer held: $grabbed_back"
if [ -n "$other" ] && [ "$active_after" = "$other" ] && [ "$grabbed_in_game" = yes ] && [ "$grabbed_away" = no ] &&
   [ "$grabbed_back" = yes ]; then
  report focus pass "$detail"
else
  report focus fail "$detail"
fi
kill "$other_pid" 2>/dev/null; other_pid=""
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
sleep 1
[ "$stop_after" = focus ] && { skip_rest console; finish; }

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
[ "$stop_after" = movie ] && { skip_rest cube; finish; }

# cube: "movie 0" and "cube 1" typed into the console, one press closes it,
# the snapshot is written; its face below (-y) the camera shows the level,
# the other five do not. The console's closing is judged against the view
# just before it opened (the game camera has moved since the level shot).
shot cube_before
press grave
sleep 1
xdotool type --delay 80 "movie 0"
press Return
xdotool type --delay 80 "cube 1"
press Return
sleep 0.5
press grave
sleep 4
shot cube
closed_change=$(changed "$shots/cube_before.png" "$shots/cube.png" "$top")
ls demo/sshoots | sort > "$work/frames.after"
cube_file=""
while read -r f; do [[ "$f" == cube*.dds ]] && cube_file="demo/sshoots/$f"; done < <(comm -13 "$work/frames.before" "$work/frames.after")
faces=""
[ -n "$cube_file" ] && cp "$cube_file" "$shots/cube.dds"
[ -n "$cube_file" ] && faces=$(python3 - "$cube_file" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
size = 256 * 256 * 4
if len(data) < 128 + 6 * size:
    print("short"); sys.exit()
lit = []
for f in range(6):
    face = data[128 + f * size:128 + (f + 1) * size]
    lit.append(sum(1 for i in range(0, size, 4) if max(face[i], face[i + 1], face[i + 2]) > 25))
print("lit texels +x %d -x %d +y %d -y %d +z %d -z %d" % tuple(lit))
PY
)
# The camera of the level's start view looks down on both rooms from high
# above: the face below shows them; the face above and the four sideways
# faces (the level lies more than 45 degrees below them) show the clear colour.
down=$(echo "$faces" | sed -n 's/.* -y \([0-9]*\) .*/\1/p')
others=0
for axis in +x -x +y +z -z; do
  n=$(echo "$faces" | sed -n "s/.* $axis \([0-9]*\).*/\1/p")
  [ -n "$n" ] && [ "$n" -gt "$others" ] && others=$n
done
if [ -n "$cube_file" ] && [ -n "$down" ] && [ "$down" -ge 500 ] && [ "$((others * 10))" -lt "$down" ] &&
   ! above "$closed_change" 0.05; then
  report cube pass "$cube_file written, $faces; console closed at the first press ($closed_change of the top third changed)"
else
  report cube fail "snapshot: ${cube_file:-none} (faces: ${faces:-none}); top third changed by ${closed_change} after one press (at most 0.05: the console closed)"
fi
[ "$stop_after" = cube ] && { skip_rest boom; finish; }

# boom: 900 turns after the crate's jump the level script sets off a small
# blast (short of the wanderer and the patrol) beside the second crate, on
# the camera's side of it (the level script has put the crate at about 40-56 %
# across and 52-72 % down the window in the game camera's view of the hero;
# the blast goes off just below that on the screen). The watcher (started
# before the path check) shot that area until the blast's row came and three
# times after it: the blast (its fire, and the crate when it throws it)
# changes the area more than the time between the last two shots before it.
crate_area="$(at 0.16 "$win_w")x$(at 0.28 "$win_h")+$(at 0.40 "$win_w")+$(at 0.52 "$win_h")"
for _ in $(seq 1 2400); do [ -f "$work/blasts.done" ] && break; kill -0 "$blasts_pid" 2>/dev/null || break; sleep 0.5; done
[ -f "$work/blasts.done" ] || kill "$blasts_pid" 2>/dev/null
blasts_pid=""
log=$userdir/scripts.html
still="" d=0
if grep -q "$crate_blast_row" "$log" 2>/dev/null && [ -f "$shots/preboom0.png" ] && [ -f "$shots/boom1.png" ]; then
  still=$(changed "$shots/preboom0.png" "$shots/preboom.png" "$crate_area")
  for k in 1 2 3; do
    [ -f "$shots/boom$k.png" ] || continue
    c=$(changed "$shots/preboom.png" "$shots/boom$k.png" "$crate_area")
    above "$c" "$d" && d=$c
  done
fi
if [ -n "$still" ] && above "$d" "$(awk -v s="$still" 'BEGIN{print s + 0.02}')"; then
  report boom pass "the crate's part of the view changed by $d after the level script's blast ($still between the two shots before it)"
else
  report boom fail "the blast's row in the engine log: $(grep -q "$crate_blast_row" "$log" 2>/dev/null && echo yes || echo no); the crate's part of the view changed by $d after it (at least 0.02 more than ${still:-none} before it)"
fi
[ "$stop_after" = boom ] && { skip_rest ragdoll; finish; }

# ragdoll: since the level script's turn the sentry stands at (-250, 80);
# the script's three small blasts beside it (the "Small" type, whose reach
# stops short of the guard's patrol and the hero) kill it: its ragdoll takes
# over and the body falls and comes to rest. The sentry's teal cloth (bluer
# than red, where the patrolling guard's olive is redder than blue) is
# compared: the watcher's last two shots before the blasts (it stands), then
# two shots three seconds apart once the kill's row is in the log and the
# smoke has cleared (the console closed by then). The body lies in view (teal in
# the last shot); the fall itself is measured by the headless tests.
killed=no
for _ in $(seq 1 600); do
  grep -q "entity sentry (1) killed" "$log" 2>/dev/null && { killed=yes; break; }
  kill -0 "$engine_pid" 2>/dev/null || break
  sleep 0.5
done
blasts=$(grep -c "$sentry_blast_row" "$log" 2>/dev/null)
sleep 6
shot ragdoll2
sleep 3
shot ragdoll3
for k in presentry0 presentry ragdoll2 ragdoll3; do
  [ -f "$shots/$k.png" ] && teal_mask "$shots/$k.png" "$work/teal-$k.png" 2>/dev/null
done
walking="" d="" rest=""
[ -f "$work/teal-presentry0.png" ] && walking=$(changed "$work/teal-presentry0.png" "$work/teal-presentry.png")
[ -f "$work/teal-presentry.png" ] && d=$(changed "$work/teal-presentry.png" "$work/teal-ragdoll2.png")
rest=$(changed "$work/teal-ragdoll2.png" "$work/teal-ragdoll3.png")
# The body lies in view: the teal (its half-size mask) in a box
# from where the sentry stood down the view (it falls away from the
# blasts, towards the camera), against the same box before the script put
# it there. The crate the first blast threw may lie on part of the body (a
# body left undrawn shows none of it).
# Where it stood: the watcher's last shot before the jump (five seconds of
# game after the script put it there; the console, which the checks after
# that open over the top of the view, was closed).
lying=0 unlit=0 stood=""
[ -f "$work/teal-prepush.png" ] && stood=$(sentry_at "$work/teal-prepush.png")
# The wandering sentry can pass through that box before the script puts it
# there: the box's teal before is the least of the shots at the game
# camera's view before the move (the scenery's share, not the sentry's).
if [ -n "$stood" ] && [ -f "$work/teal-premove.png" ]; then
  body_box="200x260+$((${stood% *} - 100))+$((${stood#* } - 30))"
  lying=$(mask_px "$work/teal-ragdoll3.png" "$body_box")
  unlit=$(mask_px "$work/teal-premove.png" "$body_box")
  for k in premove0 patrol0 patrol5 patrol10; do
    [ -f "$shots/$k.png" ] || continue
    teal_mask "$shots/$k.png" "$work/teal-$k.png" 2>/dev/null || continue
    n=$(mask_px "$work/teal-$k.png" "$body_box")
    [ -n "$n" ] && [ "$n" -lt "$unlit" ] && unlit=$n
  done
fi
if [ "$killed" = yes ] && [ "${lying:-0}" -ge 100 ] && [ "${lying:-0}" -gt "$((3 * ${unlit:-0}))" ]; then
  report ragdoll pass "$blasts blast rows; the sentry was killed (its row in the engine log) and its body lies in view ($lying teal pixels where it fell, $unlit there before it came); its cloth changed by $d with the blasts (${walking:-?} between the two shots before, $rest in three seconds after)"
else
  report ragdoll fail "$blasts blast rows; sentry killed (its row in the engine log): $killed; its body in view: ${lying:-0} teal pixels where it fell (at least 100 and three times the ${unlit:-0} there before it came; stood at ${stood:-not seen}); its cloth changed by ${d:-?} with the blasts"
fi
[ "$stop_after" = ragdoll ] && { skip_rest web; finish; }


# web: "pdebug 1" typed into the console draws the waypoint web (green node
# spheres) over the level; "pdebug 0" takes it away again.
green() { convert "$1" -fx 'g>0.7&&r<0.35&&b<0.35' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0; }
press grave
sleep 1
xdotool type --delay 80 "pdebug 1"
press Return
press grave
sleep 3
shot web
web_green=$(green "$shots/web.png")
level_green=$(green "$shots/level.png")
press grave
sleep 1
xdotool type --delay 80 "pdebug 0"
press Return
press grave
sleep 2
if [ "$web_green" -ge $((level_green + 20)) ]; then
  report web pass "pdebug 1: $web_green green pixels (the level without it: $level_green)"
else
  report web fail "pdebug 1: $web_green green pixels (the level without it: $level_green; at least 20 more)"
fi
[ "$stop_after" = web ] && { skip_rest widgets; finish; }

# widgets: the game's cursor follows relative mouse motion; it is pushed
# into the top-left corner, then onto the panel's button (at 87.5%, 16.7% of
# the window) and clicked: the bar below it (78-97%, 28-33%) moves. Then a
# click on the text edit (50%, 88%) and typed letters change the middle of
# its line, where the text is centred.
cursor_to() { # X-SHARE Y-SHARE
  xdotool mousemove_relative -- -4000 -4000; sleep 0.3
  xdotool mousemove_relative -- "$(at "$1" "$win_w")" "$(at "$2" "$win_h")"; sleep 0.5
}
# Slow software frames advance the game by at most 1/60 s each: the
# button's click animation and input delay take a few seconds of real time.
click() { xdotool mousedown 1; sleep "$hold"; xdotool mouseup 1; sleep 4; }
bar_area="$(at 0.19 "$win_w")x$(at 0.05 "$win_h")+$(at 0.78 "$win_w")+$(at 0.28 "$win_h")"
edit_area="$(at 0.12 "$win_w")x$(at 0.05 "$win_h")+$(at 0.44 "$win_w")+$(at 0.86 "$win_h")"
cursor_to 0.875 0.167
shot widgets_before
click
shot widgets_click
bar_moved=$(changed "$shots/widgets_before.png" "$shots/widgets_click.png" "$bar_area")
cursor_to 0.5 0.885
click
xdotool type --delay 200 "abc"
sleep 4
shot widgets_typed
typed=$(changed "$shots/widgets_click.png" "$shots/widgets_typed.png" "$edit_area")
if above "$bar_moved" 0.02 && above "$typed" 0.004; then
  report widgets pass "button click: $bar_moved of the bar changed; typing: $typed of the text edit changed"
else
  report widgets fail "button click: $bar_moved of the bar changed (at least 0.02); typing: $typed of the text edit changed (at least 0.004)"
fi
[ "$stop_after" = widgets ] && { skip_rest consoletext; finish; }

# consoletext: the text edit still takes the keyboard (clicked and typed
# into above). A line typed into the console, with its Enter, then the
# console closed: the edit's line is as before. Then letters typed with the
# console closed reach the edit (its input did not end with the console's
# Enter) and change the middle of its line.
shot consoletext0
press grave
sleep 1
xdotool type --delay 80 "pdebug 0"
press Return
press grave
sleep 4
shot consoletext1
xdotool type --delay 200 "xyz"
sleep 4
shot consoletext2
leaked=$(changed "$shots/consoletext0.png" "$shots/consoletext1.png" "$edit_area")
after=$(changed "$shots/consoletext1.png" "$shots/consoletext2.png" "$edit_area")
if above "$after" 0.004 && ! above "$leaked" "$(awk -v a="$after" 'BEGIN{print a / 2}')"; then
  report consoletext pass "the console's line changed $leaked of the text edit; typing after it closed changed $after"
else
  report consoletext fail "the console's line changed $leaked of the text edit (at most half of $after, what typing after it closed changed; that at least 0.004)"
fi
[ "$stop_after" = consoletext ] && { skip_rest sound; finish; }

# sound: the recording of the whole run, read as 16-bit stereo after its
# 44-byte header (the driver writes the sizes only when it closes).
verdict=$(python3 - "$recording" <<'PY'
import struct, sys, math
try:
    data = open(sys.argv[1], 'rb').read()[44:]
except OSError:
    print("fail no recording"); sys.exit()
n = len(data) // 4
if n < 44100:
    print("fail recording of %d frames" % n); sys.exit()
s = struct.unpack('<%dh' % (2 * n), data[:4 * n])
win = 2205  # 50 ms
loud = crack = run = 0
windows = n // win
for w in range(windows):
    seg = s[2 * w * win:2 * (w + 1) * win:2]
    rms = math.sqrt(sum(v * v for v in seg) / len(seg)) / 32768
    zc = sum(1 for a, b in zip(seg, seg[1:]) if (a < 0) != (b < 0)) / (win / 44100)
    if rms > 0.005: loud += 1
    # The crack: noise of a quarter second, so two windows in a row at least
    # (the music and the ambience stay well below this crossing rate).
    run = run + 1 if rms > 0.01 and zc > 6000 else 0
    if run == 2: crack += 1
state = "pass" if loud >= windows * 0.3 and crack >= 1 else "fail"
print("%s %.1f s recorded, %.0f%% of it sounding, %d broadband bursts" % (state, n / 44100, 100.0 * loud / windows, crack))
PY
)
cp "$recording" "$shots/sound.wav" 2>/dev/null
state=${verdict%% *}
[ "${logo_verdict%% *}" = pass ] || state=fail
report sound "$state" "${verdict#* }; ${logo_verdict#* }"
[ "$stop_after" = sound ] && { skip_rest saves; finish; }

# saves: slot 13 from the autosave, copied to slot 14 by hand, loaded by F9.
profile=$userdir/Profile/player
log=$userdir/startup_log.txt
if [ -f "$profile/save013/last.sav" ] && [ -f "$profile/save013/demo.sav" ]; then
  rm -rf "$profile/save014" && cp -r "$profile/save013" "$profile/save014"
  loads_before=$(grep -c "LoadSerializedEntities OK" "$log" 2>/dev/null)
  # What the autosave wrote (its last rows) and how far the level script
  # has counted since.
  html=$userdir/scripts.html
  saved_entities=$(grep -o "saved entities: [^<]*" "$html" 2>/dev/null | tail -1)
  saved_vars=$(grep -o "saved script variables: [^<]*" "$html" 2>/dev/null | tail -1)
  entity_loads=$(grep -c "loaded entities: " "$html" 2>/dev/null)
  var_loads=$(grep -c "loaded script variables: " "$html" 2>/dev/null)
  press F9
  sleep 8
  shot saves_loaded
  # The loaded panel's button moves its bar as a fresh one does. The panel
  # is drawn again a while after the load: the inside of its bar (at the
  # saved value 0) then looks as before the widgets check's click.
  bar_inside="$(at 0.15 "$win_w")x$(at 0.03 "$win_h")+$(at 0.80 "$win_w")+$(at 0.265 "$win_h")"
  cursor_to 0.875 0.167
  for _ in $(seq 1 120); do
    shot saves_button0
    above "$(changed "$shots/widgets_before.png" "$shots/saves_button0.png" "$bar_inside")" 0.1 || break
    sleep 1
  done
  click
  shot saves_button1
  loaded_bar=$(changed "$shots/saves_button0.png" "$shots/saves_button1.png" "$bar_inside")
  loads_after=$(grep -c "LoadSerializedEntities OK" "$log" 2>/dev/null)
  failures=$(grep -c "LoadSavedGame failed\|LoadGameHeaderRest: the header was short" "$log" 2>/dev/null)
  view=$(lit "$shots/saves_loaded.png")
  loaded_entities=$(grep -o "loaded entities: [^<]*" "$html" 2>/dev/null | sed -n "$((entity_loads + 1))p")
  loaded_vars=$(grep -o "loaded script variables: [^<]*" "$html" 2>/dev/null | sed -n "$((var_loads + 1))p")
  turns=$(echo "$loaded_vars" | grep -o "turns=[0-9]*" | head -1 | cut -d= -f2)
  values_back=no
  if [ -n "$saved_entities" ] && [ "${saved_entities#saved }" = "${loaded_entities#loaded }" ] &&
     [ -n "$saved_vars" ] && [ "${saved_vars#saved }" = "${loaded_vars#loaded }" ] &&
     [ -n "$turns" ] && [ "$turns" -lt 2400 ]; then
    values_back=yes
  fi
  if [ "$loads_after" -gt "$loads_before" ] && [ "$failures" -eq 0 ] && [ "$values_back" = yes ] &&
     cmp -s "$profile/save014/demo.sav" "$profile/save999/demo.sav" && above "$view" 0.05 && above "$loaded_bar" 0.02; then
    report saves pass "autosave in slot 13 ($(stat -c %s "$profile/save013/demo.sav") bytes of dump); F9 loaded slot 14 (loads $loads_before -> $loads_after), ${loaded_entities}; ${loaded_vars}; view lit $view; the loaded panel's button changed $loaded_bar of its bar"
  else
    report saves fail "F9 load: loads $loads_before -> $loads_after, failure lines $failures, working slot dump $(cmp -s "$profile/save014/demo.sav" "$profile/save999/demo.sav" && echo same || echo different), values back $values_back ([$saved_entities] [$loaded_entities] [$saved_vars] [$loaded_vars]), view lit $view, the loaded panel's button changed $loaded_bar of its bar (at least 0.02)"
  fi
else
  report saves fail "no autosave in $profile/save013 ($(ls "$profile/save013" 2>/dev/null | tr '\n' ' '))"
fi
finish
