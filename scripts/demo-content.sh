#!/usr/bin/env bash
# Puts the demo game folder's content in place: the free font the game draws
# its text with (from a Debian package), the content the generators of tools/
# write (built here when missing) and the demo level's map, compiled by the
# engine from the level's scene export. Says each step on its way; the build
# shows ninja's progress. JOBS sets the build's parallel jobs (default: all
# cores), as in scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
step() { echo "demo-content: $*"; }

if [ ! -f demo/font.ttf ]; then
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf demo/font.ttf
fi
# The interface pictures (loading screen, buttons, cursor), the system texts
# and the front-end menu (its pictures, control files, level list, comics and
# key names; tools/make_demo_menu.py, run by make_demo_images.py), the sprite
# menu with its options page, the credits and the map pictures (the other
# make_demo_*.py modules it runs), drawn by scripts of tools/.
if [ ! -f demo/textures/Interface/loading.dds ] || [ ! -f demo/textures/demo/floor.dds ] ||
   [ tools/make_demo_images.py -nt demo/textures/Interface/loading.dds ] || [ ! -f demo/textures/Interface/widgets.dds ] ||
   [ tools/make_demo_menu.py -nt demo/textures/Interface/loading.dds ] || [ ! -f demo/scripts/levels.xml ] ||
   [ tools/make_demo_sprite_menu.py -nt demo/textures/Interface/loading.dds ] ||
   [ tools/make_demo_options.py -nt demo/textures/Interface/loading.dds ] ||
   [ tools/make_demo_credits_map.py -nt demo/textures/Interface/loading.dds ]; then
  step "drawing the interface pictures, system texts and menu (tools/make_demo_images.py)"
  python3 tools/make_demo_images.py demo
fi
if [ ! -f build/build.ninja ]; then
  step "configuring the build"
  cmake -S . -B build -G Ninja > /dev/null
fi
# The generators and the engine (whose level compiler makes the map) in one
# build: the longest step on a fresh machine.
step "building the content generators and the engine (ninja, $JOBS jobs)"
ninja -C build -j "$JOBS" make_demo_level make_demo_models make_demo_anims make_demo_tools \
  make_demo_video make_demo_effects make_demo_sounds make_demo_physics engine
step "writing the level's scene export, scene and camera files (make_demo_level)"
build/bin/make_demo_level demo
step "writing the models (make_demo_models)"
build/bin/make_demo_models demo
# The demo person's animation clips and its entity description (mapping).
step "writing the animation clips and the entity description (make_demo_anims)"
build/bin/make_demo_anims demo
# The tools: the pistol's tool file and model, "txt/tools.txt" and the name mapping.
step "writing the tools (make_demo_tools)"
build/bin/make_demo_tools demo
# The start-up logo videos, written by a generator of tools/ with FFmpeg.
if [ ! -f demo/video/logo.avi ] || [ ! -f demo/video/logo2.avi ]; then
  step "writing the logo videos (make_demo_video)"
  build/bin/make_demo_video demo
fi
# The effect content: the volumetric pass's noise texture and the beam of
# light under the first room's lamp (model and texture).
step "writing the effect content (make_demo_effects)"
build/bin/make_demo_effects demo
# The sounds: effects, footsteps, menu sounds, music and ambience loops and the
# alarm music settings, written by a generator of tools/.
step "writing the sounds and music (make_demo_sounds)"
build/bin/make_demo_sounds demo
# The physics text files: surface materials, their texture lists and the
# explosion types.
step "writing the physics materials and explosion types (make_demo_physics)"
build/bin/make_demo_physics demo
# The level map: the engine's level compiler turns the scene export into
# maps/demo.map and maps/demo.mapnak (the summary log is maps/demo.txt). It
# runs in the game folder, without a display when there is none.
step "compiling the demo level's map (engine -mapcompile maps/demo.ase)"
cp build/bin/engine demo/engine
rm -f demo/maps/demo_compiled.*
compile_rc=0
(cd demo && SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ./engine -mapcompile maps/demo.ase) > build/demo-compile.log 2>&1 ||
  compile_rc=$?
if [ "$compile_rc" != 87 ] || [ ! -s demo/maps/demo.map ]; then
  echo "demo-content: the demo level did not compile (exit code $compile_rc):" >&2
  tail -5 build/demo-compile.log >&2
  exit 1
fi
step "done"
