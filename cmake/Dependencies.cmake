# Third-party libraries, all from Debian packages (scripts/deps.sh installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)

find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)

add_library(engine_deps INTERFACE)
target_include_directories(engine_deps INTERFACE ${TINYXML_INCLUDE_DIR})
# TinyXML in Debian is built with STL support.
target_compile_definitions(engine_deps INTERFACE TIXML_USE_STL)
target_link_libraries(engine_deps INTERFACE
  PkgConfig::SDL2 OpenGL::GL Freetype::Freetype ZLIB::ZLIB ${TINYXML_LIBRARY}
  Threads::Threads ${CMAKE_DL_LIBS})

# Image decoding (stb_image, built into Debian's libstb) and DXT block encoding (libsquish).
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(SQUISH REQUIRED IMPORTED_TARGET libsquish)
target_link_libraries(engine_deps INTERFACE PkgConfig::STB PkgConfig::SQUISH)
# libsquish's image compressor refers to OpenMP's runtime (the engine compresses block by block
# on its own threads and never enters it, but the static library needs the symbols).
target_link_libraries(engine_deps INTERFACE gomp)
# Dear ImGui for the modal dialogs of the window layer. Debian's libimgui-dev
# ships the core as a library and the SDL2 and OpenGL3 backends as sources
# among its documentation examples: build those two when present, else use
# the copies its library also holds.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
find_path(IMGUI_BACKEND_INCLUDE_DIR imgui_impl_sdl.h PATHS ${IMGUI_INCLUDE_DIRS} PATH_SUFFIXES backends REQUIRED)
set(IMGUI_BACKEND_SOURCE_DIR /usr/share/doc/libimgui-dev/examples/backends)
if(EXISTS ${IMGUI_BACKEND_SOURCE_DIR}/imgui_impl_sdl.cpp AND EXISTS ${IMGUI_BACKEND_SOURCE_DIR}/imgui_impl_opengl3.cpp)
  add_library(imgui_backends STATIC
    ${IMGUI_BACKEND_SOURCE_DIR}/imgui_impl_sdl.cpp ${IMGUI_BACKEND_SOURCE_DIR}/imgui_impl_opengl3.cpp)
  target_include_directories(imgui_backends PUBLIC ${IMGUI_BACKEND_INCLUDE_DIR})
  # The OpenGL3 backend calls the GL 3.3 core functions through libGL's own
  # prototypes instead of its bundled loader (whose table in this version is
  # one entry short).
  target_compile_definitions(imgui_backends PRIVATE IMGUI_IMPL_OPENGL_LOADER_CUSTOM GL_GLEXT_PROTOTYPES)
  target_compile_options(imgui_backends PRIVATE -w -include GL/glcorearb.h)
  target_link_libraries(imgui_backends PUBLIC PkgConfig::IMGUI PkgConfig::SDL2 OpenGL::GL)
  target_link_libraries(engine_deps INTERFACE imgui_backends)
else()
  target_include_directories(engine_deps INTERFACE ${IMGUI_BACKEND_INCLUDE_DIR})
  target_link_libraries(engine_deps INTERFACE PkgConfig::IMGUI)
endif()

# Effects: glslang's HLSL front end (HLSL to SPIR-V) and SPIRV-Cross's C API (SPIR-V to GLSL).
# Only the effect framework's .cpp files include their headers.
# Debian's glslang CMake package names the validator program, which ships in another package,
# so the static libraries are linked by name (their order resolves the references between them).
foreach(_lib glslang SPIRV HLSL MachineIndependent OSDependent OGLCompiler GenericCodeGen
        glslang-default-resource-limits SPIRV-Tools-opt SPIRV-Tools)
  string(MAKE_C_IDENTIFIER "GLSLANG_LIB_${_lib}" _var)
  find_library(${_var} ${_lib} REQUIRED)
  list(APPEND GLSLANG_LIBRARIES ${${_var}})
endforeach()
pkg_check_modules(SPIRV_CROSS_C REQUIRED IMPORTED_TARGET spirv-cross-c-shared)
target_link_libraries(engine_deps INTERFACE
  -Wl,--start-group ${GLSLANG_LIBRARIES} -Wl,--end-group PkgConfig::SPIRV_CROSS_C)
# glslang is built without RTTI, so UBSan's vptr check cannot inspect its classes: the one
# source that uses them goes without that check in a checking build.
if(ENGINE_SANITIZE MATCHES "undefined")
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/d3dx/d3dx_effect_compile.cpp
    PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endif()

# Video decoding for the media layer (platform/dshow): FFmpeg's demuxers, decoders and scaler.
# Its headers stay inside platform/dshow/ffmpeg; the demo's video generator also uses them.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
target_link_libraries(engine_deps INTERFACE PkgConfig::FFMPEG)

# Physics layer: Bullet 3 rigid bodies and collision (libbullet-dev).
pkg_check_modules(BULLET REQUIRED bullet)
target_include_directories(engine_deps INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(engine_deps INTERFACE BulletDynamics BulletCollision LinearMath)

# Sound: OpenAL Soft with its EFX extension (platform/dsound, platform/audio) and libsndfile
# reading and writing WAV and Ogg Vorbis (platform/audio, the demo's sound writer).
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(engine_deps INTERFACE PkgConfig::OPENAL PkgConfig::SNDFILE)
# Lua 5.1 for the scripting runtime (liblua5.1-0-dev); the binding layer over it is our own.
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
target_link_libraries(engine_deps INTERFACE PkgConfig::LUA51)
