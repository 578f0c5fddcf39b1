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

# Video decoding for the media layer (platform/dshow): FFmpeg's demuxers, decoders and scaler.
# Its headers stay inside platform/dshow/ffmpeg; the demo's video generator also uses them.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
target_link_libraries(engine_deps INTERFACE PkgConfig::FFMPEG)
