/*
 * Draws a quad over the whole current render target and computes the texture rectangles, sample
 * offsets and filter weights for such passes. The rectangle helpers start from the full range 0..1
 * and adjust it by fractions of the source size, then of the destination size. The filter helpers
 * turn whole or half texel steps into texture coordinates by dividing by the size passed in, so
 * that size must not be zero. Results go into caller-owned arrays, which must hold the full number
 * of taps.
 */
#include "device/FullScreenQuad.h"

#include <cmath>

#include "device/RenderDevice.h"

void DrawFullScreenQuad(float u0, float v0, float u1, float v1) {
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  // GetRenderTarget adds a reference to the surface, so it is released as soon as its size is
  // read; a reference kept here would make a later device reset fail.
  IDirect3DSurface9* target = nullptr;
  if (FAILED(device->GetRenderTarget(0, &target)) || !target) return;
  D3DSURFACE_DESC desc{};
  target->GetDesc(&desc);
  target->Release();
  const float w = static_cast<float>(desc.Width) - 0.5f, h = static_cast<float>(desc.Height) - 0.5f;
  // Shifted by half a pixel so that texel centres meet pixel centres.
  const float quad[4][6] = {
      {-0.5f, -0.5f, 0.5f, 1.0f, u0, v0},
      {w, -0.5f, 0.5f, 1.0f, u1, v0},
      {-0.5f, h, 0.5f, 1.0f, u0, v1},
      {w, h, 0.5f, 1.0f, u1, v1},
  };
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  // XYZRHW vertices are already in screen space and skip the vertex transform, so the corners are
  // given in pixels of the target.
  device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
  // Fixed values are put back, not the ones found on entry: a caller that needs another depth
  // state has to set it again after the quad.
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

namespace {

bool LevelSize(IDirect3DTexture9* texture, uint32_t* width, uint32_t* height) {
  D3DSURFACE_DESC desc{};
  if (FAILED(texture->GetLevelDesc(0, &desc))) return false;
  *width = desc.Width;
  *height = desc.Height;
  return true;
}

}  // namespace

void GetTargetRect(IDirect3DTexture9* texture, RECT* out) {
  uint32_t w = 0, h = 0;
  if (!texture || !out || !LevelSize(texture, &w, &h)) return;
  out->left = 0;
  out->top = 0;
  out->right = static_cast<int32_t>(w);
  out->bottom = static_cast<int32_t>(h);
}

namespace {

// Moves each edge inwards by the part of the source left outside the rectangle. With a width of
// 256 and a rectangle from 64 to 192, leftU becomes 64/256 = 0.25 and rightU 1 - 64/256 = 0.75.
// Right and bottom must not exceed the size, because the subtraction is unsigned.
void ApplySourceRect(uint32_t ws, uint32_t hs, const RECT& r, TexCoordRect* out) {
  const float w = static_cast<float>(ws), h = static_cast<float>(hs);
  out->leftU += static_cast<float>(r.left) / w;
  out->topV += static_cast<float>(r.top) / h;
  out->rightU -= static_cast<float>(ws - static_cast<uint32_t>(r.right)) / w;
  out->bottomV -= static_cast<float>(hs - static_cast<uint32_t>(r.bottom)) / h;
}

void ApplyDestRect(uint32_t wd, uint32_t hd, const RECT& r, TexCoordRect* out) {
  const float w = static_cast<float>(wd), h = static_cast<float>(hd);
  out->leftU -= static_cast<float>(r.left) / w;
  out->topV -= static_cast<float>(r.top) / h;
  out->rightU += static_cast<float>(wd - static_cast<uint32_t>(r.right)) / w;
  out->bottomV += static_cast<float>(hd - static_cast<uint32_t>(r.bottom)) / h;
}

}  // namespace

void TexCoordRectFromSizes(uint32_t sourceWidth, uint32_t sourceHeight, const RECT* sourceRect,
                           uint32_t destWidth, uint32_t destHeight, const RECT* destRect, TexCoordRect* out) {
  if (!out) return;
  *out = TexCoordRect{0, 0, 1, 1};
  if (sourceRect) ApplySourceRect(sourceWidth, sourceHeight, *sourceRect, out);
  if (destRect) ApplyDestRect(destWidth, destHeight, *destRect, out);
}

void ComputeTexCoordRect(IDirect3DTexture9* source, const RECT* sourceRect, IDirect3DTexture9* dest,
                         const RECT* destRect, TexCoordRect* out) {
  if (!source || !dest || !out) return;
  *out = TexCoordRect{0, 0, 1, 1};
  uint32_t w = 0, h = 0;
  // A size is read only for a rectangle that was given. If the destination's size cannot be read,
  // the result keeps the source adjustment alone.
  if (sourceRect) {
    if (!LevelSize(source, &w, &h)) return;
    ApplySourceRect(w, h, *sourceRect, out);
  }
  if (destRect) {
    if (!LevelSize(dest, &w, &h)) return;
    ApplyDestRect(w, h, *destRect, out);
  }
}

// Row by row, the offsets are -1.5, -0.5, 0.5 and 1.5 texels on each axis, symmetric about the
// centre; for a width of 256 the first x is -1.5/256.
void ComputeDownScale4x4Offsets(uint32_t width, uint32_t height, D3DXVECTOR2 offsets[16]) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) offsets[4 * y + x] = D3DXVECTOR2((x - 1.5f) / w, (y - 1.5f) / h);
}

void ComputeDownScale2x2Offsets(uint32_t width, uint32_t height, D3DXVECTOR2 offsets[4]) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) offsets[2 * y + x] = D3DXVECTOR2((x - 0.5f) / w, (y - 0.5f) / h);
}

// The divisor is that of a one-dimensional Gaussian, even when both x and y are given; rho must
// not be zero. At the centre with rho 1 the result is about 0.399.
float GaussianWeight(float x, float y, float rho) {
  const float twoPi = 6.2831855f;
  return std::exp(-(x * x + y * y) / (2.0f * rho * rho)) / std::sqrt(twoPi * rho * rho);
}

void ComputeGaussBlur5x5(uint32_t width, uint32_t height, D3DXVECTOR2 offsets[13], D3DXVECTOR4 weights[13],
                         float multiplier) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  float sum = 0.0f;
  int n = 0;
  for (int x = -2; x <= 2; ++x)
    for (int y = -2; y <= 2; ++y) {
      // Keeps columns of 1, 3, 5, 3 and 1 taps, which gives the 13 that the arrays hold; the
      // centre tap lands at index 6.
      if (std::abs(x) + std::abs(y) > 2) continue;
      const float g = GaussianWeight(static_cast<float>(x), static_cast<float>(y), 1.0f);
      offsets[n] = D3DXVECTOR2(x / w, y / h);
      weights[n] = D3DXVECTOR4(g, g, g, g);
      sum += g;
      ++n;
    }
  // Dividing by the sum makes up for the dropped corners and cancels the Gaussian's constant
  // factor. With multiplier 1 the centre weight is about 0.184.
  for (int i = 0; i < n; ++i) {
    weights[i].x = weights[i].x / sum * multiplier;
    weights[i].y = weights[i].y / sum * multiplier;
    weights[i].z = weights[i].z / sum * multiplier;
    weights[i].w = weights[i].w / sum * multiplier;
  }
}

int ComputeBloomTaps(uint32_t size, float offsets[15], D3DXVECTOR4 weights[15], float deviation,
                     float multiplier) {
  const float g0 = multiplier * GaussianWeight(0, 0, deviation);
  offsets[0] = 0.0f;
  weights[0] = D3DXVECTOR4(g0, g0, g0, 1.0f);
  for (int i = 1; i < 8; ++i) {
    const float g = multiplier * GaussianWeight(static_cast<float>(i), 0, deviation);
    offsets[i] = static_cast<float>(i) / static_cast<float>(size);
    weights[i] = D3DXVECTOR4(g, g, g, 1.0f);
  }
  // Taps 8 to 14 mirror taps 1 to 7 on the negative side with equal weights. The weights are not
  // divided by their sum, so overall brightness follows both deviation and multiplier.
  for (int i = 8; i < 15; ++i) {
    offsets[i] = -offsets[i - 7];
    weights[i] = weights[i - 7];
  }
  return 0;
}
