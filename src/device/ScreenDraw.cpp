/*
 * Draws one textured quad at a time in screen pixels through the fixed-function Direct3D 9
 * pipeline. Each draw function reads the texture's level-0 size, sets its render states, has the
 * matching quad function compute four corners, submits them and then puts a fixed set of states
 * back. The quad functions touch no device, so their geometry depends on their arguments alone.
 * The device in RenderDevice is the shared state: what a draw function neither sets nor resets
 * carries over from and to the caller.
 */
#include "device/ScreenDraw.h"

#include <cmath>

#include "platform/d3d9/d3d9.h"
#include "device/RenderDevice.h"

namespace {

constexpr DWORD kScreenFVF = D3DFVF_XYZRHW | D3DFVF_TEX1;

struct SourceRect {
  int left, top, width, height;
};

// Null selects the whole texture. Otherwise the four ints are taken as they are, without clamping
// to the texture's size.
SourceRect SourceOf(const int* sourceRect, UINT width, UINT height) {
  if (!sourceRect) return SourceRect{0, 0, static_cast<int>(width), static_cast<int>(height)};
  return SourceRect{sourceRect[0], sourceRect[1], sourceRect[2], sourceRect[3]};
}

// Texture coordinates of a source rectangle: half a texel in on the left and
// top edges only.
void SetTexCoords(const SourceRect& r, UINT width, UINT height, float uOffset, float vOffset, ScreenVertex v[4]) {
  // Both sizes divide below, so they must not be 0; the draw functions get them from LevelSize,
  // which rejects 0.
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  // For a 256 texel wide texture, left 64 and width 32, u0 is 64/256 + 0.5/256 = 0.25195 and u1 is
  // 96/256 = 0.375.
  const float u0 = static_cast<float>(r.left) / W + 0.5f / W + uOffset;
  const float u1 = static_cast<float>(r.left + r.width) / W + uOffset;
  const float v0 = static_cast<float>(r.top) / H + 0.5f / H + vOffset;
  const float v1 = static_cast<float>(r.top + r.height) / H + vOffset;
  v[0].u = u0, v[0].v = v0;
  v[1].u = u1, v[1].v = v0;
  v[2].u = u1, v[2].v = v1;
  v[3].u = u0, v[3].v = v1;
}

// Uses the same corner order as SetTexCoords, clockwise from the top left. It leaves u and v
// unset, so a quad is complete only after both have been filled. The equal rhw on all four corners
// keeps texture interpolation linear across the screen.
void SetCorners(float left, float top, float right, float bottom, float rhw, ScreenVertex v[4]) {
  v[0].x = left, v[0].y = top;
  v[1].x = right, v[1].y = top;
  v[2].x = right, v[2].y = bottom;
  v[3].x = left, v[3].y = bottom;
  for (int i = 0; i < 4; ++i) v[i].z = 0.0f, v[i].rhw = rhw;
}

// Rotates the corners about (cx, cy) around the screen's z axis.
void Rotate(ScreenVertex v[4], float cx, float cy, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < 4; ++i) {
    // Both offsets are taken before x is overwritten, since the new y needs the old x. Screen y
    // points down, so a positive angle turns clockwise: a corner 10 right of the centre lands 10
    // below it after a quarter turn.
    const float dx = v[i].x - cx, dy = v[i].y - cy;
    v[i].x = cx + dx * c - dy * s;
    v[i].y = cy + dx * s + dy * c;
  }
}

// Writes the outputs only on success. The texture must not be null; callers test that first in the
// same condition.
bool LevelSize(IDirect3DTexture9* texture, UINT* width, UINT* height) {
  D3DSURFACE_DESC desc{};
  if (FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) return false;
  *width = desc.Width;
  *height = desc.Height;
  return true;
}

void SetBlend(IDirect3DDevice9* d, DWORD source, DWORD destination) {
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, source);
  d->SetRenderState(D3DRS_DESTBLEND, destination);
}

// The states both quad forms set first; colourStages is the last stage
// whose colour is disabled.
void SetQuadStates(IDirect3DDevice9* d, uint32_t colour, DWORD colourStages) {
  // Modulates the texture by one constant colour held in the texture factor, because ScreenVertex
  // carries no diffuse colour. With colour 0x80FFFFFF the texture's RGB is kept and its alpha is
  // roughly halved.
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  // The quad passes the depth test whatever is already in the depth buffer. Depth writing is not
  // set here, so the caller's setting applies.
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
  for (DWORD stage = 1; stage <= colourStages; ++stage) d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
}

// A reference of 0 means no test. The comparison function is not set here, so the one already on
// the device decides which pixels pass.
void SetAlphaTest(IDirect3DDevice9* d, uint8_t alphaRef) {
  if (alphaRef != 0) {
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHAREF, alphaRef);
  } else {
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  }
}

void DrawQuad(IDirect3DDevice9* d, IDirect3DTexture9* texture, const ScreenVertex v[4], bool wrapU, bool wrapV) {
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, wrapU ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, wrapV ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
  d->SetTexture(0, texture);
  // Null shaders select the fixed-function pipeline, which the stage states and the FVF need in
  // order to take effect.
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  // Without culling the winding does not matter, so a quad mirrored by a negative scale still
  // shows.
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetFVF(kScreenFVF);
  // The fan makes the triangles 0-1-2 and 0-2-3. The vertices are read during the call, so a local
  // array is enough. Direct3D clears the stream 0 binding afterwards, so later buffered draws must
  // set their stream source again.
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ScreenVertex));
}

// Writes fixed values, not the ones found before the quad. Filters, fog, cull mode, bound texture
// and texture factor stay as the quad left them.
void RestoreAfterQuad(IDirect3DDevice9* d) {
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

}  // namespace

void ScreenImageQuad(UINT width, UINT height, float x, float y, const int* sourceRect, float scaleX, float scaleY,
                     float uOffset, float vOffset, bool centred, float angle, ScreenVertex out[4]) {
  const SourceRect r = SourceOf(sourceRect, width, height);
  const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
  if (centred) {
    // A 64 texel wide source at scale 2 and x 100 starts at 100 - 64 = 36 and, unrotated, ends at
    // 164.
    x -= w * scaleX / 2.0f;
    y -= h * scaleY / 2.0f;
  }
  // The exact comparison matters: any nonzero angle, however small, switches from the scaled size
  // to the source size.
  if (angle != 0.0f) {
    // The rotated quad keeps the source rectangle's size in pixels.
    SetCorners(x, y, x + w, y + h, 0.5f, out);
    Rotate(out, x + w / 2.0f, y + h / 2.0f, angle);
  } else {
    SetCorners(x, y, x + w * scaleX, y + h * scaleY, 0.5f, out);
  }
  SetTexCoords(r, width, height, uOffset, vOffset, out);
}

void ScreenImageFilteredQuad(UINT width, UINT height, float x, float y, const int* sourceRect, float scaleX,
                             float scaleY, float uOffset, float vOffset, bool centred, float angle,
                             ScreenVertex out[4]) {
  const SourceRect r = SourceOf(sourceRect, width, height);
  if (centred) {
    // The shift uses the whole texture even when a source rectangle is given. For a 256 texel wide
    // texture at scale 1 and x 200, the left edge is 72, and a 64 texel wide source spans 72 to
    // 136.
    x -= static_cast<float>(width) * scaleX / 2.0f;
    y -= static_cast<float>(height) * scaleY / 2.0f;
  }
  const float w = static_cast<float>(r.width) * scaleX, h = static_cast<float>(r.height) * scaleY;
  SetCorners(x, y, x + w, y + h, 0.5f, out);
  // Needs no test for angle 0: cosine 1 and sine 0 give the corners back, apart from rounding.
  Rotate(out, x + w / 2.0f, y + h / 2.0f, angle);
  SetTexCoords(r, width, height, uOffset, vOffset, out);
}

void TextureAtQuad(UINT width, UINT height, float x, float y, bool centred, ScreenVertex out[4]) {
  if (centred) {
    // The integer division keeps whole-pixel positions whole: a width of 65 shifts x by 32, so x
    // 100 gives 68 to 133.
    x -= static_cast<float>(width / 2);
    y -= static_cast<float>(height / 2);
  }
  SetCorners(x, y, x + static_cast<float>(width), y + static_cast<float>(height), 0.1f, out);
  out[0].u = 0.0f, out[0].v = 0.0f;
  out[1].u = 1.0f, out[1].v = 0.0f;
  out[2].u = 1.0f, out[2].v = 1.0f;
  out[3].u = 0.0f, out[3].v = 1.0f;
}

void TextureAtAlphaQuad(UINT width, UINT height, float x, float y, const int* sourceRect, ScreenVertex out[4]) {
  const SourceRect r = SourceOf(sourceRect, width, height);
  // Floor also rounds negative positions down, so -0.5 becomes -1, where a cast to int would give
  // 0.
  x = std::floor(x);
  y = std::floor(y);
  SetCorners(x, y, x + static_cast<float>(r.width), y + static_cast<float>(r.height), 0.5f, out);
  SetTexCoords(r, width, height, 0.0f, 0.0f, out);
}

void DrawScreenImage(IDirect3DTexture9* texture, float x, float y, const int* sourceRect, uint8_t blendKind,
                     uint8_t alphaRef, uint32_t colour, float scaleX, float scaleY, float uOffset, float vOffset,
                     uint8_t centred, float angle) {
  IDirect3DDevice9* d = RenderDevice.device;
  UINT W = 0, H = 0;
  // The null tests come before LevelSize, which calls into the texture. A return here leaves the
  // device states unchanged.
  if (!texture || !d || !LevelSize(texture, &W, &H)) return;
  SetQuadStates(d, colour, 7);
  // Cleared first so that kind 0 and unknown kinds, which fall to the default case, draw opaque
  // whatever the caller had enabled.
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  switch (blendKind) {
    case kBlendAlpha: SetBlend(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); break;
    case kBlendAdd: SetBlend(d, D3DBLEND_ONE, D3DBLEND_ONE); break;
    case kBlendMultiply: SetBlend(d, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR); break;
    // Adds source times destination twice. Over a destination of 0.6, a source of 0.5 gives 0.6
    // here, but 0.3 under kBlendMultiply.
    case kBlendMultiply2: SetBlend(d, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR); break;
    default: break;
  }
  // Must follow SetQuadStates, which turns the alpha test off.
  SetAlphaTest(d, alphaRef);
  ScreenVertex v[4];
  ScreenImageQuad(W, H, x, y, sourceRect, scaleX, scaleY, uOffset, vOffset, centred != 0, angle, v);
  // An axis wraps only when it is shifted. Otherwise it clamps, so linear filtering at the edge
  // does not pull in texels from the opposite side.
  DrawQuad(d, texture, v, uOffset != 0.0f, vOffset != 0.0f);
  RestoreAfterQuad(d);
}

void DrawScreenImageFiltered(IDirect3DTexture9* texture, float x, float y, const int* sourceRect,
                             uint8_t blendKind, uint8_t alphaRef, uint32_t colour, float scaleX, float scaleY,
                             float uOffset, float vOffset, uint8_t centred, float angle) {
  IDirect3DDevice9* d = RenderDevice.device;
  UINT W = 0, H = 0;
  if (!texture || !d || !LevelSize(texture, &W, &H)) return;
  SetQuadStates(d, colour, 4);
  // Blending is not cleared beforehand, so other kinds inherit the caller's. RestoreAfterQuad
  // still turns it off afterwards.
  if (blendKind == kBlendAlpha) SetBlend(d, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  if (blendKind == kBlendAdd) SetBlend(d, D3DBLEND_ONE, D3DBLEND_ONE);
  SetAlphaTest(d, alphaRef);
  ScreenVertex v[4];
  ScreenImageFilteredQuad(W, H, x, y, sourceRect, scaleX, scaleY, uOffset, vOffset, centred != 0, angle, v);
  DrawQuad(d, texture, v, uOffset != 0.0f, vOffset != 0.0f);
  RestoreAfterQuad(d);
}

void DrawTextureAt(IDirect3DTexture9* texture, float x, float y, uint8_t centred, uint32_t colour) {
  IDirect3DDevice9* d = RenderDevice.device;
  UINT W = 0, H = 0;
  if (!texture || !d || !LevelSize(texture, &W, &H)) return;
  d->SetPixelShader(nullptr);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  // Alpha comes from the texture alone, so the alpha byte of colour has no effect on the result.
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  for (DWORD stage = 1; stage <= 3; ++stage) d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
  ScreenVertex v[4];
  TextureAtQuad(W, H, x, y, centred != 0, v);
  DrawQuad(d, texture, v, false, false);
  // Resets only what was changed above, without RestoreAfterQuad, so the caller's blend enable
  // survives the call.
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

void DrawTextureAtAlpha(IDirect3DTexture9* texture, float x, float y, const int* sourceRect) {
  IDirect3DDevice9* d = RenderDevice.device;
  UINT W = 0, H = 0;
  if (!texture || !d || !LevelSize(texture, &W, &H)) return;
  d->SetPixelShader(nullptr);
  // The quad lies at z 0, so it passes this test against any stored depth from 0 to 1.
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  ScreenVertex v[4];
  TextureAtAlphaQuad(W, H, x, y, sourceRect, v);
  DrawQuad(d, texture, v, false, false);
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}
