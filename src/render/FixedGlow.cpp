/*
 * Shrinks the scene in three steps and blurs the smallest result, each step reading the texture
 * the one before it wrote. EnsureFixedPostTargets has to run first, then DownsampleFixedGlow, then
 * BlurFixedGlow, which leaves its picture in FixedGlowBlurred. The passes change the render
 * target, the depth-stencil surface and many device states without putting them back, so the
 * caller must set its own again afterwards.
 */
#include "render/FixedGlow.h"

#include "core/Config.h"
#include "render/EffectSets.h"
#include "render/RenderDevice.h"
#include "render/RenderSurfaces.h"

IDirect3DTexture9* FixedGlowSource = nullptr;
IDirect3DTexture9* FixedGlowHalf = nullptr;
IDirect3DTexture9* FixedGlowQuarter = nullptr;
IDirect3DTexture9* FixedGlowEighth = nullptr;
IDirect3DTexture9* FixedGlowBlurred = nullptr;

namespace {

// Handles of the post-processing effect's row used by the blur.
constexpr int kBlurSizeHandle = 4;                        // "BlurSize"
constexpr int kGaussBlurHandle = kTechniqueHandleBase + 1;  // "GaussBlur"

// Creates the texture only when the slot is empty, so a target keeps its old size until it has
// been released. A failed creation leaves the slot null, and the next call tries again.
void MakeTarget(IDirect3DDevice9* d, IDirect3DTexture9*& slot, float width, float height) {
  if (slot) return;
  // Sizes are cut to whole pixels but never below 1, since a texture of size 0 cannot be created:
  // a width of 4 divided by 8 gives 0.5 and becomes 1.
  const UINT w = width >= 1.0f ? static_cast<UINT>(width) : 1u;
  const UINT h = height >= 1.0f ? static_cast<UINT>(height) : 1u;
  if (SUCCEEDED(d->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &slot, nullptr)))
    ++DeviceObjectCount;
  else
    slot = nullptr;
}

// Makes level 0 of the texture render target 0 with no depth-stencil surface.
bool TargetOf(IDirect3DDevice9* d, IDirect3DTexture9* texture) {
  IDirect3DSurface9* level = nullptr;
  if (!texture || FAILED(texture->GetSurfaceLevel(0, &level))) return false;
  d->SetRenderTarget(0, level);
  // The device holds its own reference to the bound surface, so the one from GetSurfaceLevel is
  // given back here.
  level->Release();
  d->SetDepthStencilSurface(nullptr);
  return true;
}

// One down-sampling pass: source into target, a quad of the screen size
// divided by `divisor`, showing the screen's part (s, t) of the source.
void DownsamplePass(IDirect3DDevice9* d, IDirect3DTexture9* source, IDirect3DTexture9* target, float divisor,
                    bool blend) {
  // TargetOf comes second, so a missing source leaves the current render target bound.
  if (!source || !TargetOf(d, target)) return;
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTexture(0, source);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  d->SetVertexShader(nullptr);
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  float tw = 0.0f, th = 0.0f;
  PostTargetSizeOrScreen(&tw, &th);
  // The screen may fill only part of the target. With a 1024 wide target and an 800 wide screen, s
  // is 0.78125 and the quad for divisor 2 is 400 pixels wide in a 512 wide texture. That is the
  // same fraction again, so s also fits the next pass.
  const float s = ScreenWidth / tw, t = ScreenHeight / th;
  FixedGlowVertex quad[4];
  MakeFixedGlowQuad(quad, tw * s / divisor, th * t / divisor, s, t);
  if (blend) {
    // Source alpha with a zero destination factor writes colour times alpha and ignores what the
    // target held, so no clear is needed under the quad.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  }
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(FixedGlowVertex));
  if (blend) d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

}  // namespace

bool EnsureFixedPostTargets() {
  IDirect3DDevice9* d = RenderDevice.device;
  // Without a device nothing can be made, so the answer only tells whether an earlier call or
  // other code left a scene target.
  if (!d) return SceneTarget != nullptr;
  float w = 0.0f, h = 0.0f;
  PostTargetSizeOrScreen(&w, &h);
  MakeTarget(d, SceneTarget, w, h);
  MakeTarget(d, FixedGlowSource, w, h);
  MakeTarget(d, FixedGlowHalf, w / 2.0f, h / 2.0f);
  MakeTarget(d, FixedGlowQuarter, w / 4.0f, h / 4.0f);
  MakeTarget(d, FixedGlowEighth, w / 8.0f, h / 8.0f);
  MakeTarget(d, FixedGlowBlurred, w / 8.0f, h / 8.0f);
  return SceneTarget != nullptr;
}

// These textures live in the default pool, so they have to be released before a device reset can
// succeed.
void ReleaseFixedGlowTargets() {
  SafeRelease(FixedGlowSource);
  SafeRelease(FixedGlowHalf);
  SafeRelease(FixedGlowQuarter);
  SafeRelease(FixedGlowEighth);
  SafeRelease(FixedGlowBlurred);
}

// The corners run clockwise from the top left, which is the order a two-triangle fan needs.
// Positions are already in pixels, so no transform applies to them.
void MakeFixedGlowQuad(FixedGlowVertex out[4], float width, float height, float s, float t) {
  out[0] = {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f};
  out[1] = {width, 0.0f, 0.0f, 0.5f, s, 0.0f};
  out[2] = {width, height, 0.0f, 0.5f, s, t};
  out[3] = {0.0f, height, 0.0f, 0.5f, 0.0f, t};
}

void DownsampleFixedGlow() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  // The order matters, because each pass reads what the previous one drew. Only the first weights
  // by alpha; repeating it would apply the weight again.
  DownsamplePass(d, SceneTarget, FixedGlowHalf, 2.0f, true);
  DownsamplePass(d, FixedGlowHalf, FixedGlowQuarter, 4.0f, false);
  DownsamplePass(d, FixedGlowQuarter, FixedGlowEighth, 8.0f, false);
}

void BlurFixedGlow() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = PostEffectSet.effects[0];
  const D3DXHANDLE technique = PostEffectSet.handles[0][kGaussBlurHandle];
  // TargetOf stands last in the test, so the render target changes only once everything else the
  // blur needs is present.
  if (!d || !fx || !technique || !FixedGlowEighth || !TargetOf(d, FixedGlowBlurred)) return;
  fx->SetTechnique(technique);
  fx->SetTexture("SourceTex", FixedGlowEighth);
  // The taps are in post-processing target texels; the eighth's texels are
  // eight of them.
  if (const D3DXHANDLE size = PostEffectSet.handles[0][kBlurSizeHandle]) fx->SetFloat(size, 8.0f);
  // The whole target, in clip space, top-left first.
  const float quad[4][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {1, -1, 0, 1, 1}, {-1, -1, 0, 0, 1}};
  d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
  UINT passes = 0;
  // With flags 0 the effect saves the device state it changes and End restores it; the render
  // target is not part of that.
  if (FAILED(fx->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    if (FAILED(fx->BeginPass(p))) continue;
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof quad[0]);
    fx->EndPass();
  }
  fx->End();
}
