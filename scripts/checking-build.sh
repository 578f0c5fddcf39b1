#!/usr/bin/env bash
# Configures the one clang checking build shared by the sanitizer tests and
# the fuzz targets: AddressSanitizer and UndefinedBehaviorSanitizer on the
# engine library, libFuzzer coverage on everything, the loader test suites
# and the fuzz targets in build-asan/. Sourced by test-sanitizers.sh and
# fuzz.sh, so both reuse the same objects.
LOADER_SUITES="editor_compiler;core_files;core_config;core_console;core_xml;core_configfile;core_logs;world_levelload;world_mapfile;world_scene;world_triggers;platform_d3dx_textures;render_textures;world_collision;core_dialogs;world_mapmodels;platform_d3dx_effect;render_effects;platform_d3dx_shader;render_video;render_capture;persons_models;persons_animation;physics_ragdolls;persons_parts;physics_tools;physics_save;physics_volumes;physics_breaking;sound_system;render_particles;ui_widgets;game_save;entity_nav;lua_binding"
ASAN_BUILD=${ASAN_BUILD:-build-asan}

configure_checking_build() {
  if [ ! -f "$ASAN_BUILD/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DENGINE_DEBUG_INFO=lines -DENGINE_BUILD_BENCH=OFF -DENGINE_FUZZ=ON "-DENGINE_SANITIZE=address;undefined" \
      "-DENGINE_TEST_FILTER=$LOADER_SUITES" \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
  fi
}
