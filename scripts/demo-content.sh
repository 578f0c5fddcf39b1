#!/usr/bin/env bash
# Puts the demo game folder's content that comes from Debian packages in
# place (the free font the game draws its text with).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f demo/font.ttf ]; then
  cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf demo/font.ttf
fi
# The interface pictures (loading screen, buttons, cursor) and the system
# texts, drawn by a script of tools/.
if [ ! -f demo/textures/Interface/loading.dds ] || [ tools/make_demo_images.py -nt demo/textures/Interface/loading.dds ]; then
  python3 tools/make_demo_images.py demo
fi
