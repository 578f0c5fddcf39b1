// The frame of the shader path ("deffered" non-zero): device checks and
// loss recovery, the camera and far plane, the world pass, the composite,
// the 2D layer and cursor, the statistics overlays, Present, the game clock,
// the benchmark start, the frame-time measurement, the automatic save,
// captures, the pending menu load and the quick load.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"

// Draws one frame. 0 after a drawn frame or one skipped for a lost device;
// the device's code when the cooperative-level test or a reset fails; the
// reset's result after a successful reset (nothing drawn in that pass).
int RenderFrame();

// The far plane of the frame: `extent` is the length of the level's box
// measured in x and z. Capped at 30000, raised to 10000 between 5000 and
// 10000, scaled by the view-distance level (2 half, 1 two thirds), at least
// 5000; a non-zero `zclip` replaces it; with `fogDefault` a value beyond a
// `fogEnd` other than -1 becomes fogEnd + 1000.
float ShaderFrameFarPlane(float extent, int32_t viewDistance, float zclip, bool fogDefault, float fogEnd);

// The sky colour of the frame (alpha from the view's height, RGB white or
// light grey in rain).
extern uint32_t SkyTint;
// The view ray through the screen centre: the camera position and the unit
// view direction.
extern D3DXVECTOR3 ScreenCentreRay[2];

// The millisecond clock the frame reads (timeGetTime; tests replace it).
extern uint32_t (*ShaderFrameClock)();
