// The glow of the fixed-function frame: its own render targets (the glow
// sources at the post-processing target size and the scene down-sampled to
// a half, a quarter and an eighth of it), the three down-sampling passes,
// and the blur of the eighth through the post-processing effect.
#pragma once

#include "platform/d3d9/d3d9.h"

extern IDirect3DTexture9* FixedGlowSource;
extern IDirect3DTexture9* FixedGlowHalf;
extern IDirect3DTexture9* FixedGlowQuarter;
extern IDirect3DTexture9* FixedGlowEighth;
// The blurred eighth that BlurFixedGlow leaves for the composite.
extern IDirect3DTexture9* FixedGlowBlurred;

// Makes the fixed path's post-processing targets that are missing:
// SceneTarget (the main objects make it for the shader path only) and the
// glow targets, A8R8G8B8 render-target textures of one level in the
// default pool, sized from the post-processing target size (the screen
// size before the main objects recorded one). True when SceneTarget exists.
bool EnsureFixedPostTargets();
// Releases the glow targets (SceneTarget goes with the main objects).
void ReleaseFixedGlowTargets();

// One pass quad: four pre-transformed vertices from the top-left corner,
// width x height pixels, texture rectangle (0, 0) to (s, t).
struct FixedGlowVertex {
  float x, y, z, rhw, u, v;
};
void MakeFixedGlowQuad(FixedGlowVertex out[4], float width, float height, float s, float t);

// The down-sampling passes: SceneTarget into the half target (weighted by
// the scene's alpha), the half into the quarter, the quarter into the
// eighth. Targets that are missing skip their passes.
void DownsampleFixedGlow();

// Blurs the eighth into FixedGlowBlurred with the "GaussBlur" technique of
// the post-processing effect; without that effect or the targets nothing
// is drawn.
void BlurFixedGlow();
