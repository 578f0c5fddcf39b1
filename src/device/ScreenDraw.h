// 2D screen drawing: single textured quads in screen pixels, drawn from user
// memory without vertex or pixel shaders. Callers draw between the frame's
// begin and end of scene, on the device's thread.
#pragma once

#include <cstdint>

#include "base/winapi/win32_types.h"

struct IDirect3DTexture9;

// A pre-transformed quad corner with one texture coordinate (24 bytes,
// XYZRHW | TEX1).
struct ScreenVertex {
  float x, y, z, rhw, u, v;
};
static_assert(sizeof(ScreenVertex) == 24, "screen vertices are 24 bytes");

// Blend kinds of DrawScreenImage: 0 opaque, 1 source alpha over inverse
// source alpha, 2 additive (one, one), 3 multiply (zero, source colour),
// 4 double multiply (destination colour, source colour); 5 and above opaque.
constexpr uint8_t kBlendOpaque = 0;
constexpr uint8_t kBlendAlpha = 1;
constexpr uint8_t kBlendAdd = 2;
constexpr uint8_t kBlendMultiply = 3;
constexpr uint8_t kBlendMultiply2 = 4;

// The corners (top-left, top-right, bottom-right, bottom-left) of the quads
// the drawing functions below draw, for a texture of width x height texels.
// sourceRect: left, top, width, height in texels, or null for the whole
// texture.
void ScreenImageQuad(UINT width, UINT height, float x, float y, const int* sourceRect, float scaleX, float scaleY,
                     float uOffset, float vOffset, bool centred, float angle, ScreenVertex out[4]);
void ScreenImageFilteredQuad(UINT width, UINT height, float x, float y, const int* sourceRect, float scaleX,
                             float scaleY, float uOffset, float vOffset, bool centred, float angle,
                             ScreenVertex out[4]);
void TextureAtQuad(UINT width, UINT height, float x, float y, bool centred, ScreenVertex out[4]);
void TextureAtAlphaQuad(UINT width, UINT height, float x, float y, const int* sourceRect, ScreenVertex out[4]);

// One textured quad: the source rectangle scaled by (scaleX, scaleY) at
// (x, y) (its centre there when centred), modulated by colour (ARGB), with
// the blend kind, an alpha test against alphaRef when it is not 0, texture
// coordinates shifted by (uOffset, vOffset) with wrap addressing, rotated by
// angle (radians) about its centre at its unscaled size. A null texture
// draws nothing.
void DrawScreenImage(IDirect3DTexture9* texture, float x, float y, const int* sourceRect, uint8_t blendKind,
                     uint8_t alphaRef, uint32_t colour, float scaleX, float scaleY, float uOffset, float vOffset,
                     uint8_t centred, float angle);
// The loading screen's variant: keeps the caller's blending for kinds other
// than 1 and 2, centres on the whole texture's scaled size and rotates the
// scaled quad.
void DrawScreenImageFiltered(IDirect3DTexture9* texture, float x, float y, const int* sourceRect,
                             uint8_t blendKind, uint8_t alphaRef, uint32_t colour, float scaleX, float scaleY,
                             float uOffset, float vOffset, uint8_t centred, float angle);
// The whole texture at its level-0 size, modulated by colour.
void DrawTextureAt(IDirect3DTexture9* texture, float x, float y, uint8_t centred, uint32_t colour);
// A source rectangle at its own size under the caller's blend and stage states.
void DrawTextureAtAlpha(IDirect3DTexture9* texture, float x, float y, const int* sourceRect);
