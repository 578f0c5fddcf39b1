// The 2D layer of each frame as both frame drivers hand it over: the script
// widget layer (with black bands that leave a 16:9 picture in wide mode) and
// the menu logic while a menu is up.
#pragma once

#include <cstdint>

#include "platform/d3dx/d3dx_math.h"

// Once per frame, after the 3D scene.
void DrawInterfaceFrame();
// Once per frame: the page screen or the menu state machine while a menu is up.
void MenuFrame();
// Height of each wide-mode band for a screen: (h - trunc(w x 0.5625)) / 2 in
// integers; 0 for screens as wide as 16:9 or wider.
int32_t WideBandHeight(int32_t width, int32_t height);

// The hit-direction markers (DrawHitDirectionMarkers, AddHitDirectionMarker
// in game/Interface.h): at most four at a time, each a 256 x 256 picture at
// the screen centre that fades out over a second.
constexpr int kHitMarkerCount = 4;
constexpr float kHitMarkerSeconds = 1.0f;
constexpr float kHitMarkerSize = 256.0f;
// The marker's turn on the screen (radians, clockwise; 0 points up) for a
// hit from the world direction `from`, seen through the view matrix: the
// direction laid on the ground against the camera's right and ahead.
float HitMarkerAngle(const float from[3], const D3DXMATRIX& view);
