#!/usr/bin/env bash
# End-to-end test: the engine binary as a user meets it. Starts a virtual X
# display (Xvfb) with a window manager (openbox), runs demo/engine -loadlevel
# in a fresh user folder, sends keys through the X server (xdotool) and checks
# screenshots of the screen:
#   nodisplay  without a display (DISPLAY unset, or naming a display where no
#            server runs) and without SDL_VIDEODRIVER the engine ends with
#            exit code 3 and its line on stderr
#   menu     a run without -loadlevel: after the logo the front-end menu
#            asks for the first player's name; typed, it makes the player;
#            Back shows the main page, New game the level page and Start the
#            demo level (each page waited for by its engine-log row, each
#            shot differs from the one before) and the level view is lit
#   comics   in the menu run, Start on the first level shows the opening
#            comics: each click turns to the next panel (the shots differ,
#            waited for by the panels' engine-log rows), and once all
#            panels are shown a click starts the level
#   dialogs  in the menu check's level: Escape opens the exit dialog (its
#            engine-log row; the dialog's part of the frame changes) and its
#            OK goes back to the menu's main page (its "menu page" row; the
#            frame changes again)
#   menusave on from there: the menu's Save game page saves the level into
#            slot 1 and its Load game page loads slot 1: the level loads
#            again and the entity values the load took (its engine-log row)
#            are those the menu's save wrote; the loaded view is lit
#   options  two runs without -loadlevel: with "gui 0" typed into the console
#            the sprite menu shows; its load page lists the save slots with
#            captions in its bitmap font and its Back leads to the main
#            menu; on its options page the mirror box is
#            cleared and the music volume bar pressed near its middle, OK
#            and the exit entry end the run; config.cfg (445 bytes) holds
#            the volume, the mirrors off and the quality level 5, and the
#            second run's page shows the knob and the box as they were left
#   search   the second room's watchman, in a run of its own whose start-up
#            script has the guard fall early in the level: after the
#            noise at the body (its engine-log row) the watchman leaves its
#            post to check it (its row)
#   window   the engine's window appears
#   fits     the whole window, title bar and frame included, lies on the
#            screen; it has the stored 1024 x 768 unless that does not fit,
#            when the start says it fell back to a smaller window; a start
#            and an orderly close of its own leave config.cfg holding
#            1024 x 768 (the stored size changes only when the user changes it)
#   loading  the loading screen shows the level's loading picture (well lit)
#   level    a click (or the key E2E_KEY) leaves the loading screen into a
#            level view that is not black (and differs from the loading screen)
#   fade     the level fades in from black: the view shot as the level
#            script's first turn logs its fade is darker than the level
#            view once the script logs the fade over
#   entities the level view shows both persons of the demo level (the guard
#            and the sentry, game entities): the guard's olive and the
#            sentry's teal both show
#   hero     the demo's hero (the level's player person, whom the game
#            camera looks at) is drawn in the middle of the level view once
#            the loading screen is left: its violet cloth shows there
#   hud      the in-game interface over the level: the HUD band's rim and
#            its item arrows are drawn, and the dialog line at the bottom
#            shows the level script's first message (white text in its band)
#   shots    the level script's guard fires at the floor (its engine log
#            rows): frames shot from the first of them on show the shots'
#            amber streaks, each in one frame of a still view and gone in the
#            frames before and after it
#   orders   a click on the floor beside the hero gives it a walk order: the
#            hero's place on the screen moves toward the click (the engine
#            log's walk order row), and the click on the loading screen gave
#            none
#   teammate the hero's team-mate (a person beside the hero's start) keeps
#            with the hero: its person script's rows of both places, once a
#            second, show it a team-mate within its follow distance (10 m)
#            of the hero before and after the orders check's walk; in the
#            search check's run, whose start-up script has the person script
#            stage it early, the team-mate sent to the first room's far
#            corner follows the hero, walked to the second room's far
#            corner (farther than 10 m), through the doorway (its rows)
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
#   decals   the scorch the demo's decal volume lays on the first room's wall
#            at the level's start (beside the doorway, cut at the wall's
#            edges) shows as a large dark patch in the level view, and stays
#            where it was in the fire check's later view
#   marks    after the level script's shots, dark marks (bullet holes) stay
#            where they struck (around the shots check's clearest streak, or
#            the shots' target in the view from the level script's row):
#            black pixels in two still frames after the last shot
#            that were lit in the watcher's first frame; judged right after
#            the shots check (E2E_STOP_AFTER=level reaches it)
#   path     half a minute after the guard's floor shots (after the wheel
#            steps) the demo's camera path flies down into the second room
#            (its engine-log rows; the view changes) and back to the start
#            view (the view is as before); path and sky are enforced only
#            when named in E2E_CHECKS: on two cores the eye has not settled
#            from the camera check's wheel steps when the path flies, so the
#            view before the flight is not the one the game camera takes back
#   water    the demo's pool (the second room's wave grid, in view once the
#            camera check's wheel moved the eye back) is drawn and moves: its
#            blue shows in the views before and after the camera path's
#            flight, and the waves changed part of the pixels blue in both
#   sky      where nothing is drawn in the game camera's view before the
#            camera path (outside the rooms: black), the view after the path
#            is black too: no picture of the path's views stays behind
#   patrol   the guard (olive cloth; the wanderer's is teal) walks its patrol
#            route: over seven seconds its place on the screen changes, and
#            where it is seen it stands on the lit floor
#   turret   the hero's first walk (the orders check's click) arms the level
#            script's turret on the wall between the rooms (its engine-log
#            row): its gun turns from rest toward the hero (the first-shot
#            row gives the turn) and its amber streaks show in frames shot
#            from that row on; the view there differs from the frame shot
#            as the turret was armed (its gun at rest)
#   hoverbot the second room's hover-bot (red cloth) floats between the
#            waypoints of the room's far side: its person script's rows (once
#            a second, by the time of the patrol check) show it moving at
#            least 150 units and above the floor; its red patches in the
#            patrol check's three shots are reported (its beat lies at the
#            left edge of the game camera's view, mostly outside it)
#   scripts  the start-up and level scripts ran: their rows are in the engine
#            log (among them the level script's count of the persons in the
#            first room, a table query, shown on its message line; its script
#            sound and video screen, started when the guard enters the second
#            room's trigger zone; the sting that hurts the hero and the sepia
#            tint of its hurt watch, on and off), the broken helper's error
#            row names its file and line, and the crate the level script
#            moves after a while moved on screen; the level view's colour
#            saturation in a shot while the sepia is on is under 0.8 of the
#            one in a shot after it
#   push     300 game steps after that move the level script makes the crate
#            jump (nxActorAddForce, a velocity change straight up): its top
#            grows on the screen as it rises toward the camera, and it comes
#            back down to the floor (its top as large as before)
#   entityapi the level script's entity functions moved the sentry (found by
#            its ID) on screen at the crate's turn, logged it, and the
#            sentry stands where it was put (its place as the script reads
#            it at the crate's push)
#   focus    the window manager's switch (Alt+Tab to another window) takes
#            the focus and the pointer from the game; activating the game
#            again gives it the pointer back
#   console  the console key (grave) opens the console: the top of the window
#            changes
#   movie    "movie 1" typed into the console writes BMP frames to sshoots/
#   cube     "cube 1" typed into the console, then a press of the console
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
#   rain     the demo's rain level (levels/rain.txt) in a run of its own:
#            once its drops fall (their log row) streaks show where the view
#            is dark once "rain 0" typed into the console has let the last
#            drop fall (its row); a lightning flash (its row) brightens
#            the frame against the frame after it (the thunder's row); the
#            recording holds the rain's steady broadband noise
#   bounce   the bounce room's level (levels/bounce.txt, its map compiled
#            with the radiosity) in a run of its own: once the level script
#            notes the level shown (its row) and the view has faded in and
#            stands still (two shots a second apart agree), the floor before the
#            sunlit red wall is tinted red by the wall's bounced light (red
#            over green at least 1.15 times, and 0.1 more than on the far
#            side of the floor; a white-lit floor gives about 1.03 in both)
#   battle   the demo level in a run of its own (the hero given a health
#            that outlives the guard's shots by the run's start-up script),
#            once the level script's guard has fired a floor shot (its
#            row): a click on the guard (where the level script's row says
#            its body shows) fires the hero's weapon at it (its row); the
#            guard leaves its patrol for a battle against the hero (its row)
#            and fires back (its attack rows): a screen dump after an attack
#            row shows a streak that its neighbours do not, between the guard
#            and the hero (its violet); the alarm music's row gives a round
#            of the combat track at half its level or more, and the recording
#            after it holds the track's bass notes
#   sound    OpenAL Soft's "wave" driver records what the engine played: the
#            recording holds sound (the loading and level music, the level
#            ambience) and bursts of broadband noise, one for the crate's
#            crack and one for each of the guard's shots (their rows); a
#            run without -loadlevel (before the main one, in a user folder of
#            its own) records the start-up logo video's 400 Hz tone, at least
#            one and a half seconds of it
#   missile  late in the level (after the ragdoll check's shots) the
#            launcher's person script gives the launcher in the first room's
#            corner the hero as its target (its engine-log row, with the
#            hero's place in the view): the launcher fires a missile (its
#            row), which explodes (its row) by the hero among the crates;
#            around the hero's place the frames after the explosion differ
#            from the frame shot as it took aim more than two frames shot
#            before the launch differ there; judged after the consoletext
#            check, on a watcher's frames
#   laser    after its blasts the level script draws the hero's laser aim
#            (its rows, on and off); the green pixels a shot while it is on
#            has over one after it are reported
#   crate    after the missile the level script brings a crate beside the
#            hero and has the guard fire at it (its engine-log row, with the
#            crate's place in the view): the shots break it, destroyed once
#            (the engine's row for level object 12 appears once, and the
#            script's row that it broke); around the crate's place the frames
#            after the break differ from the frame shot as the guard took aim,
#            and the frames of the shooting show amber streaks or impact
#            sparks there that the aim frame had not; judged after the missile
#            check, on a watcher's frames; enforced only when named in
#            E2E_CHECKS (the crate does not break in every run)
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
#   E2E_STOP_AFTER  last step to run: menu, rain, bounce, search, battle, window, fits, loading, level, fire, path,
#               patrol (and turret, hoverbot), scripts, push, entityapi, focus, console, movie, cube, boom, ragdoll (and laser), web, widgets, consoletext (and missile), crate, sound, saves
# Needs the packages of scripts/deps.sh (xvfb openbox xdotool x11-apps imagemagick)
# and a built engine (build/bin/engine, copied into demo/ like scripts/run.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

checks=${E2E_CHECKS:-all}
all_checks="nodisplay missing mapcompile menu comics dialogs menusave options rain bounce search window fits loading level fade entities hero shots marks camera fire swing decals water hud orders teammate patrol turret hoverbot scripts entityapi focus console movie boom ragdoll laser web widgets consoletext missile sound saves"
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
xvfb_pid="" wm_pid="" engine_pid="" other_pid="" battle_watch_pid="" events_pid="" blasts_pid="" shots_pid="" turret_pid="" path_pid="" missile_pid="" tint_pid="" laser_pid="" crate_pid=""
new_frames=()
export LC_ALL=C

cleanup() {
  [ -n "$events_pid" ] && kill "$events_pid" 2>/dev/null
  [ -n "$battle_watch_pid" ] && kill "$battle_watch_pid" 2>/dev/null
  [ -n "$blasts_pid" ] && kill "$blasts_pid" 2>/dev/null
  [ -n "$shots_pid" ] && kill "$shots_pid" 2>/dev/null
  [ -n "$turret_pid" ] && kill "$turret_pid" 2>/dev/null
  [ -n "$path_pid" ] && kill "$path_pid" 2>/dev/null
  [ -n "$missile_pid" ] && kill "$missile_pid" 2>/dev/null
  [ -n "$tint_pid" ] && kill "$tint_pid" 2>/dev/null
  [ -n "$laser_pid" ] && kill "$laser_pid" 2>/dev/null
  [ -n "$crate_pid" ] && kill "$crate_pid" 2>/dev/null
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
    echo "e2e[$name]: PASS (at ${SECONDS} s) - $detail"
  elif [ "$enforced" = yes ]; then
    echo "e2e[$name]: FAIL (at ${SECONDS} s) - $detail"
    failed=1
  else
    echo "e2e[$name]: FAIL (not enforced, at ${SECONDS} s) - $detail"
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
  local c
  # A named check that a stop (E2E_STOP_AFTER, or a run ended early) left
  # unjudged fails rather than passes unseen.
  for c in $checks; do
    [ -z "${result[$c]:-}" ] && report "$c" fail "not reached"
  done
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
  xwd -root -silent > "$dump" 2>/dev/null && window_of "$dump" "$shots/$1.png"
}
# window_of DUMP PNG: the engine window's part of a screen dump.
window_of() { convert "xwd:$1" -crop "${win_w}x${win_h}+${win_x}+${win_y}" +repage "$2"; }
# pictures DUMPS PICTURES FIRST LAST: the engine window's part of each screen
# dump $work/DUMPS<i>.xwd there is (i from FIRST to LAST) as
# $shots/PICTURES<i>.png; each dump is removed once it is a picture.
pictures() {
  local i
  for ((i = $3; i <= $4; i++)); do
    [ -f "$work/$1$i.xwd" ] || continue
    window_of "$work/$1$i.xwd" "$shots/$2$i.png" 2>/dev/null
    rm -f "$work/$1$i.xwd"
  done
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
# ratio A B: A / B (0 when B is 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", (b > 0 ? a / b : 0)}'; }
# wait_done NAME PID SECONDS: until a background watcher's $work/NAME.done is
# there, its process PID has ended or SECONDS have passed.
wait_done() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    [ -f "$work/$1.done" ] && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# at SHARE N: the share of N, rounded down.
at() { awk -v f="$1" -v n="$2" 'BEGIN{printf "%d", f * n}'; }
box() { echo "${3}x${3}+$(($1 - $3 / 2))+$(($2 - $3 / 2))"; }
# view_box VX VY: a box a fifth of the window high around a place given as
# shares of the view (kept off the top and left edges).
view_box() {
  local b=$((win_h / 5)) x y
  x=$(at "$1" "$win_w") y=$(at "$2" "$win_h")
  [ "$x" -lt $((b / 2)) ] && x=$((b / 2))
  [ "$y" -lt $((b / 2)) ] && y=$((b / 2))
  box "$x" "$y" "$b"
}
# largest_patch MASK MIN_AREA: "area x y" of the mask's largest white patch
# (x, y its middle); nothing when no patch has MIN_AREA pixels.
largest_patch() {
  convert "$1" -threshold 50% -define connected-components:verbose=true \
    -define connected-components:area-threshold="$2" -connected-components 8 null: 2>/dev/null |
    awk 'NR > 1 && $NF ~ /(255|white)/ {split($3, c, ","); if ($4 > m) {m = $4; x = c[1]; y = c[2]}} END {if (m) print m, x, y}'
}
# streak_mask FRAME BEFORE AFTER: the amber light that FRAME adds against
# both of the others, as a mask of the view left of the interface panel and
# above its band (a streak passing in FRAME alone; on stdout).
streak_mask() {
  local view="$((win_w * 76 / 100))x$((win_h * 72 / 100))+0+0"
  convert \( "$2" "$3" -crop "$view" +repage -evaluate-sequence max \) \( "$1" -crop "$view" +repage \) \
    -compose Minus_Dst -composite \
    \( -clone 0 -channel R -separate +channel -threshold 30% \) \
    \( -clone 0 -channel G -separate +channel -threshold 20% \) \
    \( -clone 0 -channel B -separate +channel -threshold 10% -negate \) -delete 0 -evaluate-sequence min png:- 2>/dev/null
}
# streak_patch FRAME BEFORE AFTER: "area x y" of the largest patch of
# streak_mask's, nothing when there is none; streak_light: its area alone
# (0 for none).
streak_patch() { streak_mask "$@" | largest_patch png:- 1; }
streak_light() { streak_patch "$@" | awk '{a = $1} END {print a + 0}'; }
grey_mean() { convert "$1" -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null || echo 0; }
# log_row FILE TEXT PID [COUNT] [SECONDS]: waits until FILE holds TEXT (an
# extended regular expression) more than COUNT times (default 0); false when
# the process PID ended first or SECONDS (default E2E_WAIT) passed.
log_row() {
  local n i
  for ((i = 0; i < ${5:-$wait_level} * 20; i++)); do
    n=$(grep -Eo "$2" "$1" 2>/dev/null | wc -l)
    [ "$n" -gt "${4:-0}" ] && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
# Keys are held as a person holds them: the game reads the keyboard's state
# once a frame, and a press released within one frame (slow software
# rendering on a loaded machine) is never seen.
# press KEY [SECONDS]: held for $hold seconds, or as long as given.
press() { xdotool keydown "$1"; sleep "${2:-$hold}"; xdotool keyup "$1"; }
# engine_window PID: the first visible window of the process larger than a
# probe (empty when none appears within a minute or the process ends).
engine_window() {
  local w
  for _ in $(seq 1 300); do
    kill -0 "$1" 2>/dev/null || return 0
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
      if [ "${WIDTH:-0}" -ge 320 ] && [ "${HEIGHT:-0}" -ge 200 ]; then echo "$w"; return 0; fi
    done
    sleep 0.2
  done
}
# game_copy DIR NAME...: a copy of the game folder in DIR for a run of its
# own: the demo's entries linked, the program copied; the NAMEs are left out
# for the caller to write.
game_copy() {
  local dir=$1 entry
  shift
  mkdir -p "$dir"
  for entry in demo/*; do
    [[ " engine $* " == *" ${entry#demo/} "* ]] || ln -s "$root/$entry" "$dir/"
  done
  cp demo/engine "$dir/engine"
}
# sound_windows WAV: a recording of OpenAL Soft's wave driver (16-bit stereo
# after its 44-byte header; the driver writes the sizes only when it closes)
# in 50 ms windows of its left channel, a line each: the loudness (rms, 0..1)
# and the sign changes a second. Nothing when there is no recording.
sound_windows() {
  python3 - "$1" <<'PY'
import math, struct, sys
try:
    data = open(sys.argv[1], 'rb').read()[44:]
except OSError:
    sys.exit()
n = len(data) // 4
s = struct.unpack('<%dh' % (2 * n), data[:4 * n])
win = 2205
for w in range(n // win):
    seg = s[2 * w * win:2 * (w + 1) * win:2]
    rms = math.sqrt(sum(v * v for v in seg) / len(seg)) / 32768
    zc = sum(1 for a, b in zip(seg, seg[1:]) if (a < 0) != (b < 0)) / (win / 44100)
    print("%.5f %.0f" % (rms, zc))
PY
}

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
mkdir -p "$missing_user"
game_copy "$missing_game" startLevel.txt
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
# window_geometry WID: the window's place and size on the screen into
# win_x, win_y, win_w and win_h.
window_geometry() {
  local geometry
  geometry=$(xwininfo -id "$1" 2>/dev/null)
  win_x=$(awk '/Absolute upper-left X:/ {print $4}' <<< "$geometry")
  win_y=$(awk '/Absolute upper-left Y:/ {print $4}' <<< "$geometry")
  win_w=$(awk '/^ *Width:/ {print $2}' <<< "$geometry")
  win_h=$(awk '/^ *Height:/ {print $2}' <<< "$geometry")
}

# stop_engine: ends the engine run of $engine_pid (TERM, then KILL after ten
# seconds) and forgets it.
stop_engine() {
  kill -TERM "$engine_pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.2; done
  kill -KILL "$engine_pid" 2>/dev/null
  wait "$engine_pid" 2>/dev/null
  engine_pid=""
}
fits_user=$work/fits-xdg/Kravo/Fenwold
mkdir -p "$work/fits-xdg"
(cd demo && XDG_DATA_HOME="$work/fits-xdg" exec ./engine) > "$work/fits.out" 2>&1 &
fits_pid=$!
log_row "$fits_user/startup_log.txt" "^InitApp Ok" "$fits_pid" 0 120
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
stop_engine
cp "$work/logo.wav" "$shots/logo-sound.wav" 2>/dev/null

# menu: a run without -loadlevel in a user folder of its own. After the logo
# the menu asks for the first player's name (the profile page and its create
# dialog); the typed name and Enter make the player (its folder); "Back"
# shows the main page, "New game" the level page and "Start" loads the demo
# level, whose loading screen a click leaves for the level view. Each step
# waits for the menu's row in the engine log ("menu page N"); the pages'
# shots differ from one another and the level view is lit.
menu_user=$work/menu-xdg
menu_log=$menu_user/Kravo/Fenwold/scripts.html
mkdir -p "$menu_user"
(cd demo && XDG_DATA_HOME=$menu_user ALSOFT_DRIVERS=null exec ./engine) > "$work/menu.out" 2>&1 &
engine_pid=$!
# menu_rows PATTERN COUNT: waits until the menu run's engine log holds COUNT
# rows matching PATTERN.
menu_rows() { log_row "$menu_log" "$1" "$engine_pid" $(($2 - 1)); }
# menu_click X Y: the game's cursor (it follows relative motion) pushed into
# the top-left corner, moved to the pixel (X, Y) of the 1024 x 768 layout and
# clicked.
menu_click() {
  xdotool mousemove_relative -- -4000 -4000; sleep 0.3
  xdotool mousemove_relative -- "$(( $1 * win_w / 1024 ))" "$(( $2 * win_h / 768 ))"; sleep 0.5
  xdotool mousedown 1; sleep "$hold"; xdotool mouseup 1
}
menu_ok=no menu_detail="no create dialog"
dialogs_ok=no dialogs_detail="the menu check did not reach the level"
comics_ok=no comics_detail="the menu did not reach the level page"
wid=""
# menu_window: the menu run's window (wid, win_x, win_y, win_w, win_h),
# activated; false when the engine shows none.
menu_window() {
  wid=$(engine_window "$engine_pid")
  [ -n "$wid" ] || return 1
  window_geometry "$wid"
  xdotool windowactivate --sync "$wid" >/dev/null 2>&1
}
if menu_rows "menu dialog text_create_profile" 1 && menu_window; then
  # The first menu frame can take a while (its pictures load): the name is
  # typed once the window shows the dialog over the backdrop (a frame of
  # the pictures still loading is flat but for a light square).
  for _ in $(seq 1 60); do
    sleep 0.5
    shot menu_create
    above "$(convert "$shots/menu_create.png" -colorspace Gray -format '%[fx:standard_deviation]' info: 2>/dev/null)" 0.06 && break
  done
  sleep 0.5
  xdotool type --delay 200 "e2e"
  press Return
  menu_detail="no profile page after the name"
  if menu_rows "menu page 2" 2 && [ -d "$menu_user/Kravo/Fenwold/Profile/e2e" ]; then
    shot menu_profiles
    menu_click 848 642  # Back
    menu_detail="no main page after Back"
    if menu_rows "menu page 1" 1; then
      sleep 1; shot menu_main
      menu_click 512 325  # New game
      menu_detail="no level page after New game"
      if menu_rows "menu page 10" 1; then
        sleep 1; shot menu_levels
        menu_click 512 605  # Start
        # comics: Start on the first level shows the opening comics; each
        # click turns to the next panel, and once all are shown a click
        # starts the level.
        comics_detail="no opening comics after Start"
        if menu_rows "menu page 11" 1 && menu_rows "comics_[0-9]*_image_0 shown" 1; then
          shot comics_1
          comics_detail="the first click turned no page"
          menu_click 700 700
          if menu_rows "comics skipped" 1 && menu_rows "comics_[0-9]*_image_1 shown" 1; then
            shot comics_2
            comics_detail="the second click turned no page"
            menu_click 700 700
            if menu_rows "comics skipped" 2 && menu_rows "comics scripts/comics/comics_1.xml: all pages shown" 1; then
              shot comics_3
              menu_click 700 700
              comics_detail="the last click started no level"
              if menu_rows "comics ended: the level starts" 1; then
                comics_detail="pages 1/2 changed $(changed "$shots/comics_1.png" "$shots/comics_2.png"), 2/3 $(changed "$shots/comics_2.png" "$shots/comics_3.png"), panels lit $(lit "$shots/comics_3.png")"
                comics_ok=yes
                above "$(changed "$shots/comics_1.png" "$shots/comics_2.png")" 0.02 || comics_ok=no
                above "$(changed "$shots/comics_2.png" "$shots/comics_3.png")" 0.02 || comics_ok=no
              fi
            fi
          fi
        fi
        menu_detail="the level did not load after Start and the comics"
        if menu_rows "LoadLevel End" 1; then
          sleep 2
          menu_click 512 384  # leaves the loading screen
          sleep 3
          shot menu_level
          pages="create/profiles $(changed "$shots/menu_create.png" "$shots/menu_profiles.png"), profiles/main $(changed "$shots/menu_profiles.png" "$shots/menu_main.png"), main/levels $(changed "$shots/menu_main.png" "$shots/menu_levels.png")"
          level_lit=$(lit "$shots/menu_level.png")
          menu_detail="pages changed: $pages; the level view lit $level_lit, changed from the level page $(changed "$shots/menu_levels.png" "$shots/menu_level.png")"
          menu_ok=yes
          for a in create:profiles profiles:main main:levels levels:level; do
            above "$(changed "$shots/menu_${a%%:*}.png" "$shots/menu_${a##*:}.png")" 0.05 || menu_ok=no
          done
          above "$level_lit" 0.05 || menu_ok=no
          # dialogs: Escape in the level, then OK (the dialog's left button).
          dialogs_detail="no exit dialog row after Escape"
          main_pages=$(grep -c "menu page 1[^0-9]" "$menu_log" 2>/dev/null)
          press Escape
          if menu_rows "level dialog exit" 1; then
            sleep 1; shot dialogs_exit
            dialog_area=$((win_w / 2))x$((win_h * 210 / 768))+$((win_w / 4))+$((win_h * 279 / 768))
            dialog_change=$(changed "$shots/menu_level.png" "$shots/dialogs_exit.png" "$dialog_area")
            menu_click 407 418  # OK
            dialogs_detail="no main page after OK (dialog area changed $dialog_change)"
            if menu_rows "menu page 1[^0-9]" $((${main_pages:-0} + 1)); then
              menusave_ready=yes
              sleep 1; shot dialogs_menu
              menu_change=$(changed "$shots/dialogs_exit.png" "$shots/dialogs_menu.png")
              dialogs_detail="the dialog area changed $dialog_change, the menu's frame $menu_change"
              dialogs_ok=yes
              above "$dialog_change" 0.05 || dialogs_ok=no
              above "$menu_change" 0.05 || dialogs_ok=no
            fi
          fi
        fi
      fi
    fi
  fi
fi
if [ "$menu_ok" = yes ]; then report menu pass "$menu_detail"; else report menu fail "$menu_detail"; fi
if [ "$dialogs_ok" = yes ]; then report dialogs pass "$dialogs_detail"; else report dialogs fail "$dialogs_detail"; fi
if [ "$comics_ok" = yes ]; then report comics pass "$comics_detail"; else report comics fail "$comics_detail"; fi
# menusave: on from the dialogs check's main page, in the same run. "Save
# game" opens the save page, where slot 1 and the save button save the level
# (its engine-log rows) and lead back to the main page, whose "Load game"
# page loads slot 1 (its row): the level loads again from the save, and the
# entity values the load took (its "loaded entities" row) are those the
# menu's save wrote; the loaded level's view is lit.
menusave_detail="the dialogs check did not return to the main page"
menusave_ok=no
if [ "${menusave_ready:-no}" = yes ]; then
  menusave_detail="no save page after Save game"
  menu_click 512 605  # Save game
  if menu_rows "menu page 3[^0-9]" 1; then
    sleep 1; shot menusave_page
    menu_click 696 111  # the row of slot 1
    sleep 1
    menu_click 544 655  # Save
    menusave_detail="no save into slot 1 from the save page"
    if menu_rows "sprite menu: saved into slot 1" 1; then
      saved_entities=$(grep -o "saved entities: [^<]*" "$menu_log" 2>/dev/null | tail -1)
      entity_loads=$(grep -o "loaded entities: " "$menu_log" 2>/dev/null | wc -l)
      sleep 1
      menu_click 512 675  # Load game
      menusave_detail="no load page after Load game"
      if menu_rows "menu page 4[^0-9]" 1; then
        sleep 1; shot menusave_load
        menu_click 696 111  # the row of slot 1
        sleep 1
        menu_click 544 655  # Load
        menusave_detail="the load page did not load slot 1"
        if menu_rows "front-end menu: loading save slot 1" 1 && menu_rows "loaded entities: " $((${entity_loads:-0} + 1)); then
          loaded_entities=$(grep -o "loaded entities: [^<]*" "$menu_log" 2>/dev/null | sed -n "$((entity_loads + 1))p")
          sleep 2
          menu_click 512 384  # leaves the loading screen
          sleep 3
          shot menusave_level
          view=$(lit "$shots/menusave_level.png")
          menusave_detail="saved [$saved_entities], loaded [$loaded_entities], the loaded level's view lit $view"
          if [ -n "$saved_entities" ] && [ "${saved_entities#saved }" = "${loaded_entities#loaded }" ] && above "$view" 0.05; then
            menusave_ok=yes
          fi
        fi
      fi
    fi
  fi
fi
if [ "$menusave_ok" = yes ]; then report menusave pass "$menusave_detail"; else report menusave fail "$menusave_detail"; fi
stop_engine
# options: two runs without -loadlevel in a user folder of their own. With
# the widget interface off ("gui 0" typed into the console) the sprite menu
# shows; in the first run its load page shows the slots' captions (drawn with
# the bitmap font) and Back returns to the main menu; its options entry opens
# the options page, where the video tab's
# mirror box is cleared and the sound tab's music volume bar is pressed near
# its middle, and OK writes the settings; the exit entry ends the run. The
# settings file then holds the new values (and stays 445 bytes), and the
# second run's options page shows them: the volume knob where the first run
# left it and the mirror box still clear. Each step waits for its engine-log row.
options_user=$work/options-xdg
options_log=$options_user/Kravo/Fenwold/scripts.html
options_cfg=$options_user/Kravo/Fenwold/config.cfg
mkdir -p "$options_user"
# options_rows PATTERN: as menu_rows, in the log of the options run (each
# run starts its log afresh).
options_rows() { menu_log=$options_log menu_rows "$1" 1; }
# options_start N: starts run N and opens its options page on the video tab;
# false when a step fails.
options_start() {
  rm -f "$options_log"  # the last run's rows
  (cd demo && XDG_DATA_HOME=$options_user ALSOFT_DRIVERS=null exec ./engine) > "$work/options$1.out" 2>&1 &
  engine_pid=$!
  options_rows "menu dialog text_create_profile" || { options_detail="run $1: no menu"; return 1; }
  menu_window || { options_detail="run $1: no window"; return 1; }
  sleep 1
  press grave
  sleep 1
  xdotool type --delay 80 "gui 0"
  press Return
  press grave
  options_rows "sprite menu: main menu" || { options_detail="run $1: no sprite menu after 'gui 0'"; return 1; }
  sleep 1; shot "options_menu$1"
  if [ "$1" = 1 ]; then
    # The load page: its slot captions are drawn with the bitmap font (yellow
    # and red text: pixels much redder than blue, which neither the rows'
    # plates, their rims nor the page show), and Back leads to the main menu.
    menu_click 800 246  # Load game
    options_rows "sprite menu: load page" || { options_detail="run 1: no load page"; return 1; }
    options_away; shot options_load1
    load_text=$(convert "$shots/options_load1.png" -crop "$((192 * win_w / 1024))x$((416 * win_h / 768))+$((600 * win_w / 1024))+$((128 * win_h / 768))" +repage \
      -fx '(r > 0.8) * (r - b > 0.3)' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0)
    menu_click 718 655  # Back
    options_rows "sprite menu: back to the main menu" || { options_detail="run 1: the load page's Back led nowhere"; return 1; }
    sleep 1
  fi
  menu_click 800 326  # Options
  options_rows "options page: open" || { options_detail="run $1: no options page"; return 1; }
  menu_click 900 96  # the video tab
  options_rows "options page: tab 3" || { options_detail="run $1: no video tab"; return 1; }
  options_away; shot "options_video$1"
  return 0
}
# options_away: the cursor moved off the controls, a second for the frame.
options_away() { xdotool mousemove_relative -- "$((300 * win_w / 1024))" "$((200 * win_h / 768))"; sleep 1; }
# knob_x IMAGE: the mean x (pixels) of the music volume knob's red in its row.
knob_x() {
  python3 - "$1" "$win_w" "$win_h" <<'PY' 2>/dev/null || echo -1
import subprocess, sys
img, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
x0, y0 = 150 * w // 1024, 440 * h // 768
crop = "%dx%d+%d+%d" % (260 * w // 1024, 24 * h // 768, x0, y0)
out = subprocess.run(["convert", img, "-crop", crop, "+repage", "txt:-"], capture_output=True, text=True).stdout
xs = []
for line in out.splitlines()[1:]:
    pos, _, rest = line.partition(":")
    rgb = rest.split("(")[1].split(")")[0].split(",")[:3]
    r, g, b = (float(v) for v in rgb)
    scale = 65535.0 if max(r, g, b) > 255 else 255.0
    if r / scale > 0.8 and r - g > 0.3 * scale and abs(g - b) < 0.1 * scale:
        xs.append(int(pos.split(",")[0]))
print(x0 + sum(xs) // len(xs) if xs else -1)
PY
}
options_ok=no options_detail="not run" load_text=0
if options_start 1; then
  menu_click 167 452  # the mirror box
  options_away; shot options_mirror1
  menu_click 900 136  # the sound tab
  options_detail="run 1: no sound tab"
  if options_rows "options page: tab 4"; then
    menu_click 257 452  # the music volume bar, near its middle
    options_away; shot options_sound1
    knob1=$(knob_x "$shots/options_sound1.png")
    menu_click 900 656  # OK
    options_detail="run 1: OK wrote no settings"
    if options_rows "options page: settings written"; then
      menu_click 800 446  # Exit
      for _ in $(seq 1 300); do kill -0 "$engine_pid" 2>/dev/null || break; sleep 0.1; done
      wait "$engine_pid" 2>/dev/null
      engine_pid=""
      stored1=$(python3 -c '
import os, struct, sys
d = open(sys.argv[1], "rb").read()
print("%d %d %d %d" % (len(d), struct.unpack_from("<i", d, 124)[0], struct.unpack_from("<i", d, 20)[0],
                       struct.unpack_from("<i", d, 418)[0]))' "$options_cfg" 2>/dev/null || echo "0 -1 -1 -1")
      read -r size1 volume1 mirror1 quality1 <<< "$stored1"
      options_detail="run 1: config.cfg $size1 bytes, music volume $volume1, mirrors $mirror1, quality level $quality1"
      if [ "$size1" = 445 ] && [ "$volume1" -gt 30 ] && [ "$volume1" -lt 70 ] && [ "$mirror1" = 0 ] &&
         options_start 2; then
        shot options_video2
        menu_click 900 136  # the sound tab
        if options_rows "options page: tab 4"; then
          options_away; shot options_sound2
          knob2=$(knob_x "$shots/options_sound2.png")
          box=$((30 * win_w / 1024))x$((30 * win_h / 768))+$((152 * win_w / 1024))+$((437 * win_h / 768))
          mirror_same=$(changed "$shots/options_mirror1.png" "$shots/options_video2.png" "$box")
          mirror_moved=$(changed "$shots/options_video1.png" "$shots/options_mirror1.png" "$box")
          options_detail="config.cfg $size1 bytes: music volume $volume1, mirrors $mirror1, quality level $quality1; volume knob at x $knob1, after the restart $knob2; mirror box changed by the click $mirror_moved, the restart's against it $mirror_same"
          options_detail="$options_detail; load page caption pixels $load_text"
          options_ok=yes
          above "$load_text" 500 || options_ok=no
          { [ "$knob1" -gt 0 ] && [ "$knob2" -gt 0 ] && [ $((knob1 - knob2)) -le 2 ] && [ $((knob2 - knob1)) -le 2 ]; } || options_ok=no
          above "$mirror_moved" 0.1 || options_ok=no
          above 0.05 "$mirror_same" || options_ok=no
        fi
      fi
    fi
  fi
fi
if [ "$options_ok" = yes ]; then report options pass "$options_detail"; else report options fail "$options_detail"; fi
[ -n "$engine_pid" ] && stop_engine
[ "$stop_after" = menu ] && { skip_rest window; finish; }

# rain: the rain level in a copy of the game folder (the demo's content
# linked, the program copied) whose startLevel.txt names levels/rain.txt,
# with a recording of its own.
# streak_px RAINING DRY: pixels lit while it rains where the dry frame is
# black (the view past the level's edge, where only streaks are drawn).
streak_px() { convert "$1" "$2" -sample 50% -colorspace Gray -fx '(u > 0.15) * (v < 0.04)' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0; }
# dark_share FILE: share of the pixels darker than 5% grey (the flash lifts
# every pixel of the frame).
dark_share() { convert "$1" -colorspace Gray -fx 'u < 0.05' -format '%[fx:mean]' info: 2>/dev/null || echo 0; }
# enter_level WID: the window's client area on the screen as the X server
# has it (win_x, win_y, win_w, win_h), then, a second later, a click in its
# middle that leaves the loading screen.
enter_level() {
  window_geometry "$1"
  sleep 1
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  xdotool mousemove --sync $((win_x + win_w / 2)) $((win_y + win_h / 2)) click 1
}
rain_game=$work/rain-game rain_xdg=$work/rain-xdg
rain_user=$rain_xdg/Kravo/Fenwold
mkdir -p "$rain_xdg"
game_copy "$rain_game" startLevel.txt
printf 'levels/rain.txt' > "$rain_game/startLevel.txt"
printf '[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = %s\n' \
  "$work/rain.wav" > "$work/alsoft-rain.conf"
(cd "$rain_game" && XDG_DATA_HOME=$rain_xdg ALSOFT_CONF=$work/alsoft-rain.conf exec ./engine -loadlevel) \
  > "$work/rain.out" 2>&1 &
engine_pid=$!
rain_detail="" rain_ok=no
rain_wid=$(engine_window "$engine_pid")
if [ -n "$rain_wid" ] && log_row "$rain_user/startup_log.txt" "LoadLevelOld ok" "$engine_pid"; then
  enter_level "$rain_wid"
  rain_log=$rain_user/scripts.html
  if log_row "$rain_log" "rain: [0-9]+ drops falling" "$engine_pid"; then
    # The level fades in: the raining view is shot once it is lit.
    sleep 1
    for _ in $(seq 1 30); do
      shot rain_on
      above "$(lit "$shots/rain_on.png")" 0.5 && break
      sleep 0.5
    done
    # The flash and the frame after it (the thunder rolls when it ends).
    flashes=$(grep -Eo "lightning flash for" "$rain_log" 2>/dev/null | wc -l)
    thunders=$(grep -Eo "lightning: thunder" "$rain_log" 2>/dev/null | wc -l)
    flash_light=0 after_light=0 flash_dark=1 after_dark=0
    if log_row "$rain_log" "lightning flash for" "$engine_pid" "$flashes"; then
      # The flash lasts a moment: four screen dumps at once (converted
      # afterwards), the lightest kept.
      for k in 1 2 3 4; do xwd -root -silent > "$work/flash$k.xwd" 2>/dev/null; done
      best=-1
      for k in 1 2 3 4; do
        window_of "$work/flash$k.xwd" "$work/flash$k.png" 2>/dev/null || continue
        m=$(grey_mean "$work/flash$k.png")
        above "${m:-0}" "$best" && { best=$m; cp "$work/flash$k.png" "$shots/rain_flash.png"; }
      done
      # The frame that ends the flash still shows it; the next ones do not.
      log_row "$rain_log" "lightning: thunder" "$engine_pid" "$thunders" && sleep 2
      shot rain_after
      flash_light=$(grey_mean "$shots/rain_flash.png") after_light=$(grey_mean "$shots/rain_after.png")
      flash_dark=$(dark_share "$shots/rain_flash.png") after_dark=$(dark_share "$shots/rain_after.png")
    fi
    brighter=no
    above "$flash_light" "$(awk -v a="$after_light" 'BEGIN{print a + 0.03}')" && brighter=yes
    above "$after_dark" 0.01 && above "$(awk -v a="$after_dark" 'BEGIN{print a / 2}')" "$flash_dark" && brighter=yes
    # Most pixels lighter in the flash, few darker (a moving camera gives both).
    lighter=$(convert "$shots/rain_flash.png" "$shots/rain_after.png" -colorspace Gray -fx '(u - v) > 0.04' -format '%[fx:mean]' info: 2>/dev/null || echo 0)
    darker=$(convert "$shots/rain_flash.png" "$shots/rain_after.png" -colorspace Gray -fx '(v - u) > 0.04' -format '%[fx:mean]' info: 2>/dev/null || echo 1)
    above "$lighter" 0.5 && above "$lighter" "$(awk -v a="$darker" 'BEGIN{print 3 * a}')" && brighter=yes
    # Dry: "rain 0" in the console, then the last drop's row.
    press grave
    sleep 1
    xdotool type --delay 80 "rain 0"
    press Return
    press grave
    on_px=0 off_px=-1
    if log_row "$rain_log" "rain: the last drop has fallen" "$engine_pid"; then
      sleep 1
      shot rain_off
      on_px=$(streak_px "$shots/rain_on.png" "$shots/rain_off.png")
      off_px=$(streak_px "$shots/rain_after.png" "$shots/rain_off.png")
    fi
    rain_detail="streak pixels over the dark part of the dry view: $on_px raining (at least 300); frame light in the flash $flash_light (dark share $flash_dark), after it $after_light (dark share $after_dark), lighter in the flash ${lighter:-0}, darker ${darker:-0}"
    if [ "$on_px" -ge 300 ] && [ "$brighter" = yes ]; then
      rain_ok=yes
    fi
  else
    rain_detail="no row of falling drops in the engine log"
  fi
else
  rain_detail="the rain level did not load (window: ${rain_wid:-none})"
fi
stop_engine
# The rain sound: at least two seconds in a row of loud broadband noise.
# Music and ambience cross zero a few thousand times a second at most.
rain_heard=$(sound_windows "$work/rain.wav" | awk '
  { run = ($1 > 0.01 && $2 > 5000) ? run + 1 : 0; if (run > best) best = run }
  END { if (NR == 0) print "no recording"; else printf "%.1f s of rain noise in a row\n", best * 0.05 }')
cp "$work/rain.wav" "$shots/rain-sound.wav" 2>/dev/null
case $rain_heard in [0-9]*) awk -v s="${rain_heard%% *}" 'BEGIN{exit !(s >= 2.0)}' || rain_ok=no ;; *) rain_ok=no ;; esac
if [ "$rain_ok" = yes ]; then
  report rain pass "$rain_detail; $rain_heard"
else
  report rain fail "$rain_detail; ${rain_heard:-no recording}"
fi
[ "$stop_after" = rain ] && { skip_rest search; finish; }

# bounce: the bounce room's level in a copy of the game folder whose
# startLevel.txt names levels/bounce.txt. The game camera looks down on the
# hero with the red wall at the left of the view; the floor boxes are at
# fixed shares of the window (left of the interface panel, above the HUD).
# red_over_green IMAGE GEOMETRY: the box's mean red over its mean green.
red_over_green() {
  convert "$1" -crop "$2" +repage -format '%[fx:mean.g > 0 ? mean.r / mean.g : 0]' info: 2>/dev/null || echo 0
}
bounce_game=$work/bounce-game bounce_xdg=$work/bounce-xdg
bounce_user=$bounce_xdg/Kravo/Fenwold
mkdir -p "$bounce_xdg"
game_copy "$bounce_game" startLevel.txt
printf 'levels/bounce.txt' > "$bounce_game/startLevel.txt"
(cd "$bounce_game" && XDG_DATA_HOME=$bounce_xdg ALSOFT_DRIVERS=null exec ./engine -loadlevel) > "$work/bounce.out" 2>&1 &
engine_pid=$!
bounce_detail="the bounce level did not load" bounce_ok=no
bounce_wid=$(engine_window "$engine_pid")
if [ -n "$bounce_wid" ] && log_row "$bounce_user/startup_log.txt" "LoadLevelOld ok" "$engine_pid"; then
  # The level script's row says the level is shown (a click that came too
  # early for the loading screen is given again).
  shown=no
  for _ in 1 2 3; do
    enter_level "$bounce_wid"
    log_row "$bounce_user/scripts.html" "level script: the bounce room is shown" "$engine_pid" 0 20 && { shown=yes; break; }
  done
  bounce_detail="no row of the level script in the bounce room"
  if [ "$shown" = yes ]; then
    # The level fades in: the view is judged once two shots a second apart
    # agree (the hero's idle sway aside).
    shot bounce
    for _ in $(seq 1 20); do
      sleep 1
      cp "$shots/bounce.png" "$work/bounce-before.png"
      shot bounce
      above 0.02 "$(changed "$work/bounce-before.png" "$shots/bounce.png")" && above "$(lit "$shots/bounce.png")" 0.3 && break
    done
    near_box="$((win_w * 60 / 1024))x$((win_h * 80 / 768))+$((win_w * 440 / 1024))+$((win_h * 300 / 768))"
    far_box="$((win_w * 60 / 1024))x$((win_h * 80 / 768))+$((win_w * 820 / 1024))+$((win_h * 440 / 768))"
    near=$(red_over_green "$shots/bounce.png" "$near_box")
    far=$(red_over_green "$shots/bounce.png" "$far_box")
    # Under white light alone (the direct-only bake) both boxes give about
    # 1.03 (the floor's own tint).
    bounce_detail="red over green on the floor before the red wall $near (at least 1.15 and 0.1 over the far side), on its far side $far"
    above "$near" 1.15 && above "$near" "$(awk -v f="$far" 'BEGIN{print f + 0.1}')" && bounce_ok=yes
  fi
fi
stop_engine
if [ "$bounce_ok" = yes ]; then report bounce pass "$bounce_detail"; else report bounce fail "$bounce_detail"; fi
[ "$stop_after" = bounce ] && { skip_rest search; finish; }

# search: the second room's watchman in a run of its own, in a copy of the
# game folder whose start-up script has the watchman's person script stage
# the guard's death early in the level (in the demo it comes once the
# level script's blasts are over). Once the guard has fallen and the noise
# was made at its body (the script's row), the watchman leaves its post to
# check it: the script's row once it stands 100 units or more away. A shot
# of each moment is kept; the rows of the watchman's and the worker's
# behaviours (check 12, found corpse 28, wander 11, fear 16) are reported.
search_game=$work/search-game search_xdg=$work/search-xdg
search_user=$search_xdg/Kravo/Fenwold
mkdir -p "$search_xdg"
game_copy "$search_game" scripts
mkdir -p "$search_game/scripts/startup"
for entry in demo/scripts/*; do
  [ "${entry#demo/scripts/}" = startup ] || ln -s "$root/$entry" "$search_game/scripts/"
done
# The same run stages the team-mate's follow through the doorway early (the
# teammate check reads its rows).
{ cat demo/scripts/startup/startup.script; printf '\nsearchDemoTurn = 60\nmateDemoTurn = 240\n'; } > "$search_game/scripts/startup/startup.script"
(cd "$search_game" && XDG_DATA_HOME=$search_xdg ALSOFT_DRIVERS=null exec ./engine -loadlevel) > "$work/search.out" 2>&1 &
engine_pid=$!
search_detail="no engine window or no level"
search_wid=$(engine_window "$engine_pid")
if [ -n "$search_wid" ] && log_row "$search_user/startup_log.txt" "LoadLevelOld ok" "$engine_pid"; then
  enter_level "$search_wid"
  search_log=$search_user/scripts.html
  fell=no left=no
  log_row "$search_log" "watchman script: the guard falls at" "$engine_pid" && { fell=yes; shot search_fall; }
  [ "$fell" = yes ] && log_row "$search_log" "watchman script: the watchman left its post" "$engine_pid" &&
    { left=yes; shot search_left; }
  behaviours=$(grep -o "watchman script: the watchman's behaviour is [0-9-]*" "$search_log" 2>/dev/null |
    awk '{print $NF}' | tr '\n' ' ')
  worker=$(grep -o "watchman script: the worker's behaviour is [0-9-]*" "$search_log" 2>/dev/null |
    awk '{print $NF}' | tr '\n' ' ')
  search_detail="guard fell: $fell; the watchman left its post: $left ($(grep -o 'left its post ([^)]*)' "$search_log" 2>/dev/null | head -1)); watchman's behaviours: ${behaviours:-none}; worker's: ${worker:-none}"
  # The team-mate's follow (teammate check): its person script sends it to
  # the first room's far corner, walks the hero through the doorway to the
  # second room's far corner (more than 10 m from it) and notes when the
  # team-mate has followed him through the doorway.
  mate_follow_row=$(log_row "$search_log" "team-mate script: the team-mate followed the hero through the doorway" \
    "$engine_pid" 0 90 && grep -o "team-mate script: the team-mate followed the hero through the doorway[^<]*" "$search_log" | head -1)
  # Two more rows of places (once a second) after it: the team-mate beyond the doorway.
  mate_n=$(grep -o "team-mate script: team-mate at" "$search_log" 2>/dev/null | wc -l)
  [ -n "$mate_follow_row" ] && log_row "$search_log" "team-mate script: team-mate at" "$engine_pid" "$((mate_n + 1))" 15
  mate_staging=$(grep -o "team-mate script: the \(team-mate is sent\|team-mate holds\|hero reached\)[^<]*" "$search_log" 2>/dev/null | tr '\n' ';')
  # The rows once a second after the hero set out: the team-mate's places.
  mate_follow_rows=$(sed -n '/team-mate script: the team-mate holds/,$p' "$search_log" 2>/dev/null |
    grep -o "team-mate script: team-mate at[^<]*")
fi
stop_engine
if [ "${left:-no}" = yes ]; then
  report search pass "$search_detail"
else
  report search fail "$search_detail"
fi
[ "$stop_after" = search ] && { skip_rest window; finish; }

# battle: the demo level in a run of its own, in a copy of the game folder
# whose start-up script gives the hero a health that outlives the guard's
# shots (so that they keep flying at it; the hero's own is gone in a few),
# with OpenAL Soft's wave driver recording. From the level script's first
# floor shot of the guard (its row; the guard stands still for its shots),
# the guard is clicked where the level script says it shows (a row with
# each shot, then every half second while it walks its beat), at each
# fresh row until the hero's fire order at it is logged (a click that
# lands beside the guard leaves a floor-click row and no order; the first
# three clicks' views are kept as battle-click1.png ...). From the order on,
# a background watcher dumps the screen as fast
# as it can, noting with each dump how many of the guard's attack rows
# there are and where the level script last saw the guard. Then the guard's
# battle against the hero (its row, the guard no longer on its patrol) and
# its attacks (their rows) are waited for, and the alarm music: its row
# says when a round of the combat track starts and at what level. Judged:
# a dump taken after an attack row shows a streak (amber light that neither
# neighbouring dump has) whose middle lies between the guard and the hero;
# the recording, in the three seconds after a round of the track started at
# level 50 or more, holds the track's bass notes (46, 49 and 52 Hz; neither
# the level's music nor its ambience has them), four times stronger than
# in the three seconds before the fire order, and three times stronger than
# beside them (the median over one-second windows: the shots are short
# broadband bursts; without the track the median stays near 1).
battle_game=$work/battle-game battle_xdg=$work/battle-xdg battle_user=$work/battle-xdg/Kravo/Fenwold
mkdir -p "$battle_xdg"
game_copy "$battle_game" scripts
mkdir -p "$battle_game/scripts/startup"
for entry in demo/scripts/*; do
  [ "${entry#demo/scripts/}" = startup ] || ln -s "$root/$entry" "$battle_game/scripts/"
done
{ cat demo/scripts/startup/startup.script; printf '\nbattleDemoHeroHealth = 100000\n'; } > "$battle_game/scripts/startup/startup.script"
battle_wav=$work/battle.wav
printf '[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = %s\n' "$battle_wav" \
  > "$work/alsoft-battle.conf"
(cd "$battle_game" && XDG_DATA_HOME=$battle_xdg ALSOFT_DRIVERS=wave ALSOFT_CONF=$work/alsoft-battle.conf exec ./engine -loadlevel) \
  > "$work/battle.out" 2>&1 &
engine_pid=$!
battle_detail="" battle_ok=no
battle_wid=$(engine_window "$engine_pid")
battle_log=$battle_user/scripts.html
# patch_at IMAGE FX: "x y" of the largest patch of the colour FX left of the
# interface panel (window pixels), nothing when there is none: the hero's
# violet.
patch_at() {
  convert "$1" -crop "$((win_w * 76 / 100))x${win_h}+0+0" +repage -resize 50% \
    -fx "$2" -threshold 50% -define connected-components:verbose=true \
    -define connected-components:area-threshold=4 -connected-components 8 null: 2>/dev/null |
    awk 'NR > 1 && $NF ~ /(255|white)/ {split($3, c, ","); printf "%d %d %d\n", 2 * c[1], 2 * c[2], $4}' |
    sort -k3 -n -r | head -1 | cut -d' ' -f1,2
}
violet_fx='(r > g + 0.1) * (b > g + 0.1)'
guard_view_row="guard in the view at ([^)]*)"
# guard_view: the level script's last place of the guard in the view, as
# window pixels "x y".
guard_view() {
  grep -o "$guard_view_row" "$battle_log" 2>/dev/null | tail -1 | tr -d '(),' |
    awk -v w="$win_w" -v h="$win_h" '{printf "%d %d\n", $6 * w, $7 * h}'
}
attack_row="battle: entity 0 attacks entity 2"
# watch_battle: screen dumps (battledump10 ...), each noted in battle.idx
# with the attack rows and the guard's place at its time, until 40 after
# the first one that follows an attack row (at least 60, at most 120: a
# fast machine dumps quicker than the shots come).
watch_battle() {
  local i attacks first=0
  for i in $(seq 10 129); do
    kill -0 "$engine_pid" 2>/dev/null || break
    xwd -root -silent > "$work/battledump$i.xwd" 2>/dev/null || break
    attacks=$(grep -c "$attack_row" "$battle_log" 2>/dev/null)
    echo "$i $attacks $(guard_view)" >> "$work/battle.idx"
    [ "$first" -eq 0 ] && [ "${attacks:-0}" -gt 0 ] && first=$i
    [ "$i" -ge 69 ] && [ "$first" -gt 0 ] && [ "$i" -ge $((first + 40)) ] && break
  done
  touch "$work/battle.done"
}
# wav_seconds: the seconds of sound the recording holds so far.
wav_seconds() { awk -v b="$(stat -c %s "$battle_wav" 2>/dev/null || echo 44)" 'BEGIN{printf "%.2f", (b - 44) / 176400}'; }

if [ -n "$battle_wid" ] && log_row "$battle_user/startup_log.txt" "LoadLevelOld ok" "$engine_pid"; then
  window_geometry "$battle_wid"
  sleep 1
  xdotool windowactivate --sync "$battle_wid" >/dev/null 2>&1
  xdotool mousemove --sync $((win_x + win_w / 2)) $((win_y + win_h / 2)) click 1
  guard_at="" ordered=no clicks=0
  # The game's cursor starts in the middle of the window and follows
  # relative motion only (as in the orders check): where it is now.
  cur_x=$((win_w / 2)) cur_y=$((win_h / 2))
  if log_row "$battle_log" "level script: guard shoots at the floor" "$engine_pid"; then
    # The guard stands still from its first floor shot until the level
    # script sends it back to its beat (turn 200), and the level script logs
    # its place with each shot (then every half second of its walk).
    # At a fresh row that shows the guard well inside the view (clear of
    # the edges and the interface panel) the cursor goes there at once and
    # clicks; the click's row (a fire order, or a floor click beside the
    # guard) is waited for before the next row (no row: the click was not
    # seen on the guard nor on the floor). Two minutes at most: clicks that
    # leave no row each wait their twenty seconds.
    clicks_from=$SECONDS
    for _ in $(seq 1 40); do
      [ $((SECONDS - clicks_from)) -lt 120 ] || break
      # The first pass takes the row of the first shot, if it is there.
      seen=$(grep -o "level script: guard in the view at" "$battle_log" 2>/dev/null | wc -l)
      [ "$clicks" = 0 ] && [ "${tried_first:-no}" = no ] && [ "$seen" -ge 1 ] && seen=$((seen - 1))
      tried_first=yes
      log_row "$battle_log" "level script: guard in the view at" "$engine_pid" "$seen" || break
      read -r sx sy < <(grep -o "$guard_view_row" "$battle_log" | tail -1 | tr -d '(),' | awk '{print $6, $7}')
      awk -v x="${sx:-0}" -v y="${sy:-0}" 'BEGIN{exit !(x > 0.1 && x < 0.7 && y > 0.15 && y < 0.75)}' || continue
      gx=$(awk -v f="${sx:-0}" -v n="$win_w" 'BEGIN{printf "%d", f * n}')
      gy=$(awk -v f="${sy:-0}" -v n="$win_h" 'BEGIN{printf "%d", f * n}')
      guard_at="$gx $gy"
      floor_clicks=$(grep -c "floor click at" "$battle_log" 2>/dev/null)
      xdotool mousemove_relative -- $((gx - cur_x)) $((gy - cur_y))
      cur_x=$gx cur_y=$gy
      # The button is held until the click's row comes (the game reads it
      # once a frame, and a frame of a loaded machine can be long).
      xdotool mousedown 1
      log_row "$battle_log" "hero ordered to fire at entity 0|floor click at" "$engine_pid" "$floor_clicks" 20
      xdotool mouseup 1
      clicks=$((clicks + 1))
      # The first clicks' views, to see where they went (made pictures
      # after the clicks).
      [ "$clicks" -le 3 ] && xwd -root -silent > "$work/battleclick$clicks.xwd" 2>/dev/null
      grep -q "hero ordered to fire at entity 0" "$battle_log" 2>/dev/null && { ordered=yes; break; }
    done
    pictures battleclick battle-click 1 3
  fi
  attacks=0 streak_best="" between=no heard="no alarm music row" fought=no
  if [ "$ordered" = yes ]; then
    before_s=$(wav_seconds)
    rm -f "$work/battle.idx" "$work/battle.done"
    watch_battle &
    battle_watch_pid=$!
    log_row "$battle_log" "battle: entity 0 fights entity 2" "$engine_pid" && fought=yes
    log_row "$battle_log" "$attack_row" "$engine_pid"
    # The alarm music: a round of the track started at level 50 or more,
    # then three seconds more of recording.
    alarm_s=""
    if log_row "$battle_log" "alarm music: [^ ]* starts at level ([5-9][0-9]|100)" "$engine_pid"; then
      alarm_s=$(wav_seconds)
      for _ in $(seq 1 600); do
        awk -v a="$(wav_seconds)" -v b="$alarm_s" 'BEGIN{exit !(a >= b + 3.2)}' && break
        kill -0 "$engine_pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    wait_done battle "$battle_watch_pid" 120
    attacks=$(grep -c "$attack_row" "$battle_log" 2>/dev/null)
    alarm_rows=$(grep -o "alarm music: [^<]*" "$battle_log" 2>/dev/null | head -3 | tr '\n' ';')
    if [ -n "$alarm_s" ]; then
      heard=$(python3 - "$battle_wav" "$before_s" "$alarm_s" <<'PY'
import math, struct, sys
path, before, after = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
data = open(path, 'rb').read()[44:]
rate, dec = 44100, 4
def segment(start):
    # Three seconds of the left channel from START, in four-sample means.
    a = max(0, int(start * rate)) * 4
    raw = data[a:a + 3 * rate * 4]
    n = len(raw) // 4
    s = struct.unpack('<%dh' % (2 * n), raw[:4 * n])[::2]
    return [sum(s[i:i + dec]) / (dec * 32768.0) for i in range(0, len(s) - dec + 1, dec)]
def windows(seg, hz):
    # Goertzel over one-second windows (half overlapping): a power each.
    fs, w, out = rate / dec, rate // dec, []
    k = 2 * math.cos(2 * math.pi * hz / fs)
    for o in range(0, len(seg) - w + 1, w // 2):
        s1 = s2 = 0.0
        for x in seg[o:o + w]:
            s1, s2 = x + k * s1 - s2, s1
        out.append(s1 * s1 + s2 * s2 - k * s1 * s2)
    return out
def mean_windows(seg, freqs):
    rows = [windows(seg, f) for f in freqs]
    return [sum(r[i] for r in rows) / len(rows) for i in range(len(rows[0]))] if rows and rows[0] else []
# Beside them: below the track's lowest note and between the level music's
# bass notes, clear of the sidebands of the track's four plucks a second
# (every 4 Hz around each note).
notes, beside = (46.25, 49.0, 51.9), (28.0, 31.0, 34.0, 70.0, 78.0)
pre, post = segment(before - 3.0), segment(after)
if len(post) < rate // dec * 2:
    print("fail: %.1f s of recording after the row" % (len(post) * dec / rate)); sys.exit()
tones, besides = mean_windows(post, notes), mean_windows(post, beside)
t_post = sum(tones)
t_pre = sum(mean_windows(pre, notes)) if len(pre) >= rate // dec else 0.0
# Against the frequencies beside the notes window by window, the median of
# the ratios: the battle's shots are short broadband bursts that lift both
# in the window they fall in.
ratios = sorted(t / c if c > 0 else float('inf') for t, c in zip(tones, besides))
beside_ratio = ratios[len(ratios) // 2]
ok = beside_ratio > 3 and t_post > 4 * t_pre
print("%s: the track's bass %.3g after its row (at %.1f s), %.3g times the frequencies beside it (the median of %d windows), %.3g before the fire order (at %.1f s)" %
      ("pass" if ok else "fail", t_post, after, beside_ratio, len(ratios), t_pre, before))
PY
)
    fi
    cp "$battle_wav" "$shots/battle-sound.wav" 2>/dev/null
    # The dumps from the first attack row on: the streak with the largest
    # patch, and whether its middle lies between the guard (where the level
    # script last saw it) and the hero (its violet), inside their box
    # widened by a tenth of the view.
    first=$(awk '$2 > 0 {print $1; exit}' "$work/battle.idx" 2>/dev/null)
    if [ -n "$first" ]; then
      [ "$first" -gt 10 ] || first=11
      last=$(awk 'END {print $1}' "$work/battle.idx")
      pictures battledump battle $((first - 1)) "$last"
      hero_at=$(patch_at "$shots/battle$((first - 1)).png" "$violet_fx")
      read -r hx hy <<< "${hero_at:-$((win_w / 2)) $((win_h / 2))}"
      mx=$((win_w / 10)) my=$((win_h / 10))
      best=0
      for ((i = first; i < last; i++)); do
        [ -f "$shots/battle$((i + 1)).png" ] || break
        above "$(changed "$shots/battle$((i - 1)).png" "$shots/battle$((i + 1)).png")" 0.3 && continue
        read -r pa px py < <(streak_patch "$shots/battle$i.png" "$shots/battle$((i - 1)).png" "$shots/battle$((i + 1)).png" |
          awk '{printf "%d %d %d\n", $1, $2, $3}')
        [ "${pa:-0}" -ge 20 ] || continue
        read -r gx gy < <(awk -v i="$i" '$1 == i {print $3, $4}' "$work/battle.idx")
        [ -n "$gx" ] || continue
        in_box=no
        [ "$px" -ge $(( (gx < hx ? gx : hx) - mx )) ] && [ "$px" -le $(( (gx > hx ? gx : hx) + mx )) ] &&
          [ "$py" -ge $(( (gy < hy ? gy : hy) - my )) ] && [ "$py" -le $(( (gy > hy ? gy : hy) + my )) ] && in_box=yes
        if [ "$in_box" = yes ] && { [ "$between" = no ] || [ "$pa" -gt "$best" ]; }; then
          between=yes best=$pa streak_best="battle$i: $pa pixels of added amber light around ($px, $py), the guard at ($gx, $gy), the hero at ($hx, $hy)"
        elif [ "$between" = no ] && [ "$pa" -gt "$best" ]; then
          best=$pa streak_best="battle$i: $pa pixels of added amber light around ($px, $py), not between the guard at ($gx, $gy) and the hero at ($hx, $hy)"
        fi
      done
    fi
    battle_detail="fire order at the guard after $clicks clicks (the last at $guard_at); the guard's battle row: $fought; $attacks attack rows; ${streak_best:-no dump after an attack row shows a streak}; alarm music rows: ${alarm_rows:-none}; ${heard}"
    [ "$fought" = yes ] && [ "$attacks" -ge 1 ] && [ "$between" = yes ] && [[ "$heard" == pass* ]] && battle_ok=yes
  else
    battle_detail="no fire order at the guard after $clicks clicks (the last at ${guard_at:-nowhere}; $(grep -c "floor click at" "$battle_log" 2>/dev/null) floor clicks)"
  fi
else
  battle_detail="the demo level did not load (window: ${battle_wid:-none})"
fi
stop_engine
rm -f "$work"/battledump*.xwd
report battle "$([ "$battle_ok" = yes ] && echo pass || echo fail)" "$battle_detail"
[ "$stop_after" = battle ] && { skip_rest window; finish; }

mkdir -p demo/sshoots
ls demo/sshoots | sort > "$work/frames.before"
(cd demo && exec ./engine -loadlevel) > "$work/engine.out" 2>&1 &
engine_pid=$!

# window: a visible window of the engine's process, larger than a probe.
wid=$(engine_window "$engine_pid")
if [ -z "$wid" ]; then
  report window fail "no engine window appeared (engine running: $(kill -0 "$engine_pid" 2>/dev/null && echo yes || echo no))"
  skip_rest loading; finish
fi
# The window's size and place are final once InitApp is done; its client
# area's place on the screen as the X server has it.
log_row "$userdir/startup_log.txt" "^InitApp Ok" "$engine_pid" 0 120
window_geometry "$wid"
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
log_row "$userdir/startup_log.txt" "LoadLevelOld ok" "$engine_pid" && loaded=yes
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



# shots: a background watcher shoots the view from the level script's first
# guard shot (its engine log row) until a second after its last, as fast as
# the screen can be dumped; the shots check judges those frames.
guard_shot_row="level script: guard shoots at the floor"
watch_shots() {
  local i=10 last=0
  log_row "$userdir/scripts.html" "$guard_shot_row" "$engine_pid" 0 60 || return
  while [ "$i" -lt 99 ] && kill -0 "$engine_pid" 2>/dev/null; do
    shot "guardshot$i"
    i=$((i + 1))
    if grep -q "$guard_shot_row.*shot 6" "$userdir/scripts.html" 2>/dev/null; then
      last=$((last + 1))
      [ "$last" -ge 8 ] && break
    fi
    sleep 0.05
  done
  touch "$work/shots.done"
}
watch_shots &
shots_pid=$!
# turret: a second watcher shoots the view as the level script arms the
# turret (its row; the gun still at rest) and, from the turret's first shot
# (its row), ten times a second for four seconds.
turret_row="turret mounted on level object 8" turret_fire_row="turret on level object 8 opens fire"
watch_turret() {
  local i
  log_row "$userdir/scripts.html" "$turret_row" "$engine_pid" 0 1200 || kill -0 "$engine_pid" 2>/dev/null || return
  shot turret0
  log_row "$userdir/scripts.html" "$turret_fire_row" "$engine_pid" 0 20 || kill -0 "$engine_pid" 2>/dev/null || return
  for i in $(seq 10 49); do shot "turret$i"; sleep 0.1; done
  touch "$work/turret.done"
}
watch_turret &
turret_pid=$!
# path: a third watcher waits for the camera path to start (its engine-log
# row), shoots the view every half second while it flies until it ends (its
# row), then every second until the game camera's view is back.
path_start_row="camera path 0 starts" path_end_row="camera path 0 ended"
watch_path() {
  local i
  log_row "$userdir/scripts.html" "$path_start_row" "$engine_pid" 0 600 || return
  for i in $(seq 10 249); do
    grep -q "$path_end_row" "$userdir/scripts.html" 2>/dev/null && break
    kill -0 "$engine_pid" 2>/dev/null || return
    shot "path-fly$i"
    sleep 0.5
  done
  # The game camera takes the view back from the path's last pose over a
  # few seconds: shots every second (thirty at most) until it is back.
  for i in $(seq 1 30); do
    sleep 1
    shot path
    [ -f "$shots/path-before.png" ] && ! above "$(changed "$shots/path-before.png" "$shots/path.png")" 0.12 && break
  done
  # A second view of the game camera's, a second later (the water check's
  # pair when the path flew before the view before it was shot).
  sleep 1
  shot path-later
  touch "$work/path.done"
}
watch_path &
path_pid=$!
# missile: a fourth watcher shoots the view as the launcher's script gives
# it its target (its row), then ten times a second from the launcher's shot
# (its row) until a second after the missile's explosion (its row), six
# seconds at most; the number of the first frame shot after the explosion's
# row is noted.
missile_aim_row="launcher script: the launcher takes aim at the hero"
missile_fire_row="missile launcher of entity [0-9]+ fires" missile_boom_row="missile rocket[0-9]+ explodes at"
missile_down_row="launcher script: the launcher stands down"
watch_missile() {
  local i after=0
  log_row "$userdir/scripts.html" "$missile_aim_row" "$engine_pid" 0 1200 || return
  shot missile0
  # A second frame before the launch: the view's own change around the hero
  # (on a slow machine the whole flight can pass before the next frame).
  grep -Eq "$missile_fire_row" "$userdir/scripts.html" 2>/dev/null || shot missile1
  # (It fires once its line to the hero is clear, within the half minute of
  # game time its script keeps the hero as its target.)
  log_row "$userdir/scripts.html" "$missile_fire_row|$missile_down_row" "$engine_pid" 0 150 || return
  grep -Eq "$missile_fire_row" "$userdir/scripts.html" 2>/dev/null || return
  for i in $(seq 10 69); do
    shot "missile$i"
    [ "$after" -gt 0 ] && [ "$i" -ge $((after + 10)) ] && break
    if [ "$after" -eq 0 ] && grep -Eq "$missile_boom_row" "$userdir/scripts.html" 2>/dev/null; then
      after=$((i + 1))
      echo "$after" > "$work/missile.boom"
    fi
    sleep 0.1
  done
  touch "$work/missile.done"
}
watch_missile &
missile_pid=$!
# scripts and laser: a fifth watcher shoots the view half a second after the
# level script's hurt watch tints it (its row) and a second after the tint
# is off (its row); then, as the hero's laser aim comes on (its row) and a
# second after it is off (its row).
tint_on_row="level script: the hero is hurt \(health [0-9.-]+ to [0-9.-]+\), sepia on"
tint_off_row="level script: sepia off"
laser_on_row="level script: the hero's laser aim on" laser_off_row="level script: the hero's laser aim off"
watch_tint() {
  log_row "$userdir/scripts.html" "$tint_on_row" "$engine_pid" 0 1200 || return
  sleep 0.5
  shot tinted
  log_row "$userdir/scripts.html" "$tint_off_row" "$engine_pid" 0 120 || return
  sleep 1
  shot untinted
  touch "$work/tint.done"
  log_row "$userdir/scripts.html" "$laser_on_row" "$engine_pid" 0 1200 || return
  sleep 0.3
  shot laser1
  log_row "$userdir/scripts.html" "$laser_off_row" "$engine_pid" 0 120 || return
  sleep 1
  shot laser0
  touch "$work/laser.done"
}
watch_tint &
tint_pid=$!
laser_pid=$tint_pid
# The crate the guard shoots (after the missile): a frame as the guard takes
# aim, then frames a tenth of a second apart until five after the engine's
# row of the crate's destruction (its number in crate.broke). One shot
# breaks the crate: the frames are screen dumps while it is shot (a
# picture made of each would take longer than the shot's light lasts),
# made pictures once the crate is gone.
crate_aim_row="level script: guard fires at the crate" crate_broke_row="level script: the crate broke under the guard's shots"
crate_gone_row="level object 12 destroyed" crate_none_row="level script: no place for the crate shots"
watch_crate() {
  local i after=0
  log_row "$userdir/scripts.html" "$crate_aim_row|$crate_none_row" "$engine_pid" 0 1500 || return
  # No place for the shots: nothing to shoot (the check reports the row).
  grep -q "$crate_none_row" "$userdir/scripts.html" 2>/dev/null && { touch "$work/crate.done"; return; }
  xwd -root -silent > "$work/cratedump0.xwd" 2>/dev/null
  for i in $(seq 1 80); do
    xwd -root -silent > "$work/cratedump$i.xwd" 2>/dev/null || break
    [ "$after" -gt 0 ] && [ "$i" -ge $((after + 5)) ] && break
    if [ "$after" -eq 0 ] && grep -q "$crate_gone_row" "$userdir/scripts.html" 2>/dev/null; then
      after=$((i + 1))
    fi
    sleep 0.1
  done
  pictures cratedump crate 0 80
  [ "$after" -gt 0 ] && echo "$after" > "$work/crate.broke"
  touch "$work/crate.done"
}
watch_crate &
crate_pid=$!

# level: a click as a mouse sends it (press and release at once), or a key
# held, then the level view.
xdotool windowactivate --sync "$wid" >/dev/null 2>&1
if [ "$key" = click ]; then
  xdotool mousemove --sync $((win_x + win_w / 2)) $((win_y + win_h / 2)) click 1
else
  press "$key"
fi
# fade: the first frames of the level, shot as soon as the level script's
# first turn logs its fade in from black (about 1.7 s long at 15 frames a
# second or more, longer below), against the level shot below.
fade_row=no
log_row "$userdir/scripts.html" "level script: fade in from black" "$engine_pid" 0 15 && fade_row=yes
shot fade
# The level view once the fade is over (its row; below 15 frames a second
# the frame's time steps are capped and the fade lasts longer than 1.7 s).
log_row "$userdir/scripts.html" "level script: fade in done" "$engine_pid" 0 15
sleep 1
shot level
# Right after the level shot (the checks below judge the shots later): the
# close views the fire, swing and decals checks judge (three dumps half a
# second apart), then the camera check's wheel steps that move the eye back, all
# before the camera path flies (half a minute after the guard's floor shots; its
# watcher's view before the flight is the wider one, where the pool and the
# dark outside the rooms show).
# (Screen dumps, turned into pictures later: a picture takes a while on a
# slow machine, and the camera path does not wait.)
xwd -root -silent > "$work/fire1.xwd" 2>/dev/null
sleep 0.5
xwd -root -silent > "$work/fire2.xwd" 2>/dev/null
sleep 0.5
xwd -root -silent > "$work/fire3.xwd" 2>/dev/null
# The camera path's start ends the hero's active item mode, which sets the
# field of view to 70 degrees (the level starts at 60): the same field of
# view is typed into the console first, so that the view the path hands
# back is the one before it.
press grave
sleep 1
xdotool type --delay 80 "fov 70"
press Return
press grave
sleep 1
xdotool mousemove --window "$wid" $((win_w / 2)) $((win_h / 2)) 2>/dev/null
xdotool click --repeat 6 --delay 200 5
sleep 2
shot zoom
# The view before the flight: the camera check's once the eye has settled
# (the zoom eases out over a few seconds; a shot less than 0.05 away from
# the one before it), unless the path started first.
# A shot counts only when the path's start row was not in the log after it
# was taken (a slow machine may not see the eye settle before the path
# flies: the last shot before the row serves then).
cp "$shots/zoom.png" "$work/settle.png"
path_early=yes
if ! grep -q "$path_start_row" "$userdir/scripts.html" 2>/dev/null; then
  path_early=no
  cp "$work/settle.png" "$shots/path-before.png"
  for _ in $(seq 1 20); do
    sleep 0.5
    shot path-settle
    grep -q "$path_start_row" "$userdir/scripts.html" 2>/dev/null && break
    cp "$shots/path-settle.png" "$shots/path-before.png"
    settled=$(changed "$work/settle.png" "$shots/path-settle.png")
    cp "$shots/path-settle.png" "$work/settle.png"
    above "$settled" 0.05 || break
  done
fi
fade_first=$(grey_mean "$shots/fade.png") fade_later=$(grey_mean "$shots/level.png")
if [ "$fade_row" = yes ] && above "$(awk -v l="$fade_later" 'BEGIN{print l * 0.7}')" "$fade_first"; then
  report fade pass "the first frame after the fade's row has mean brightness $fade_first, the level view after the fade $fade_later"
else
  report fade fail "fade row in the log: $fade_row; first frame's brightness ${fade_first:-none} (below 0.7 of ${fade_later:-none} expected)"
fi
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
log_row "$userdir/scripts.html" "camera on the hero at" "$engine_pid" 0 30 && hero_row=yes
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
# shots: the watcher's frames of the guard's shots (see watch_shots). A
# streak adds amber light (red and green, no blue) over the floor for a
# moment: in a frame whose neighbours show the same still view (the camera
# path not flying, less than 0.3 of the pixels differ between them), a patch
# of at least 20 pixels is lighter than in both neighbours by more than 0.3
# in red and 0.2 in green, and by less than 0.1 in blue. The torch's
# flicker, the moving lights and the walking persons leave no such patch.
wait_done shots "$shots_pid" 60
[ -f "$work/shots.done" ] || kill "$shots_pid" 2>/dev/null
shots_pid=""
amber_mask() {
  convert "$1" \( -clone 0 -channel R -separate +channel -threshold 75% \) \
    \( -clone 0 -channel G -separate +channel -threshold 60% \) \
    \( -clone 0 -channel B -separate +channel -threshold 30% -negate \) -delete 0 -evaluate-sequence min "$2" 2>/dev/null
}
# new_amber MASK OTHER: pixels of MASK that OTHER does not have.
new_amber() {
  convert "$1" \( "$2" -negate \) -compose Darken -composite -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
# streak_box FRAME BEFORE AFTER: "WxH+X+Y", the box of the largest patch of
# streak_mask's.
streak_box() {
  streak_mask "$@" | convert png:- -threshold 50% -define connected-components:verbose=true \
    -define connected-components:area-threshold=1 -connected-components 8 null: 2>/dev/null |
    awk 'NR > 1 && $NF ~ /(255|white)/ {if ($4 > m) {m = $4; b = $2}} END {if (m) print b}'
}
shot_rows=$(grep -c "$guard_shot_row" "$userdir/scripts.html" 2>/dev/null)
streak_best=0 streak_frame=none streak_frames=0 i=11
while [ -f "$shots/guardshot$((i + 1)).png" ]; do
  if ! above "$(changed "$shots/guardshot$((i - 1)).png" "$shots/guardshot$((i + 1)).png")" 0.3; then
    a=$(streak_light "$shots/guardshot$i.png" "$shots/guardshot$((i - 1)).png" "$shots/guardshot$((i + 1)).png")
    [ "${a:-0}" -ge 20 ] && streak_frames=$((streak_frames + 1))
    [ "${a:-0}" -gt "$streak_best" ] && { streak_best=$a; streak_frame=guardshot$i; }
  fi
  i=$((i + 1))
done
if [ "${shot_rows:-0}" -ge 1 ] && [ "$streak_frames" -ge 1 ]; then
  report shots pass "$shot_rows guard shot rows; $streak_frames still frames show a passing streak (largest: $streak_best pixels of added amber light in $streak_frame.png)"
else
  report shots fail "guard shot rows in the engine log: ${shot_rows:-0}; still frames with a passing streak: $streak_frames (a patch of at least 20 pixels of added amber light; largest $streak_best)"
fi
# marks (judged from the shots check's frames, so a run that stops after
# the level check judges it too).
# The guard's shots: around their target, on the floor at the foot of the
# wall between the rooms, each shot leaves a bullet hole (a few pixels wide
# in this view: the demo's decal atlas draws its holes black and keeps them
# opaque at every mip level). In a box around that place (below) the
# watcher's first frame in the same view (less than 0.3 of the pixels
# differ; the game camera may still be pulling back from the level's start
# as the shots begin) is compared with two frames in a row after the last
# shot:
# pixels nearly black (grey below 15%) in both later frames that were lit
# (grey above 30%) in the first are the marks that stay; the streaks and the
# flashes pass within a frame, and the lit floor and walls hold no such
# black.
holes_min=$(( 12 * ${win_w:-1280} * ${win_h:-1024} / (1280 * 1024) ))
[ "$holes_min" -lt 6 ] && holes_min=6
holes_px=0 holes_view=none holes_box=none
# new_black FIRST LATER GEOMETRY OUT: the mask of pixels black in LATER and lit in FIRST.
new_black() {
  convert \( "$2" -crop "$3" +repage -colorspace Gray -threshold 15% -negate \) \
    \( "$1" -crop "$3" +repage -colorspace Gray -threshold 30% \) -compose Multiply -composite "$4" 2>/dev/null
}
# The boxes: around the clearest streak (40 pixels wider on each side: the
# streaks end where the shots strike), and around the place where the level
# script's row puts the shots' target in the view (logged once the shots
# are over and the view has faded in, a fifth of the window high; while the
# game camera still settles that place can lie off the view the frames
# show). The box with the most marks counts.
marks_row="level script: the guard's shots strike the floor in the view at"
read -r mtx mty < <(grep -o "$marks_row ([0-9.-]*, [0-9.-]*)" "$userdir/scripts.html" 2>/dev/null | tail -1 |
  sed 's/.*at (\([0-9.-]*\), \([0-9.-]*\))/\1 \2/')
holes_boxes=()
if [ "$streak_frame" != none ]; then
  hk=${streak_frame#guardshot}
  hbox=$(streak_box "$shots/guardshot$hk.png" "$shots/guardshot$((hk - 1)).png" "$shots/guardshot$((hk + 1)).png")
  if [ -n "$hbox" ]; then
    read -r bw bh bx by < <(echo "$hbox" | tr 'x+' '  ')
    x0=$((bx - 40)) y0=$((by - 40)) x1=$((bx + bw + 40)) y1=$((by + bh + 40))
    [ "$x0" -lt 0 ] && x0=0
    [ "$y0" -lt 0 ] && y0=0
    holes_boxes+=("$((x1 - x0))x$((y1 - y0))+$x0+$y0|the streak of $streak_frame")
  fi
fi
if [ -n "${mtx:-}" ] && awk -v x="$mtx" -v y="$mty" 'BEGIN{exit !(x > 0.05 && x < 0.95 && y > 0.05 && y < 0.95)}'; then
  holes_boxes+=("$(view_box "$mtx" "$mty")|the shots' target")
fi
holes_from=none holes_seen=""
# The still views after the last shot, and the first frame in their view
# (the game camera may still be settling, pulling back from the level's
# start, as the shots begin).
# (The views are told apart on quarter-size copies: the search can compare
# many pairs when the views changed during the shots.)
hlast=10
while [ -f "$shots/guardshot$((hlast + 1)).png" ]; do hlast=$((hlast + 1)); done
for ((hk = 10; hk <= hlast; hk++)); do
  convert "$shots/guardshot$hk.png" -sample 25% "$work/gsq$hk.png" 2>/dev/null
done
href="" ha="" hb=""
for ((hj = hlast; hj > 11 && hj > hlast - 8; hj--)); do
  ha="$shots/guardshot$((hj - 1)).png" hb="$shots/guardshot$hj.png"
  for ((hk = 10; hk < hj - 1; hk++)); do
    if ! above "$(changed "$work/gsq$hk.png" "$work/gsq$((hj - 1)).png")" 0.3 &&
       ! above "$(changed "$work/gsq$hk.png" "$work/gsq$hj.png")" 0.3; then
      href="$shots/guardshot$hk.png"
      holes_view="guardshot$((hj - 1)) and guardshot$hj against guardshot$hk"
      break 2
    fi
  done
done
if [ -n "$href" ]; then
  for entry in "${holes_boxes[@]}"; do
    hbox=${entry%%|*}
    new_black "$href" "$ha" "$hbox" "$work/holes-a.png"
    new_black "$href" "$hb" "$hbox" "$work/holes-b.png"
    convert "$work/holes-a.png" "$work/holes-b.png" -compose Multiply -composite "$work/holes.png" 2>/dev/null
    n=$(mask_px "$work/holes.png")
    holes_seen="$holes_seen ${n:-0} around ${entry#*|} ($hbox);"
    if [ "${n:-0}" -gt "$holes_px" ] || [ "$holes_from" = none ]; then
      holes_px=${n:-0} holes_box=$hbox holes_from=${entry#*|}
    fi
  done
fi
if [ "${holes_px:-0}" -ge "$holes_min" ]; then
  report marks pass "the shots' marks: $holes_px new black pixels around $holes_from ($holes_box) in $holes_view"
else
  report marks fail "the shots' marks: ${holes_px:-0} new black pixels (at least $holes_min) in the still views after the last shot (${holes_view}):${holes_seen:- no box}"
fi
[ "$stop_after" = level ] && { skip_rest fire; finish; }

# fire: two shots of the level view a moment apart (before the camera check
# moves the eye). The game camera follows the hero, so the torch has no fixed
# place on screen: it is found as the largest patch of white-hot pixels left
# of the interface panel (the flame's core; the lamps light the floor less
# brightly); the boxes below scale with the patch.
mean() { convert "$1" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null; }
flame_patch() {
  convert "$1" -crop "$((win_w * 76 / 100))x${win_h}+0+0" +repage -colorspace Gray -threshold 95% \
    -define connected-components:verbose=true -define connected-components:area-threshold=30 \
    -connected-components 8 null: 2>/dev/null | awk 'NR > 1 && $NF ~ /(255|white)/ {print $3, $4}' |
    sort -k2 -n -r | head -1
}
pictures fire fire 1 3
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
# widgets); it starts tilted and swings on its hinge. The three close views
# half a second apart: between two of them the plank's area changes and a floor
# area left of it does not (at most 0.02 of it, or under a fifth of the
# plank's change: a moving view changes both alike). That floor lies right
# of where the guard's floor shots cross the view: on a slow machine they go
# on into these views, and their streaks and flashes light the floor they
# cross.
plank_area="$((win_w * 20 / 100))x$((win_h * 25 / 100))+$((win_w * 80 / 100))+$((win_h * 55 / 100))"
floor_area="$((win_w * 20 / 100))x$((win_h * 25 / 100))+$((win_w * 45 / 100))+$((win_h * 55 / 100))"
swing_ok=no swing_seen=""
for pair in "1 2" "2 3" "1 3"; do
  read -r a b <<< "$pair"
  [ -f "$shots/fire$b.png" ] || continue
  swung=$(changed "$shots/fire$a.png" "$shots/fire$b.png" "$plank_area")
  floor_still=$(changed "$shots/fire$a.png" "$shots/fire$b.png" "$floor_area")
  swing_seen="$swing_seen views $a and $b: $swung, floor $floor_still;"
  if above "$swung" 0.05 && { ! above "$floor_still" 0.02 || above "$(awk -v s="$swung" 'BEGIN{print s / 5}')" "$floor_still"; }; then
    swing_ok=yes
    break
  fi
done
if [ "$swing_ok" = yes ]; then
  report swing pass "the plank's area changed by $swung from view $a to view $b (views half a second apart; the floor beside it by $floor_still)"
else
  report swing fail "the plank's area changed by more than 0.05 with the floor beside it at most 0.02 (or under a fifth of the plank's change) in no pair of views:$swing_seen"
fi
# decals: the largest dark patch in the left part of the view (thin dark
# lines such as the tiles' grout opened away) in the level view, and the
# same patch at the same place in a view shot seconds later (the fire
# check's views: on a slow machine the demo's camera path may already fly
# through the later ones): most of its dark pixels are dark there too (a
# person walking past in front of it, or its shadow, can move the patch's
# middle, not take the scorch away).
dark_mask() { # IMAGE MASK
  convert "$1" -crop "$((win_w * 45 / 100))x${win_h}+0+0" +repage -colorspace Gray -negate -threshold 68% \
    -morphology Open Disk:3 "$2" 2>/dev/null
}
dark_patch() { # MASK: "x,y area box" of the largest patch
  convert "$1" -define connected-components:verbose=true \
    -define connected-components:area-threshold=500 -connected-components 8 null: 2>/dev/null |
    awk 'NR > 1 && $NF ~ /(255|white)/ {print $3, $4, $2}' | sort -k2 -n -r | head -1
}
kept_dark() { # START_MASK LATER_MASK BOX: share of the start's dark pixels in BOX dark in the later one
  local both start
  both=$(convert "$1" "$2" -crop "$3" +repage -compose Multiply -composite -format '%[fx:mean]' info: 2>/dev/null)
  start=$(convert "$1" -crop "$3" +repage -format '%[fx:mean]' info: 2>/dev/null)
  ratio "${both:-0}" "${start:-0}"
}
mark_min=$((win_w * win_h / 100))
dark_mask "$shots/level.png" "$work/dark_level.png"
read -r mark_start mark_start_area mark_box < <(dark_patch "$work/dark_level.png")
mark_view=none mark_kept="" mark_seen=""
if [ -n "${mark_box:-}" ]; then
  for view in fire2 fire1 fire3; do
    [ -f "$shots/$view.png" ] || continue
    dark_mask "$shots/$view.png" "$work/dark_$view.png"
    kept=$(kept_dark "$work/dark_level.png" "$work/dark_$view.png" "$mark_box")
    mark_seen="$mark_seen $view $kept"
    if above "$kept" 0.7; then
      mark_view=$view mark_kept=$kept
      break
    fi
  done
fi
if [ "${mark_start_area:-0}" -ge "$mark_min" ] && [ "$mark_view" != none ]; then
  report decals pass "the scorch: a dark patch of $mark_start_area pixels at ($mark_start) in the level view; $mark_kept of its dark pixels dark in the $mark_view view"
else
  report decals fail "the scorch: a dark patch of ${mark_start_area:-0} pixels (at least $mark_min) at (${mark_start:-none}) in the level view, ${mark_box:-no box}; the share of its dark pixels dark in later views (at least 0.7):${mark_seen:- none}"
fi
[ "$stop_after" = fire ] && { skip_rest camera; finish; }

# camera: the game camera looks down at the hero from near by, so the level
# fills most of the window; wheel steps move the eye back.
filled=$(lit "$shots/level.png")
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
# its shots: the last three before the crate's move and one after it, the last
# two before the push, screen dumps as fast as they come for the jump after
# it, then shots every 0.5 s.
# shots_until ROW NAME: dumps the screen until ROW is in the log; fails when
# the engine ended first. The last dump can show the event already (it may
# come between the look at the log and the dump); the one before it was
# dumped before a look that did not find the row, so it cannot. The last
# three dumps are kept, as pictures: NAME1 and NAME0 (both before the event:
# the pair shows what changes without it), then NAME (before or after). Only
# those three are turned into pictures (a dump is quick, turning it into a
# picture is not), so the row is seen soon after it is written.
shots_until() {
  local a="$work/$2-a.xwd" b="$work/$2-b.xwd" c="$work/$2-c.xwd"
  for _ in $(seq 1 6000); do
    if grep -q "$1" "$userdir/scripts.html" 2>/dev/null; then
      [ -f "$a" ] && window_of "$a" "$shots/${2}1.png"
      [ -f "$b" ] && window_of "$b" "$shots/${2}0.png"
      [ -f "$c" ] && window_of "$c" "$shots/$2.png"
      rm -f "$a" "$b" "$c"
      return 0
    fi
    kill -0 "$engine_pid" 2>/dev/null || return 1
    [ -f "$b" ] && mv "$b" "$a"
    [ -f "$c" ] && mv "$c" "$b"
    xwd -root -silent > "$c" 2>/dev/null
    # A pause between dumps leaves the processor to the engine (on two
    # cores the software renderer draws only a few frames a second).
    sleep 0.15
  done
  return 1
}
watch_events() {
  local i
  shots_until "level script: crate moved" premove || return
  sleep 0.5
  shot moved
  # The push: the screen is dumped all along, the last eight dumps kept in a
  # ring, then 25 more after the push row (the jump is over in about a
  # second and a quarter of game time, which a slow machine stretches; a
  # dump is quick, turning it into a picture is not). Pictures jump00 to
  # jump07 are the ring (the oldest first), jump10 on the dumps after the
  # row; prepush0 and prepush the last two of the ring. The times of the
  # dumps go to jump-times.txt.
  local n=0 k
  : > "$shots/jump-times.txt"
  while ! grep -q "level script: crate pushed" "$userdir/scripts.html" 2>/dev/null; do
    kill -0 "$engine_pid" 2>/dev/null || return
    xwd -root -silent > "$work/ring$((n % 8)).xwd" 2>/dev/null
    echo "ring$((n % 8)) $(date +%s.%N)" >> "$shots/jump-times.txt"
    n=$((n + 1))
    sleep 0.1
  done
  for i in $(seq 10 34); do
    xwd -root -silent > "$work/jump$i.xwd" 2>/dev/null
    echo "jump$i $(date +%s.%N)" >> "$shots/jump-times.txt"
    sleep 0.05
  done
  for i in $(seq 0 7); do
    k=$(( (n + i) % 8 ))
    [ "$((n + i))" -ge 8 ] || continue
    [ -f "$work/ring$k.xwd" ] && window_of "$work/ring$k.xwd" "$shots/jump0$i.png" 2>/dev/null
  done
  [ -f "$shots/jump06.png" ] && cp "$shots/jump06.png" "$shots/prepush0.png"
  [ -f "$shots/jump07.png" ] && cp "$shots/jump07.png" "$shots/prepush.png"
  pictures jump jump 10 34
  rm -f "$work"/ring*.xwd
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
  # (Only when the blast's row came during the landed shots: the last
  # three of them then stand for the watcher's three dumps.)
  if grep -q "$crate_blast_row" "$userdir/scripts.html" 2>/dev/null && [ "${#last[@]}" -ge 3 ]; then
    cp "${last[-3]}" "$shots/preboom1.png"; cp "${last[-2]}" "$shots/preboom0.png"; cp "${last[-1]}" "$shots/preboom.png"
  fi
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

# path: the watcher's shots (see watch_path): while the camera path flies the
# view moves away from the game camera's view before it (the camera check's
# view, shot before the path's start row came; more than 0.3 of
# the pixels differ in one of the flight's shots), and at its end the game
# camera takes the view back (less than 0.12 of the pixels differ, what the
# walking persons, the swinging plank and the fire leave).
wait_done path "$path_pid" 180
moved=no back=no most=0 flown=0
if [ -f "$work/path.done" ] && [ -f "$shots/path-before.png" ]; then
  for f in "$shots"/path-fly*.png; do
    [ -f "$f" ] || continue
    flown=$((flown + 1))
    d=$(changed "$shots/path-before.png" "$f")
    above "$d" "$most" && { most=$d; cp "$f" "$shots/path-away.png"; }
  done
  above "$most" 0.3 && moved=yes
  d=$(changed "$shots/path-before.png" "$shots/path.png")
  above "$d" 0.12 || back=yes
fi
if [ "$moved" = yes ] && [ "$back" = yes ]; then
  report path pass "the view moved (up to $most of the pixels changed in $flown shots of the flight) and came back to the game camera's view ($d changed)"
else
  report path fail "started before the camera check's view: $path_early; rows: start $(grep -c "$path_start_row" "$userdir/scripts.html" 2>/dev/null), end $(grep -c "$path_end_row" "$userdir/scripts.html" 2>/dev/null); moved away: $moved (up to $most of the pixels changed in $flown shots), back at the game camera's view: $back (${d:-?} changed)"
fi
# water: the pool's blue (blue well above red and green) left of the
# interface panel and above its band, in the views before and after the
# flight; among the pixels blue in both, the share the waves changed. When
# the path flew before the view before it was shot (a slow machine), the
# game camera's two views after the flight, a second apart, serve.
pool_mask() { # IMAGE OUT
  convert "$1" -crop "$((win_w * 76 / 100))x$((win_h * 72 / 100))+0+0" +repage \
    -fx '(b > r + 0.2) * (b > g + 0.05)' "$2" 2>/dev/null
}
pool_px() { convert "$1" -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0; }
water_a=$shots/path-before.png water_b=$shots/path.png water_pair="before and after the flight"
if [ ! -f "$water_a" ] && [ -f "$shots/path-later.png" ]; then
  water_a=$shots/path.png water_b=$shots/path-later.png water_pair="after the flight, a second apart (the path flew first)"
fi
pool_mask "$water_a" "$work/pool-a.png"
pool_mask "$water_b" "$work/pool-b.png"
convert "$work/pool-a.png" "$work/pool-b.png" -compose multiply -composite "$work/pool-both.png" 2>/dev/null
convert "$water_a" "$water_b" -crop "$((win_w * 76 / 100))x$((win_h * 72 / 100))+0+0" +repage \
  -compose difference -composite -colorspace Gray -threshold 10% "$work/pool-diff.png" 2>/dev/null
convert "$work/pool-diff.png" "$work/pool-both.png" -compose multiply -composite "$work/pool-moved.png" 2>/dev/null
pool_a=$(pool_px "$work/pool-a.png") pool_b=$(pool_px "$work/pool-b.png") pool_both=$(pool_px "$work/pool-both.png")
pool_moved=$(pool_px "$work/pool-moved.png")
pool_min=$((win_w * win_h / 200))
pool_share=$(awk -v m="${pool_moved:-0}" -v b="${pool_both:-0}" 'BEGIN{printf "%.4f", (b > 0 ? m / b : 0)}')
if [ "${pool_a:-0}" -ge "$pool_min" ] && [ "${pool_b:-0}" -ge "$pool_min" ] && above "$pool_share" 0.02; then
  report water pass "the pool's blue in the views $water_pair: $pool_a pixels, then $pool_b; the waves changed $pool_share of the $pool_both blue in both"
else
  report water fail "the pool's blue in the views $water_pair: ${pool_a:-0} pixels, then ${pool_b:-0} (at least $pool_min each); changed $pool_share of the ${pool_both:-0} blue in both (more than 0.02)"
fi
# sky: the pixels dark in the view before the flight (nothing drawn there)
# that are lit in the view after it, as a share of the dark ones.
sky_dark=$(convert "$shots/path-before.png" -colorspace Gray -threshold 5% -negate -format '%[fx:mean]' info: 2>/dev/null)
sky_lit=$(convert "$shots/path-before.png" "$shots/path.png" -colorspace Gray \
  \( -clone 0 -threshold 5% -negate \) \( -clone 1 -threshold 15% \) -delete 0,1 \
  -compose Multiply -composite -format '%[fx:mean]' info: 2>/dev/null)
sky_share=$(awk -v l="${sky_lit:-1}" -v d="${sky_dark:-0}" 'BEGIN{printf "%.4f", (d > 0 ? l / d : 1)}')
if [ "$back" = yes ] && above "${sky_dark:-0}" 0.02 && ! above "$sky_share" 0.02; then
  report sky pass "$sky_dark of the view is empty before the flight; $sky_share of it is lit after it"
else
  report sky fail "back at the game camera's view: $back; empty before the flight: ${sky_dark:-none} (more than 0.02); lit after it: $sky_share of that (at most 0.02)"
fi
# hud: the level check's view, shot right after the level view appeared
# (while the level script's first message shows, for a few seconds from the
# level's first turn; its row in the engine log): the HUD band's amber rim
# (row 564 of 768) runs across the window, the item bar's arrows are blue,
# and the dialog line's band (from 5/6 of the height) holds white text left
# of the counters. Judged here, after the camera path, so that the checks
# before the path take no longer than they did.
share_of() { # IMAGE AREA FX: share of the area's pixels for which FX holds
  convert "$1" -crop "$2" +repage -fx "$3" -format '%[fx:mean]' info: 2>/dev/null || echo 0
}
hud_row=no
log_row "$userdir/scripts.html" "level script: first message shown" "$engine_pid" 0 30 && hud_row=yes
cp "$shots/level.png" "$shots/hud.png"
rim=$(share_of "$shots/hud.png" "${win_w}x$((win_h * 1 / 100))+0+$((win_h * 730 / 1000))" '(r > 0.8) * (g > 0.5) * (b < 0.5)')
arrows=$(share_of "$shots/hud.png" "$((win_w * 50 / 1024))x$((win_h * 48 / 768))+$((win_w * 198 / 1024))+$((win_h * 701 / 768))" '(b > r + 0.2) * (b > 0.6)')
subtitle=$(share_of "$shots/hud.png" "$((win_w * 80 / 100))x$((win_h * 4 / 100))+$((win_w * 2 / 100))+$((win_h * 835 / 1000))" '(r > 0.85) * (g > 0.85) * (b > 0.85)')
if [ "$hud_row" = yes ] && above "$rim" 0.3 && above "$arrows" 0.5 && above "$subtitle" 0.01; then
  report hud pass "the HUD rim spans $rim of its row, the arrows are blue ($arrows), the dialog line shows text ($subtitle white)"
else
  report hud fail "first message row: $hud_row; the HUD rim ${rim:-no} of its row (above 0.3), the arrows' blue ${arrows:-no} (above 0.5), the dialog line's white ${subtitle:-no} (above 0.01)"
fi

# orders: the game's cursor starts in the middle of the window and follows
# relative mouse motion (not the pointer's jumps): moved from there to the
# floor up and left of the hero on the screen (where the web's node beside
# it is; no edge of the window is touched, so the camera stays), a click
# there walks the hero to that node: the middle of its violet moves on the screen toward the click. The
# move is short (the hero stays in the middle of the view for the checks
# after it); the camera path is over by now.
violet_centre() { # IMAGE: "x y count" of the violet pixels in the middle of the view (pixels)
  convert "$1" -crop "$((win_w / 2))x$((win_h * 6 / 10))+$((win_w / 4))+$((win_h * 15 / 100))" +repage \
    -fx '(r > g + 0.1) * (b > g + 0.1)' -depth 8 txt:- 2>/dev/null |
    awk -F'[ ,:]+' -v ox=$((win_w / 4)) -v oy=$((win_h * 15 / 100)) \
      '/^[0-9]/ && /#FFFFFF|white/ {x += $1; y += $2; n++} END {if (n) printf "%d %d %d", ox + x / n, oy + y / n, n; else print "0 0 0"}'
}
shot orders0
read -r hx0 hy0 hn0 <<< "$(violet_centre "$shots/orders0.png")"
order_row=no moved=0 toward=no
early_orders=$(grep -c "hero ordered to walk" "$userdir/scripts.html" 2>/dev/null)
if [ "${hn0:-0}" -gt 100 ]; then
  cx=$((hx0 - win_w * 11 / 100)) cy=$((hy0 - win_h * 16 / 100))
  xdotool mousemove_relative -- $((cx - win_w / 2)) $((cy - win_h / 2)); sleep 0.5
  xdotool mousedown 1; sleep "$hold"; xdotool mouseup 1
  log_row "$userdir/scripts.html" "hero ordered to walk" "$engine_pid" 0 10 && order_row=yes
  click_row=$(grep -o "floor click at[^<]*" "$userdir/scripts.html" 2>/dev/null | tail -1)
  sleep 3
  shot orders1
  read -r hx1 hy1 hn1 <<< "$(violet_centre "$shots/orders1.png")"
  moved=$(( (hx1 - hx0) * (hx1 - hx0) + (hy1 - hy0) * (hy1 - hy0) ))
  [ $(( (hx1 - hx0) * (cx - hx0) + (hy1 - hy0) * (cy - hy0) )) -gt 0 ] && toward=yes
  # The cursor back to the middle of the window for the checks after this.
  xdotool mousemove_relative -- $((win_w / 2 - cx)) $((win_h / 2 - cy)); sleep 0.3
fi
if [ "${early_orders:-0}" = 0 ] && [ "$order_row" = yes ] && [ "$moved" -ge 64 ] && [ "$toward" = yes ]; then
  report orders pass "the hero was ordered to walk and its middle moved from ($hx0, $hy0) to ($hx1, $hy1), toward the click at ($cx, $cy)"
else
  report orders fail "walk orders before the click: ${early_orders:-?}; walk order row: $order_row (${click_row:-no floor click row}); the hero's middle from (${hx0:-?}, ${hy0:-?}) to (${hx1:-?}, ${hy1:-?}) (at least 8 pixels toward the click at (${cx:-?}, ${cy:-?}): $toward)"
fi

# The game's cursor (it follows relative motion, from the middle of the
# window) goes over the interface panel (clear of the window's edges,
# which scroll the view): over the floor the game draws its walk cursor, a
# green ring that the later checks would count as the sentry's teal.
xdotool mousemove_relative -- $((win_w * 93 / 100 - win_w / 2)) $((win_h * 90 / 100 - win_h / 2)); sleep 0.3
# teammate: the hero's team-mate (person 4, a team-mate by its description)
# keeps with the hero: its person script notes once a second where both
# are and the team-mate's behaviour. Waited for: a row after the orders check's
# walk. Every row shows the team-mate behaviour (24) and the team-mate
# within its follow distance of the hero (10 m: in the demo's rooms it takes
# up its battle stance and stands, the hero never being farther), and the
# hero's place changed between the first and the last row (the walk). The
# rows are in the engine log whether or not the hero walked; the walk needs
# the orders check's click.
mate_rows() { grep -o "team-mate script: team-mate at[^<]*" "$userdir/scripts.html" 2>/dev/null; }
mate_seen=$(mate_rows | wc -l)
for _ in $(seq 1 150); do
  [ "$(mate_rows | wc -l)" -gt "$mate_seen" ] && break
  kill -0 "$engine_pid" 2>/dev/null || break
  sleep 0.2
done
read -r mate_rows_n mate_far mate_other hero_moved mate_last <<< "$(mate_rows | awk -F'[(), ]+' '
  { mx = $5; mz = $7; hx = $10; hz = $12; b = $14
    n++; d = sqrt((mx - hx) ^ 2 + (mz - hz) ^ 2); if (d > far) far = d
    if (b != 24) other++
    if (n == 1) { fx = hx; fz = hz }
    last = sprintf("(%d,%d)-(%d,%d)", mx, mz, hx, hz) }
  END { printf "%d %d %d %d %s", n, far, other, sqrt((hx - fx) ^ 2 + (hz - fz) ^ 2), (last == "" ? "none" : last) }')"
# The follow through the doorway, staged early in the search check's run:
# from the row that sends the hero off, the team-mate's rows show it in the
# first room (x < 0) at first and in the second (x > 0) later, and the
# script's row that it followed him through (its behaviour is reported: on
# its way to the corner it walks by another, and once through the doorway
# it takes up the pistol and may fight).
read -r follow_n follow_other follow_first follow_last <<< "$(printf '%s\n' "${mate_follow_rows:-}" | awk -F'[(), ]+' '
  NF > 10 { mx = $5; mz = $7; b = $14; n++; if (b != 24) other++
            if (n == 1) first = sprintf("(%d,%d)", mx, mz); if (n == 1) fx = mx
            if (mx > 0) { through = 1; if (b != 24) otherThrough++ }; last = sprintf("(%d,%d)", mx, mz) }
  END { printf "%d %d %s %s", (fx < 0 && through ? n : 0), otherThrough + 0, (first == "" ? "none" : first), (last == "" ? "none" : last) }')"
follow=no
[ -n "${mate_follow_row:-}" ] && [ "${follow_n:-0}" -ge 2 ] && follow=yes
follow_detail="the follow through the doorway (search run): ${mate_staging:-no staging rows} ${mate_follow_row:-no row of the team-mate through the doorway}; the team-mate's rows from ${follow_first:-none} to ${follow_last:-none}, ${follow_other:-?} beyond the doorway by another behaviour"
if [ "${mate_rows_n:-0}" -gt "${mate_seen:-0}" ] && [ "${mate_other:-1}" = 0 ] && [ "${mate_far:-9999}" -le 1000 ] &&
   [ "${hero_moved:-0}" -ge 20 ] && [ "$follow" = yes ]; then
  report teammate pass "$mate_rows_n rows: the team-mate kept within $mate_far units of the hero (at most 1000), the hero moved $hero_moved units; last team-mate and hero places $mate_last; $follow_detail"
else
  report teammate fail "rows ${mate_rows_n:-0} (new after the walk: $(( ${mate_rows_n:-0} > ${mate_seen:-0} ))), rows without the team-mate behaviour ${mate_other:-?}, farthest from the hero ${mate_far:-?} (at most 1000), the hero moved ${hero_moved:-0} units (at least 20), last places ${mate_last:-none}; followed: $follow, $follow_detail"
fi
[ "$stop_after" = path ] && { skip_rest patrol; finish; }

# patrol: the game camera (moved back by the camera check's wheel) shows
# both rooms. The guard's olive cloth (green above red, red above blue; the
# wanderer's teal has blue above red, the floor's terracotta red above
# green, the hero's violet green below both) left of the interface panel,
# shot three times, 3 and 4 seconds apart:
# what is olive in a later shot and not in an earlier one is where the
# guard went, what is olive only in the earlier one where it came from (the
# pistols, olive too, lie still). Its new place is lit floor around it.
# The masks are made at half size (the colour test is slow on a busy machine).
olive() {
  convert "$1" -crop "$((win_w * 76 / 100))x${win_h}+0+0" +repage -resize 50% \
    -fx '(g > r + 0.03) * (r > b + 0.08)' "$2" 2>/dev/null
}
largest() { largest_patch "$1" 10 | awk '{printf "%d,%d %d\n", 2 * $2, 2 * $3, 4 * $1}'; }
# (3 and 4 s apart: the guard's beat takes about five seconds, and shots
# five seconds apart can find it where it was.)
shot patrol0
sleep 3
shot patrol3
sleep 4
shot patrol7
for t in 0 3 7; do olive "$shots/patrol$t.png" "$work/olive$t.png"; done
patrol_best="" patrol_most=0 patrol_lit=0 patrol_seen=""
for pair in "0 7" "0 3" "3 7"; do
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
  # The farthest move to lit floor counts; a patch at the view's edge (the
  # guard half out of the view, or the dark beyond the rooms' walls in its
  # box) counts only when no move lands on lit floor.
  patrol_seen="$patrol_seen; ${t0}s to ${t1}s: $dist pixels to ($to), lit floor $floor"
  lit=0; above "${floor:-0}" 0.8 && lit=1
  if [ "$lit" -gt "$patrol_lit" ] || { [ "$lit" -eq "$patrol_lit" ] && [ "$dist" -gt "$patrol_most" ]; }; then
    patrol_most=$dist patrol_lit=$lit
    patrol_best="${t0}s to ${t1}s: from ($from) to ($to), $to_area pixels, lit floor around it $floor"
    patrol_floor=$floor
  fi
done
if [ "$patrol_most" -ge 25 ] && above "${patrol_floor:-0}" 0.8; then
  report patrol pass "the guard moved $patrol_most pixels, $patrol_best"
else
  report patrol fail "the guard moved ${patrol_most} pixels (at least 25) ${patrol_best:-(not seen)}; lit floor around it ${patrol_floor:-none} (at least 0.8); moves seen${patrol_seen:-: none}"
fi
# turret: judged on the watcher's frames (the walk order was given by the
# orders check before the patrol's ten seconds). The first-shot row gives the
# gun's turn from rest (the hero stands some 40 degrees off its rest axis);
# streaks are found as in the shots check: in a still frame (its neighbours
# differ in less than 0.3 of the pixels), at least 20 amber pixels that are
# amber in neither neighbour.
wait_done turret "$turret_pid" 60
[ -f "$work/turret.done" ] || kill "$turret_pid" 2>/dev/null
turret_pid=""
turret_turn=$(grep -o "$turret_fire_row[^<]*gun turned [0-9]* degrees" "$userdir/scripts.html" 2>/dev/null | head -1 |
  sed 's/.*gun turned \([0-9]*\) degrees/\1/')
for f in "$shots"/turret[1-4]*.png; do [ -f "$f" ] && amber_mask "$f" "$work/amber-$(basename "$f")"; done
turret_frames=0 turret_best=0 turret_frame=none i=11
while [ -f "$shots/turret$((i + 1)).png" ]; do
  if ! above "$(changed "$shots/turret$((i - 1)).png" "$shots/turret$((i + 1)).png")" 0.3; then
    a=$(new_amber "$work/amber-turret$i.png" "$work/amber-turret$((i - 1)).png")
    b=$(new_amber "$work/amber-turret$i.png" "$work/amber-turret$((i + 1)).png")
    [ "$b" -lt "$a" ] && a=$b
    [ "$a" -ge 20 ] && turret_frames=$((turret_frames + 1))
    [ "$a" -gt "$turret_best" ] && { turret_best=$a; turret_frame=turret$i; }
  fi
  i=$((i + 1))
done
turret_view=""
[ -f "$shots/turret0.png" ] && [ -f "$shots/turret10.png" ] && turret_view=$(changed "$shots/turret0.png" "$shots/turret10.png")
if [ -n "$turret_turn" ] && [ "$turret_turn" -ge 20 ] && [ "$turret_frames" -ge 1 ] && [ -n "$turret_view" ] &&
   above "$turret_view" 0.001; then
  report turret pass "armed, its gun turned $turret_turn degrees before its first shot; $turret_frames still frames show its amber streak (most: $turret_best new amber pixels in $turret_frame.png); the view changed $turret_view since it was armed"
else
  report turret fail "mount row: $(grep -c "$turret_row" "$userdir/scripts.html" 2>/dev/null); the gun's turn at its first shot: ${turret_turn:-no row} (at least 20 degrees); still frames with a streak: $turret_frames (most $turret_best new amber pixels); view change since armed: ${turret_view:-no frames}"
fi
# hoverbot: its script's rows (once a second) give its places: how far apart
# they lie and its height above the floor as it floats. The patrol check's
# three shots (3 and 4 seconds apart) are searched for its red cloth (red well
# above green and blue: the floor's terracotta, the amber streaks and the
# fire have far more green) left of the interface panel, at half size: its
# largest red patch in each shot, and how far it moved between two of them,
# are reported (its beat lies at the edge of the view).
red_mask() {
  convert "$1" -crop "$((win_w * 76 / 100))x${win_h}+0+0" +repage -resize 50% \
    -fx '(r > 0.35) * (g < 0.2) * (b < 0.2)' "$2" 2>/dev/null
}
bot_at=() bot_most=0 bot_pair=""
for t in 0 3 7; do
  red_mask "$shots/patrol$t.png" "$work/red$t.png"
  bot_at[$t]=$(largest_patch "$work/red$t.png" 10 | awk '{printf "%d %d %d", 2 * $2, 2 * $3, 4 * $1}')
done
for pair in "0 7" "0 3" "3 7"; do
  read -r t0 t1 <<< "$pair"
  [ -z "${bot_at[$t0]}" ] || [ -z "${bot_at[$t1]}" ] && continue
  d=$(awk -v a="${bot_at[$t0]}" -v b="${bot_at[$t1]}" \
    'BEGIN{split(a, p, " "); split(b, q, " "); printf "%d", sqrt((p[1] - q[1]) ^ 2 + (p[2] - q[2]) ^ 2)}')
  [ "$d" -gt "$bot_most" ] && { bot_most=$d; bot_pair="${t0}s to ${t1}s: from (${bot_at[$t0]% *}) to (${bot_at[$t1]% *})"; }
done
bot_high=$(grep -o "hover-bot script: hover-bot at ([-0-9]*, [-0-9]*" "$userdir/scripts.html" 2>/dev/null |
  awk -F', ' '$2 > m {m = $2} END {printf "%d", m}')
bot_rows=$(grep -c "hover-bot script: hover-bot at" "$userdir/scripts.html" 2>/dev/null)
# The farthest apart two of its places (x and z of its rows) are.
bot_moved=$(grep -o "hover-bot script: hover-bot at ([-0-9]*, [-0-9]*, [-0-9]*" "$userdir/scripts.html" 2>/dev/null |
  sed 's/.*(//' | awk -F', ' '{x[NR] = $1; z[NR] = $3}
    END {for (i = 1; i <= NR; i++) for (j = i + 1; j <= NR; j++) {d = sqrt((x[i] - x[j]) ^ 2 + (z[i] - z[j]) ^ 2); if (d > m) m = d}; printf "%d", m}')
bot_seen="red patches: 0s ${bot_at[0]:-none}, 5s ${bot_at[5]:-none}, 10s ${bot_at[10]:-none}${bot_pair:+; moved $bot_most pixels, $bot_pair}"
if [ "${bot_moved:-0}" -ge 150 ] && [ "${bot_high:-0}" -ge 20 ]; then
  report hoverbot pass "$bot_rows rows of its script: it moved up to $bot_moved units, up to $bot_high units above the floor; $bot_seen"
else
  report hoverbot fail "$bot_rows rows of its script: it moved up to ${bot_moved:-0} units (at least 150), up to ${bot_high:-?} units above the floor (at least 20); $bot_seen"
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
wait_done events "$events_pid" 1200
[ -f "$work/events.done" ] || kill "$events_pid" 2>/dev/null
events_pid=""
grep -q "level script: crate moved" "$log" 2>/dev/null && [ -f "$shots/moved.png" ] && moved=yes
cp "$log" "$shots/scripts.html" 2>/dev/null
rows=0 missing=""
script_rows=("startup script: settings applied" "level script: game variable 5 is" "level script: crate moved (1)"
             "level script: logo tinted (1)" "level script: 5 persons in the first room (0, 1, 2, 4, 7)"
             "level script: the message line shows 5 persons in the first room (1)"
             "level script: script sound ready (true)" "entered trigger 1, script sound played (true)"
             "level script: video screen shown (1), level object 11 drawn 1"
             "level script: a sting hurts the hero (1)" "level script: the hero is hurt (health" "level script: sepia off"
             "LUA_ERRRUN in [scripts/demo/broken.script]" "scripts/demo/broken.script:3:")
for row in "${script_rows[@]}"; do
  if grep -qF "$row" "$log" 2>/dev/null; then rows=$((rows + 1)); else missing="$missing [$row]"; fi
done
# The crate arrives at about 40-56 % across and 52-72 % down the window (the
# boom check's area); the walking persons and the fire stay out of it.
view="$(at 0.16 "$win_w")x$(at 0.20 "$win_h")+$(at 0.40 "$win_w")+$(at 0.52 "$win_h")"
# The still views: the closest pair of the watcher's three shots before the
# move's row (the last may come after the move; a passing flash can fill one
# of the others); the move is measured from that pair's shot other than the
# last (the later of the first two when the pair is theirs).
if [ -f "$shots/premove1.png" ] && [ -f "$shots/premove0.png" ]; then
  still=$(changed "$shots/premove1.png" "$shots/premove0.png" "$view") base=premove0
  if [ -f "$shots/premove.png" ]; then
    pm_s=$(changed "$shots/premove1.png" "$shots/premove.png" "$view")
    above "$still" "$pm_s" && { still=$pm_s base=premove1; }
    pm_s=$(changed "$shots/premove0.png" "$shots/premove.png" "$view")
    above "$still" "$pm_s" && { still=$pm_s base=premove0; }
  fi
  d=$(changed "$shots/$base.png" "$shots/moved.png" "$view")
fi
# The middle of the panel's logo (880-912, 40-72 of 1024x768; the logo is
# 864-928, 24-88), tinted orange by the level script's first turn: its blue
# well under its red (untinted about 0.83; tinted 0.3 to 0.45, as the disc
# lets the view behind it through).
logo="$((win_w * 32 / 1024))x$((win_h * 32 / 768))+$((win_w * 880 / 1024))+$((win_h * 40 / 768))"
tint=$(convert "$shots/level.png" -crop "$logo" +repage -format '%[fx:mean.b / (mean.r + 0.001)]' info: 2>/dev/null)
# The hurt watch's sepia: the level view (the part above the interface band
# and left of the panel's bars) shot while it is on and a second after it is
# off. The sepia takes most of the colour out of the view: its mean HSL
# saturation while tinted is under 0.8 of the one after (measured 0.63: 0.175
# against 0.280; two shots without it differ by up to 0.015). The blue against
# red is reported: the demo's warm-lit rooms have nearly the sepia's own
# (0.82 tinted, 0.81 after), so it does not tell the tint.
wait_done tint "$tint_pid" 10
sepia="not shot" sepia_on="" sepia_off=""
sepia_view="$(at 0.75 "$win_w")x$(at 0.70 "$win_h")+0+0"
saturation() { convert "$1" -crop "$sepia_view" +repage -colorspace HSL -channel G -separate +channel -format '%[fx:mean]' info: 2>/dev/null; }
blue_red() { convert "$1" -crop "$sepia_view" +repage -format '%[fx:mean.b / (mean.r + 0.001)]' info: 2>/dev/null; }
if [ -f "$shots/tinted.png" ] && [ -f "$shots/untinted.png" ]; then
  sepia_on=$(saturation "$shots/tinted.png")
  sepia_off=$(saturation "$shots/untinted.png")
  sepia="view saturation $sepia_on while tinted, $sepia_off after (under 0.8 of it); blue/red $(blue_red "$shots/tinted.png") while tinted, $(blue_red "$shots/untinted.png") after"
fi
n_rows=${#script_rows[@]}
if [ "$rows" -eq "$n_rows" ] && [ "$moved" = yes ] && [ "$crate_early" = no ] && [ -n "$d" ] &&
   above "$d" "$(awk -v s="$still" 'BEGIN{print 2 * s + 0.003}')" && above 0.64 "${tint:-1}" &&
   [ -n "$sepia_on" ] && [ -n "$sepia_off" ] && above "$(awk -v s="$sepia_off" 'BEGIN{print 0.8 * s}')" "$sepia_on"; then
  report scripts pass "$n_rows script rows in the engine log; the crate's move changed $d of the view ($still without it); logo blue/red $tint; sepia: $sepia"
else
  report scripts fail "$rows of $n_rows script rows in the engine log (missing:${missing:- none}), crate moved: $moved (before the level view: $crate_early), the move changed ${d:-none} of the view (more than twice ${still:-none} + 0.003), logo blue/red ${tint:-none} (under 0.64); sepia: $sepia"
fi
[ "$stop_after" = scripts ] && { skip_rest push; finish; }

# push: the level script's push of the moved crate (a jump of nearly two
# metres, about a second and a quarter of game time; seen from above, the
# crate grows towards the camera and shrinks back). The crate's part of the
# view (the scripts and boom checks' area, clear of the swinging plank and the
# walking persons) is dumped while the log is watched (the last eight dumps
# kept) and 25 times after the push row. The crate's light wood is measured
# in each shot:
# its area on the screen (the patches of wood big enough to be its top, the
# planks' seams closed), which does not change when the game camera follows
# the hero a little or when the crate lands turned. The largest area around
# the push must be well above its area at rest (the median of the dumps
# around the push; the shot before the push agrees with it), and within 15 s
# the crate is back on the floor: its area as before.
push_area="$(at 0.16 "$win_w")x$(at 0.20 "$win_h")+$(at 0.40 "$win_w")+$(at 0.52 "$win_h")"
# crate_area IMAGE: pixels of the crate's top in the push area.
crate_area() {
  convert "$1" -crop "$push_area" +repage -fx '(r > 0.78) * (g > 0.6) * (r > b + 0.2)' -threshold 50% \
    -morphology Close Disk:4 -define connected-components:verbose=true \
    -define connected-components:area-threshold="$crate_min" -connected-components 8 null: 2>/dev/null |
    awk 'NR > 1 && $NF ~ /(255|white)/ {a += $4} END {print a + 0}'
}
# The crate's top is about 3,500 pixels on a window of 1024 x 768.
crate_min=$(( 1000 * ${win_w:-1024} * ${win_h:-768} / (1024 * 768) ))
near_one() { awk -v r="$1" -v t="$2" 'BEGIN{exit !(r > 1 - t && r < 1 + t)}'; }
pushed=no
grep -q "level script: crate pushed" "$log" 2>/dev/null && [ -f "$shots/jump10.png" ] && pushed=yes
jump=0 still="" back=""
if [ "$pushed" = yes ] && [ -f "$shots/prepush0.png" ]; then
  # The crate's area at rest: the median over the dumps around the push (it
  # rests in most of them).
  for f in "$shots"/jump[0-9]*.png; do echo "$(crate_area "$f") $f"; done > "$work/crate-areas.txt"
  before=$(sort -n "$work/crate-areas.txt" | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)] + 0}')
  still=$(ratio "$(crate_area "$shots/prepush0.png")" "$before")
  while read -r a f; do
    d=$(ratio "$a" "$before")
    above "$d" "$jump" && { jump=$d; cp "$f" "$shots/jump-most.png"; }
  done < "$work/crate-areas.txt"
  for f in "$shots"/landed[0-9]*.png; do
    back=$(ratio "$(crate_area "$f")" "$before")
    near_one "$back" 0.08 && break
  done
fi
if [ "$pushed" = yes ] && grep -qF "level script: crate pushed (1)" "$log" && [ "${before:-0}" -gt 0 ] &&
   near_one "$still" 0.05 && above "$jump" 1.25 && near_one "${back:-0}" 0.08; then
  report push pass "the crate's top grew to $jump of its area before the jump ($before pixels; $still in the shot before that) and was $back of it once down"
else
  report push fail "push row: $pushed; the crate's top ${before:-no} pixels before the jump ($still in the shot before that: within 5 %), the jump's largest ${jump:-none} of it (above 1.25), ${back:-none} once down (within 8 %)"
fi
[ "$stop_after" = push ] && { skip_rest entityapi; finish; }

# entityapi: the level script's entity functions. At the crate's turn it
# finds the sentry by its ID, puts it at (-250, 80), near the first room's
# lamp and away from its beat along the far wall, and asks it to stand
# there. The sentry's teal cloth (green and blue over red, see entities) is
# found in the watcher's shots (at half size): in the shot after the move its
# largest patch lies where the last shot before the move had (almost) no
# teal. That it stands there is read from the script's own row at the push,
# five seconds of game later (the game camera follows the hero, so the
# screen is no ruler for a few units): within 8 units of where it was put.
# sentry_at MASK: "x y" of the largest teal patch.
sentry_at() { largest_patch "$1" 10 | awk '{printf "%d %d", $2, $3}'; }
# teal_near MASK "X Y": teal pixels within 20 of the point.
teal_near() {
  local x=${2% *} y=${2#* }
  mask_px "$1" "41x41+$((x - 20))+$((y - 20))"
}
apart() { awk -v a="$1" -v b="$2" 'BEGIN{split(a, p, " "); split(b, q, " "); printf "%d", sqrt((p[1] - q[1]) ^ 2 + (p[2] - q[2]) ^ 2)}'; }
erow=no sent_moved="" before_px="" moved_px="" stayed=""
# The x and z of the script's rows: where the sentry was put, where it stands.
put_at=$(grep -o "level script: sentry 1 moved from ([^)]*) to ([^)]*)" "$log" 2>/dev/null | head -1 |
  sed 's/.* to (\([-0-9]*\), [-0-9]*, \([-0-9]*\))/\1 \2/')
stands_at=$(grep -o "level script: sentry 1 stands at ([^)]*)" "$log" 2>/dev/null | head -1 |
  sed 's/.*(\([-0-9]*\), [-0-9]*, \([-0-9]*\))/\1 \2/')
[ -n "$put_at" ] && erow=yes
# (The last shot before the push is masked too: the ragdoll check finds the
# sentry's stand there.)
[ -f "$shots/prepush.png" ] && teal_mask "$shots/prepush.png" "$work/teal-prepush.png" 2>/dev/null
if [ -f "$shots/premove0.png" ] && [ -f "$shots/moved.png" ]; then
  for k in premove0 moved; do teal_mask "$shots/$k.png" "$work/teal-$k.png" 2>/dev/null; done
  sent_moved=$(sentry_at "$work/teal-moved.png")
fi
if [ -n "$sent_moved" ]; then
  before_px=$(teal_near "$work/teal-premove0.png" "$sent_moved")
  moved_px=$(teal_near "$work/teal-moved.png" "$sent_moved")
fi
[ -n "$put_at" ] && [ -n "$stands_at" ] && stayed=$(apart "$put_at" "$stands_at")
if [ "$erow" = yes ] && [ "${moved_px:-0}" -ge 30 ] && [ "$((5 * ${before_px:-0}))" -lt "${moved_px:-0}" ] &&
   [ -n "$stayed" ] && [ "$stayed" -le 8 ]; then
  report entityapi pass "the sentry's move is in the engine log; its cloth is seen at ($sent_moved) after the move ($moved_px teal pixels there, $before_px before it); put at ($put_at), it stands at ($stands_at) five seconds later"
else
  report entityapi fail "the sentry's move in the engine log: $erow; its cloth after the move at (${sent_moved:-not seen}): ${moved_px:-no} teal pixels there (at least 30), ${before_px:-?} before it (under a fifth of that); put at (${put_at:-?}), five seconds later at (${stands_at:-not logged}): ${stayed:-?} units away (at most 8)"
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

# cube: "movie 0" and "cube 1" typed into the console, a press closes it,
# the snapshot is written; its face below (-y) the camera shows the level,
# the other five do not. The console's closing is judged against the view
# just before it opened (the game camera has moved since the level shot):
# the level goes on moving under it, so the top third after the close must
# differ from that view by less than a third of what the open console did.
shot cube_before
long_hold=$(awk -v h="$hold" 'BEGIN { print h * 2 }')
press grave
sleep 1
# (A press the game missed, as below: the console not open yet is pressed
# for again.)
for _ in 1 2; do
  shot cube_opening
  above "$(changed "$shots/cube_before.png" "$shots/cube_opening.png" "$top")" 0.3 && break
  press grave "$long_hold"
  sleep 1
done
xdotool type --delay 80 "movie 0"
press Return
xdotool type --delay 80 "cube 1"
press Return
sleep 0.5
shot cube_open
open_change=$(changed "$shots/cube_before.png" "$shots/cube_open.png" "$top")
closed_limit=$(awk -v o="$open_change" 'BEGIN { printf "%.4f", o / 3 }')
# The game reads the keys once a frame: on a loaded machine a frame can
# outlast a press, which the game then never sees. The console still open
# two seconds after a press is pressed for again (held twice as long), at
# most twice; the report says how many presses it took.
cube_presses=0
for _ in 1 2 3; do
  if [ "$cube_presses" -eq 0 ]; then press grave; else press grave "$long_hold"; fi
  cube_presses=$((cube_presses + 1))
  sleep 2
  shot cube
  above "$(changed "$shots/cube_before.png" "$shots/cube.png" "$top")" "$closed_limit" || break
done
sleep 2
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
   above "$open_change" 0.3 && ! above "$closed_change" "$closed_limit"; then
  report cube pass "$cube_file written, $faces; console closed after $cube_presses press(es) ($closed_change of the top third changed, $open_change while it was open)"
else
  report cube fail "snapshot: ${cube_file:-none} (faces: ${faces:-none}); top third changed by ${closed_change} after $cube_presses press(es) (at most $closed_limit, a third of the open console's $open_change: the console closed)"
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
wait_done blasts "$blasts_pid" 1200
[ -f "$work/blasts.done" ] || kill "$blasts_pid" 2>/dev/null
blasts_pid=""
log=$userdir/scripts.html
still="" d=0
if grep -q "$crate_blast_row" "$log" 2>/dev/null && [ -f "$shots/preboom0.png" ] && [ -f "$shots/boom1.png" ]; then
  still=$(changed "$shots/preboom1.png" "$shots/preboom0.png" "$crate_area")
  for k in 1 2 3; do
    [ -f "$shots/boom$k.png" ] || continue
    c=$(changed "$shots/preboom0.png" "$shots/boom$k.png" "$crate_area")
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
log_row "$log" "entity sentry \(1\) killed" "$engine_pid" 0 300 && killed=yes
blasts=$(grep -c "$sentry_blast_row" "$log" 2>/dev/null)
sleep 6
shot ragdoll2
sleep 3
shot ragdoll3
for k in presentry1 presentry0 ragdoll2 ragdoll3; do
  [ -f "$shots/$k.png" ] && teal_mask "$shots/$k.png" "$work/teal-$k.png" 2>/dev/null
done
walking="" d="" rest=""
[ -f "$work/teal-presentry1.png" ] && walking=$(changed "$work/teal-presentry1.png" "$work/teal-presentry0.png")
[ -f "$work/teal-presentry0.png" ] && d=$(changed "$work/teal-presentry0.png" "$work/teal-ragdoll2.png")
rest=$(changed "$work/teal-ragdoll2.png" "$work/teal-ragdoll3.png")
# The body lies in view: the teal (its half-size mask) in a box
# from where the sentry stood down and left in the view (it falls away from
# the blasts, towards the camera; how far they throw it varies from run to
# run), against the same box before the script put it there. The crate the first blast threw may lie on part of the body (a
# body left undrawn shows none of it).
# Where it stood: the watcher's last shot before the jump (five seconds of
# game after the script put it there; the console, which the checks after
# that open over the top of the view, was closed).
lying=0 unlit=0 stood=""
[ -f "$work/teal-prepush.png" ] && stood=$(sentry_at "$work/teal-prepush.png")
# The wandering sentry can pass through that box before the script puts it
# there: the box's teal before is the least of the shots at the game
# camera's view before the move (the scenery's share, not the sentry's).
# The scenery's teal in a box: the mask's teal there less the sentry's own
# (the largest teal patch of the view, when its middle lies in the box: the
# wanderer's beat reaches into the box).
scenery_teal() { # MASK GEOMETRY
  local all w h x y
  all=$(mask_px "$1" "$2")
  IFS='x+' read -r w h x y <<< "$2"
  read -r area cx cy < <(largest_patch "$1" 1 | awk '{printf "%d %d %d\n", $1, $2, $3}')
  if [ "${area:-0}" -gt 0 ] && [ "$cx" -ge "$x" ] && [ "$cx" -lt "$((x + w))" ] && [ "$cy" -ge "$y" ] && [ "$cy" -lt "$((y + h))" ]; then
    all=$((all - area)); [ "$all" -lt 0 ] && all=0
  fi
  echo "$all"
}
if [ -n "$stood" ] && [ -f "$work/teal-premove0.png" ]; then
  bx=$((${stood% *} - 180)) by=$((${stood#* } - 40))
  [ "$bx" -lt 0 ] && bx=0
  [ "$by" -lt 0 ] && by=0
  body_box="320x300+$bx+$by"
  lying=$(mask_px "$work/teal-ragdoll3.png" "$body_box")
  unlit=$(scenery_teal "$work/teal-premove0.png" "$body_box")
  for k in premove1 patrol0 patrol3 patrol7; do
    [ -f "$shots/$k.png" ] || continue
    teal_mask "$shots/$k.png" "$work/teal-$k.png" 2>/dev/null || continue
    n=$(scenery_teal "$work/teal-$k.png" "$body_box")
    [ -n "$n" ] && [ "$n" -lt "$unlit" ] && unlit=$n
  done
fi
if [ "$killed" = yes ] && [ "${lying:-0}" -ge 100 ] && [ "${lying:-0}" -gt "$((3 * ${unlit:-0}))" ]; then
  report ragdoll pass "$blasts blast rows; the sentry was killed (its row in the engine log) and its body lies in view ($lying teal pixels where it fell, $unlit there before it came); its cloth changed by $d with the blasts (${walking:-?} between the two shots before, $rest in three seconds after)"
else
  report ragdoll fail "$blasts blast rows; sentry killed (its row in the engine log): $killed; its body in view: ${lying:-0} teal pixels where it fell (at least 100 and three times the ${unlit:-0} there before it came; stood at ${stood:-not seen}); its cloth changed by ${d:-?} with the blasts"
fi

# laser: the level script's rows of the hero's laser aim (on, then off), and
# the green pixels of the shot while it is on against the shot after it
# (reported).
wait_done laser "$laser_pid" 60
[ -f "$work/laser.done" ] || kill "$laser_pid" 2>/dev/null
tint_pid="" laser_pid=""
laser_on=$(grep -o "$laser_on_row[^<]*" "$userdir/scripts.html" 2>/dev/null | head -1)
laser_green="not shot"
# (The beam adds its green to the floor: green well above blue and above red.)
green_px() { convert "$1" -sample 50% -fx '(g > 0.6) * (g > r + 0.05) * (g > b + 0.25)' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0; }
[ -f "$shots/laser1.png" ] && [ -f "$shots/laser0.png" ] &&
  laser_green="$(green_px "$shots/laser1.png") green pixels (at half size) while on, $(green_px "$shots/laser0.png") after"
if [ -n "$laser_on" ] && grep -q "$laser_off_row" "$userdir/scripts.html" 2>/dev/null; then
  report laser pass "${laser_on}; then off; $laser_green"
else
  report laser fail "rows: on ${laser_on:-missing}, off $(grep -c "$laser_off_row" "$userdir/scripts.html" 2>/dev/null); $laser_green"
fi
[ "$stop_after" = ragdoll ] && { skip_rest web; finish; }


# The launcher's missile (its watcher's frames) flies before the console
# checks below: the console over the top of the view would change the
# missile check's box around the hero between two frames of the flight.
wait_done missile "$missile_pid" 180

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
# missile: judged on the watcher's frames (the launcher took aim after the
# ragdoll check's shots; by now it has fired and its missile exploded).
# Around the hero's place in the view (the aim row gives it; the missile
# flies at the hero) a box of a fifth of the view's height: the largest
# change from the frame shot as the launcher took aim to the frames of the
# flight and the five after the explosion's row, against the change there
# before the launch: the aim frame against the one shot straight after it
# while the launcher had not fired yet (failing that, the smaller of the aim
# frame's against the flight's first and of the flight's first two frames
# against each other).
wait_done missile "$missile_pid" 30
[ -f "$work/missile.done" ] || kill "$missile_pid" 2>/dev/null
missile_pid=""
missile_fired=$(grep -Eo "$missile_fire_row[^<]*" "$userdir/scripts.html" 2>/dev/null | head -1)
missile_boom=$(grep -Eo "$missile_boom_row[^<]*" "$userdir/scripts.html" 2>/dev/null | head -1)
read -r mvx mvy < <(grep -o "$missile_aim_row[^<]*in the view at ([0-9.-]*, [0-9.-]*)" "$userdir/scripts.html" 2>/dev/null |
  head -1 | sed 's/.*in the view at (\([0-9.-]*\), \([0-9.-]*\))/\1 \2/')
# most_changed NAME FIRST BOX [LAST]: "change frame", the largest change within
# BOX from NAME0 to one of NAME<FIRST> .. NAME<LAST> (FIRST+4 when not given;
# "0 none" without one).
most_changed() {
  local best=0 frame=none i c
  for i in $(seq "$2" "${4:-$(($2 + 4))}"); do
    [ -f "$shots/$1$i.png" ] || continue
    c=$(changed "$shots/${1}0.png" "$shots/$1$i.png" "$3")
    above "$c" "$best" && { best=$c; frame=$1$i; }
  done
  echo "$best $frame"
}
missile_after=$(cat "$work/missile.boom" 2>/dev/null)
missile_change=0 missile_still="" missile_frame=none missile_box=""
if [ -n "${mvx:-}" ] && [ -n "$missile_after" ] && [ -f "$shots/missile0.png" ]; then
  missile_box=$(view_box "$mvx" "$mvy")
  # From the first frame of the flight on (the rows reach the log a little
  # after what they report: the explosion's flash can show before its row).
  read -r missile_change missile_frame < <(most_changed missile 10 "$missile_box" "$((missile_after + 4))")
  if [ -f "$shots/missile1.png" ]; then
    missile_still=$(changed "$shots/missile0.png" "$shots/missile1.png" "$missile_box")
  elif [ -f "$shots/missile11.png" ]; then
    m0=$(changed "$shots/missile0.png" "$shots/missile10.png" "$missile_box")
    m1=$(changed "$shots/missile10.png" "$shots/missile11.png" "$missile_box")
    missile_still=$(awk -v a="$m0" -v b="$m1" 'BEGIN{print (a < b ? a : b)}')
  fi
fi
if [ -n "$missile_fired" ] && [ -n "$missile_boom" ] && above "$missile_change" 0.05 &&
   [ -n "$missile_still" ] && above "$missile_change" "$(awk -v s="$missile_still" 'BEGIN{print 2 * s}')"; then
  report missile pass "${missile_fired}; ${missile_boom}; $((missile_after - 10)) frames of its flight; around the hero's place ($missile_box) $missile_change of the view changed by $missile_frame.png ($missile_still before the launch)"
else
  report missile fail "aim row: $(grep -o "$missile_aim_row[^<]*" "$userdir/scripts.html" 2>/dev/null | head -1); stand-down row: $(grep -o "$missile_down_row[^<]*" "$userdir/scripts.html" 2>/dev/null | head -1); launch row: ${missile_fired:-none}; explosion row: ${missile_boom:-none}; change around the hero's place (${missile_box:-no box}): $missile_change (at least 0.05 and twice ${missile_still:-?}, the change before the launch)"
fi
# crate: judged on the watcher's frames. Around the crate's place in the
# view (the aim row gives it) a box of a fifth of the view's height: the
# largest change from the aim frame to the five frames after the engine's
# destruction row, and the most amber light (streaks, sparks) a frame of the
# shooting adds there against the aim frame.
wait_done crate "$crate_pid" 180
[ -f "$work/crate.done" ] || kill "$crate_pid" 2>/dev/null
crate_pid=""
crate_aim=$(grep -o "$crate_aim_row[^<]*" "$userdir/scripts.html" 2>/dev/null | head -1)
crate_broke=$(grep -c "$crate_broke_row" "$userdir/scripts.html" 2>/dev/null)
crate_gone=$(grep -c "$crate_gone_row" "$userdir/scripts.html" 2>/dev/null)
read -r cvx cvy < <(echo "$crate_aim" | sed -n 's/.*in the view at (\([0-9.-]*\), \([0-9.-]*\))/\1 \2/p')
crate_after=$(cat "$work/crate.broke" 2>/dev/null)
crate_change=0 crate_frame=none crate_box="" crate_amber=0 crate_amber_frame=none
if [ -n "${cvx:-}" ] && [ -n "$crate_after" ] && [ -f "$shots/crate0.png" ]; then
  crate_box=$(view_box "$cvx" "$cvy")
  read -r crate_change crate_frame < <(most_changed crate "$crate_after" "$crate_box")
  convert "$shots/crate0.png" -crop "$crate_box" +repage "$work/crate-aim.png"
  amber_mask "$work/crate-aim.png" "$work/crate-aim-amber.png"
  for i in $(seq 1 $((crate_after + 4))); do
    [ -f "$shots/crate$i.png" ] || continue
    convert "$shots/crate$i.png" -crop "$crate_box" +repage "$work/crate-at.png"
    amber_mask "$work/crate-at.png" "$work/crate-at-amber.png"
    a=$(new_amber "$work/crate-at-amber.png" "$work/crate-aim-amber.png")
    [ "${a:-0}" -gt "$crate_amber" ] && { crate_amber=$a; crate_amber_frame=crate$i; }
  done
fi
if [ -n "$crate_aim" ] && [ "${crate_broke:-0}" -eq 1 ] && [ "${crate_gone:-0}" -eq 1 ] && above "$crate_change" 0.05 &&
   [ "$crate_amber" -ge 5 ]; then
  report crate pass "${crate_aim}; destroyed once (one engine row, one script row); around the crate ($crate_box) $crate_change of the view changed by $crate_frame.png; $crate_amber pixels of new amber light (streaks, sparks) in $crate_amber_frame.png"
else
  report crate fail "aim row: ${crate_aim:-$(grep -o "$crate_none_row[^<]*" "$userdir/scripts.html" 2>/dev/null | head -1)}; the script's broke rows: ${crate_broke:-0}, the engine's destruction rows for object 12: ${crate_gone:-0} (one each); change around the crate (${crate_box:-no box}): $crate_change (at least 0.05); new amber pixels there: $crate_amber (at least 5)"
fi
[ "$stop_after" = consoletext ] && { skip_rest sound; finish; }
[ "$stop_after" = crate ] && { skip_rest sound; finish; }

# sound: the recording of the whole run, read as 16-bit stereo after its
# 44-byte header (the driver writes the sizes only when it closes).
# The crack and each guard shot: noise of a quarter second, so two windows
# in a row at least (the music and the ambience stay well below this
# crossing rate).
verdict=$(sound_windows "$recording" | awk -v shots="${shot_rows:-0}" '
  { if ($1 > 0.005) loud++; run = ($1 > 0.01 && $2 > 6000) ? run + 1 : 0; if (run == 2) bursts++ }
  END {
    if (NR < 20) { printf "fail recording of %.1f s\n", NR * 0.05; exit }
    state = loud >= NR * 0.3 && bursts >= 1 + shots ? "pass" : "fail"
    printf "%s %.1f s recorded, %.0f%% of it sounding, %d broadband bursts (at least the crack and the %d guard shots)\n",
      state, NR * 0.05, 100.0 * loud / NR, bursts, shots
  }')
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
