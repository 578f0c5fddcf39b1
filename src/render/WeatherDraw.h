// The weather's passes of the shader-path frame: the rain depth map seen
// from above the camera, the wet-surface pass, the rain pass (sky-exposure
// queries, lightning, drops and splashes), the lightning bolt, the sun or
// moon disc with its occlusion-measured glare, and the snow flakes. All go
// through "pshaders/effects.psh" by technique name.
#pragma once

#include <cstdint>

class RainEffect;

void RenderRainDepthMap(RainEffect& rain);
// The wet-surface pass darkens only what the main world pass marked in the
// stencil: the level and its placed models, between these two calls (they
// mark only while the rain or a rain zone is on and the deferred G-buffer is
// drawn). The pass clears the marks after use, whether it drew or not.
void BeginWetSurfaceMarks();
void EndWetSurfaceMarks();
void DrawWetSurfaces(RainEffect& rain);
void DrawRain(RainEffect& rain);
void SpawnSplash(RainEffect& rain);
void DrawSplashes(RainEffect& rain);
// The flash step of the lightning; called by DrawRain while it rains.
void UpdateLightning(RainEffect& rain);
// Ends a running flash at once: the flash light and the ambient colour get
// back what they had before it (the rain stopped during the flash).
void EndLightningFlash(RainEffect& rain, bool thunder);
void DrawLightningBolt(RainEffect& rain);
void DrawSunGlare(RainEffect& rain);

// The flash light for InitLighting: the level's directional light, else a
// directional light appended to the world light list, switched off.
int32_t PrepareFlashLight(const float position[3], uint8_t* isLevelLight);

// The device objects of these passes (a corner stream, a quad index buffer,
// a sprite buffer, three vertex layouts), made at their first use.
void ReleaseWeatherDrawObjects();

// The small glare's target from last frame's counts: visible / total,
// limited to 1, or 0 without a total.
float GlareRatio(uint32_t visible, uint32_t total);
// One frame of a glare blend (start, target, blend) towards ratio r; the
// value to show.
float StepGlare(float& start, float& target, float& blend, float r, float ticks);
