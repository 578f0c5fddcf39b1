// The 2D layer of each frame as both frame drivers hand it over: the script
// widget layer (with black bands that leave a 16:9 picture in wide mode) and
// the menu logic while a menu is up.
#pragma once

#include <cstdint>

// Once per frame, after the 3D scene.
void DrawInterfaceFrame();
// Once per frame: the page screen or the menu state machine while a menu is up.
void MenuFrame();
// Height of each wide-mode band for a screen: (h - trunc(w x 0.5625)) / 2 in
// integers; 0 for screens as wide as 16:9 or wider.
int32_t WideBandHeight(int32_t width, int32_t height);
