// The screen-aligned quad of the full-screen passes and the small helpers the
// glow chain uses to map one render target onto another: a target's
// rectangle, the texture rectangle between two targets, and the sample
// offsets and weights of the down-scale, 5 x 5 Gaussian and bloom filters.
// Nothing here keeps state between calls.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "base/winapi/d3dx_math.h"

// A texture rectangle: (leftU, topV)-(rightU, bottomV).
struct TexCoordRect {
  float leftU = 0, topV = 0, rightU = 0, bottomV = 0;
};

// Draws two triangles covering the current render target with the texture
// rectangle (u0, v0)-(u1, v1). Depth test always and depth writes off while
// drawing, less-equal and writes on afterwards; culling is left off. The
// caller sets textures, shaders and samplers.
void DrawFullScreenQuad(float u0, float v0, float u1, float v1);

// (0, 0, width, height) of level 0 of the texture; the output stays as it was
// when the texture or output is absent or its description cannot be read.
void GetTargetRect(IDirect3DTexture9* texture, RECT* out);

// The texture rectangle of the source that, drawn with DrawFullScreenQuad
// into the destination, maps the source rectangle onto the destination
// rectangle. Either rectangle may be null (the whole target).
void ComputeTexCoordRect(IDirect3DTexture9* source, const RECT* sourceRect, IDirect3DTexture9* dest,
                         const RECT* destRect, TexCoordRect* out);
// The same arithmetic on known sizes (used by the one above).
void TexCoordRectFromSizes(uint32_t sourceWidth, uint32_t sourceHeight, const RECT* sourceRect,
                           uint32_t destWidth, uint32_t destHeight, const RECT* destRect, TexCoordRect* out);

// 16 and 4 texel offsets of the 4 x 4 and 2 x 2 box down-scales.
void ComputeDownScale4x4Offsets(uint32_t width, uint32_t height, D3DXVECTOR2 offsets[16]);
void ComputeDownScale2x2Offsets(uint32_t width, uint32_t height, D3DXVECTOR2 offsets[4]);

float GaussianWeight(float x, float y, float rho);

// The 13 taps of a 5 x 5 Gaussian (a diamond of radius 2); the weights add
// up to `multiplier` in every channel.
void ComputeGaussBlur5x5(uint32_t width, uint32_t height, D3DXVECTOR2 offsets[13], D3DXVECTOR4 weights[13],
                         float multiplier);

// The 15 one-dimensional taps of a bloom pass over `size` texels (the width
// for a horizontal pass, the height for a vertical one); alpha of every
// weight is 1. Answers 0.
int ComputeBloomTaps(uint32_t size, float offsets[15], D3DXVECTOR4 weights[15], float deviation,
                     float multiplier);
