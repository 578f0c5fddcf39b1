#!/usr/bin/env bash
# The two clang checking builds, sourced by test-sanitizers.sh and fuzz.sh:
#   build-asan/  AddressSanitizer and UndefinedBehaviorSanitizer on the
#                engine library, libFuzzer coverage on everything: the loader
#                test suites and the fuzz targets, which share its objects.
#   build-tsan/  ThreadSanitizer: the thread test suites.
# Both build only the listed suites (ENGINE_TEST_FILTER) and neither the
# program, the tools nor the benchmarks (ENGINE_CHECKING_BUILD: also thin
# archives and, under AddressSanitizer, position-dependent executables). They
# keep line tables only (enough for the sanitizers' stack traces), compile
# the layers and suites in batches (a unity build, ENGINE_UNITY_BUILD) and
# link with lld, which keeps them quick to build and small on disk. The ASan
# build's 50-odd test and fuzz binaries use one shared library of the layers
# below the application (ENGINE_SHARED_LIBRARY: the instrumented engine is
# linked once, not once a binary); the TSan build, with fewer binaries, links
# statically (its tests run quicker without position-independent code).
# The tests need the demo content (scripts/demo-content.sh, run by test.sh).
LOADER_SUITES="editor_compiler;core_files;core_config;core_console;core_xml;core_configfile;core_logs;world_levelload;world_mapfile;world_scene;world_triggers;platform_d3dx_textures;render_textures;world_collision;core_dialogs;world_mapmodels;platform_d3dx_effect;render_effects;platform_d3dx_shader;render_video;render_capture;persons_models;persons_animation;physics_ragdolls;persons_parts;physics_tools;physics_save;physics_volumes;physics_breaking;sound_system;render_particles;ui_widgets;game_save;entity_nav;lua_binding;game_weapons;game_interface;game_hud;game_orders;game_menu;game_menu_profiles;game_screens;game_options;game_sprite_menu;game_credits_map"
THREAD_SUITES="editor_compiler;core_entry;core_logs;core_threads;core_mainloop;core_debugqueues;core_profiler;platform_win32;render_video;render_capture;persons_skinning;render_lights;render_visibility;platform_physx;physics_world;persons_animation;entity_threads;sound_loader;render_particles;ui_widgets_threads"
ASAN_BUILD=${ASAN_BUILD:-build-asan}
TSAN_BUILD=${TSAN_BUILD:-build-tsan}

# checking_cmake DIR SANITIZERS SUITES [CMAKE ARGS...]
checking_cmake() {
  local dir=$1 sanitize=$2 suites=$3
  shift 3
  if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DENGINE_CHECKING_BUILD=ON -DENGINE_UNITY_BUILD=ON -DENGINE_DEBUG_INFO=lines -DENGINE_BUILD_BENCH=OFF \
      "-DENGINE_SANITIZE=$sanitize" "-DENGINE_TEST_FILTER=$suites" "$@" >/dev/null
  fi
}

configure_checking_build() {
  checking_cmake "$ASAN_BUILD" "address;undefined" "$LOADER_SUITES" -DENGINE_FUZZ=ON -DENGINE_SHARED_LIBRARY=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link"
}

configure_thread_build() {
  checking_cmake "$TSAN_BUILD" "thread" "$THREAD_SUITES"
}
