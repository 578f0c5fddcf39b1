# The engine's layers. Each layer is a static library made of one folder
# under src/, named as the layer without its "engine_" prefix (engine_core:
# src/core), and declares the layers it uses; a layer may include the headers
# of those layers (and of the layers they use) and of no other.
# scripts/check-layers.py checks that against every include line.
#
# engine_layer(NAME [USES layer...])
#   USES   the layers this one is built on
#
# The layers are declared from the bottom up; engine_layers_finish() makes
# the libraries and `engine_lib`, which links them all for the program, the
# tests, the benchmarks and the tools.

set(ENGINE_LAYERS "" CACHE INTERNAL "")

function(engine_layer name)
  cmake_parse_arguments(L "" "" "USES" ${ARGN})
  set(ENGINE_LAYERS ${ENGINE_LAYERS} ${name} CACHE INTERNAL "")
  set(ENGINE_LAYER_${name}_USES "${L_USES}" CACHE INTERNAL "")
endfunction()

# The folder under src/ of a layer.
function(engine_layer_folder name out)
  string(REGEX REPLACE "^engine_" "" _folder ${name})
  set(${out} ${_folder} PARENT_SCOPE)
endfunction()

function(engine_layers_finish)
  set(_src ${CMAKE_SOURCE_DIR}/src)
  set(_folders "")
  foreach(_layer ${ENGINE_LAYERS})
    engine_layer_folder(${_layer} _folder)
    file(GLOB_RECURSE _files_${_layer} CONFIGURE_DEPENDS ${_src}/${_folder}/*.cpp ${_src}/${_folder}/*.c ${_src}/${_folder}/*.h)
    if(NOT _files_${_layer})
      message(FATAL_ERROR "layer ${_layer}: no sources in src/${_folder}")
    endif()
    list(APPEND _folders ${_folder})
  endforeach()
  # Every source under src/ (but the program's main) lies in a layer's folder.
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${_src}/*.cpp ${_src}/*.c ${_src}/*.h)
  list(REMOVE_ITEM _all ${_src}/main.cpp)
  foreach(_f ${_all})
    file(RELATIVE_PATH _rel ${_src} ${_f})
    string(REGEX REPLACE "/.*" "" _top ${_rel})
    if(NOT _top IN_LIST _folders)
      message(FATAL_ERROR "src/${_rel} lies in no layer's folder (cmake/Layers.cmake)")
    endif()
  endforeach()

  # The layer map for scripts/check-layers.py: one block per layer, bottom
  # first ("layer NAME USES..." then its files under src/).
  set(_map "")
  foreach(_layer ${ENGINE_LAYERS})
    string(APPEND _map "layer ${_layer} ${ENGINE_LAYER_${_layer}_USES}\n")
    list(SORT _files_${_layer})
    foreach(_f ${_files_${_layer}})
      file(RELATIVE_PATH _rel ${_src} ${_f})
      string(APPEND _map "  ${_rel}\n")
    endforeach()
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "${_map}")

  list(GET ENGINE_LAYERS -1 _top)
  set(_libs "")
  foreach(_layer ${ENGINE_LAYERS})
    add_library(${_layer} STATIC ${_files_${_layer}})
    target_include_directories(${_layer} PUBLIC ${_src})
    if(ENGINE_SHARED_LIBRARY AND _layer STREQUAL _top)
      target_link_libraries(${_layer} PUBLIC engine_deps)
    else()
      target_link_libraries(${_layer} PUBLIC engine_deps ${ENGINE_LAYER_${_layer}_USES})
    endif()
    engine_unity(${_layer})
    list(APPEND _libs ${_layer})
  endforeach()
  add_library(engine_lib INTERFACE)
  if(ENGINE_SHARED_LIBRARY)
    # The layers below the application as one shared library: the many test
    # and fuzz binaries of a checking build link it once instead of each
    # linking the whole instrumented engine. The application layer stays an
    # archive: its units hold the program's global objects (the engine log,
    # the game, the user folder), which each binary links once.
    set(_objects "")
    foreach(_layer ${_libs})
      if(NOT _layer STREQUAL _top)
        list(APPEND _objects $<TARGET_OBJECTS:${_layer}>)
      endif()
    endforeach()
    add_library(engine_shared SHARED ${_objects})
    target_include_directories(engine_shared PUBLIC ${_src})
    target_link_libraries(engine_shared PUBLIC engine_deps)
    target_link_libraries(${_top} PUBLIC engine_shared)
    target_link_libraries(engine_lib INTERFACE ${_top})
  else()
    # Each layer links after the layers above it, once: a unit that called a
    # function only a higher layer defines would not link.
    target_link_libraries(engine_lib INTERFACE ${_top})
  endif()
  # Every program that links the engine gets its ordered global objects (the
  # engine log, the game object, the start-up registrations).
  target_link_options(engine_lib INTERFACE "LINKER:--undefined=EngineGlobalObjects")
endfunction()

# Unity builds (ENGINE_UNITY_BUILD): a target's sources compiled in batches,
# each batch one compiler run, so the headers they share are read once.
# cmake/unity-exclude.txt names the sources that cannot share a batch (file
# scope names that clash with another source's); they are compiled alone.
function(engine_unity target)
  if(NOT ENGINE_UNITY_BUILD)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ENGINE_UNITY_BATCH})
  # An edit of the list configures the build again.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/cmake/unity-exclude.txt)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity-exclude.txt _lines REGEX "^[^#]")
  get_target_property(_sources ${target} SOURCES)
  foreach(_f ${_sources})
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${_f})
    if(_rel IN_LIST _lines)
      set_source_files_properties(${_f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
