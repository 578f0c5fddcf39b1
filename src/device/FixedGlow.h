// The glow of the fixed-function frame: its own render targets (the glow
// source at the screen-copy size, the scene down-sampled to a half, a
// quarter and an eighth of it, and a sixteenth), the three down-sampling
// passes, and the glow spread by four-tap box filters of the texture stages
// over the eighth and then the sixteenth.
#pragma once

#include "platform/d3d9/d3d9.h"

// The glow textures: the glow source (what glows, drawn again at the
// screen-copy size), the eighth the filters spread first, and the sixteenth
// that DrawFixedGlow leaves the glow in.
constexpr int kFixedGlowSource = 0;
constexpr int kFixedGlowEighth = 1;
constexpr int kFixedGlowSixteenth = 2;
extern IDirect3DTexture9* FixedGlowTextures[3];
// The down-sampling steps between the source and the eighth.
extern IDirect3DTexture9* FixedGlowHalf;
extern IDirect3DTexture9* FixedGlowQuarter;
// The work targets of the four-tap filters (eighth and sixteenth size).
extern IDirect3DTexture9* FixedGlowEighthWork;
extern IDirect3DTexture9* FixedGlowSixteenthWork;

// Makes the fixed path's post-processing targets that are missing:
// SceneTarget (the main objects make it for the shader path only) and the
// glow targets, A8R8G8B8 render-target textures of one level in the
// default pool, sized from the screen-copy size (the screen size before the
// main objects recorded one). True when SceneTarget exists.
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

// Spreads the glow: cross taps of the eighth into its work target and
// diagonal taps back, the eighth halved into the sixteenth, and the same two
// filters over the sixteenth. Missing targets skip their passes.
void DrawFixedGlow();

// The two filters, drawn with the fixed-function stages into level 0 of the
// destination (cleared first, no depth-stencil surface), a quad of the
// picture's part of a width x height target shifted by GlowQuadOffsetX/Y:
// half the sum of the four samples one texel (1/width, 1/height) left,
// right, above and below; and half the smooth sum (a + b - ab) of the four
// diagonal samples.
struct FixedGlowTapVertex {
  float x, y, z, rhw;
  float uv[4][2];
};
// The quads' position shift, set to kGlowQuadOffset before each use.
constexpr float kGlowQuadOffset = -0.9f;
extern float GlowQuadOffsetX;
extern float GlowQuadOffsetY;
void MakeGlowTapQuad(FixedGlowTapVertex out[4], float width, float height, float s, float t, bool diagonal);
void DrawGlowCrossTaps(IDirect3DTexture9* source, IDirect3DTexture9* destination, float width, float height);
void DrawGlowDiagonalTaps(IDirect3DTexture9* source, IDirect3DTexture9* destination, float width, float height);
