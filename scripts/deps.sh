#!/usr/bin/env bash
# Installs every Debian package the engine, its tests and benchmarks need
# (the last row: the virtual display, window manager, key sender,
# screenshot tools and picture libraries of the end-to-end test, scripts/e2e/).
# Idempotent: packages already present are skipped.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libgl1-mesa-dri libegl1
  zlib1g-dev libtinyxml-dev libfreetype-dev libboost-dev libboost-serialization-dev
  fonts-dejavu-core python3
  libstb-dev libsquish-dev libimgui-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  clang libclang-rt-14-dev lld
  glslang-dev libspirv-cross-c-shared-dev
  libbullet-dev
  libopenal-dev libsndfile1-dev
  liblua5.1-0-dev
  xvfb openbox xdotool x11-apps x11-utils imagemagick python3-numpy python3-pil
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "deps: all packages present"
fi
