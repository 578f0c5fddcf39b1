// Rain drops, splashes and lightning; snow (SnowBox, render/SurfacesEffects.h).
// The per-frame steps do nothing until weather is built.
#pragma once

namespace Rain {
void Update();
void UpdateDropVolume();
void DrawDrops();
void DrawSplashes();
void UpdateLightning();
}  // namespace Rain
