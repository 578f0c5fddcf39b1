/*
 * Turns the current frame into a small blurred glow texture through a chain of full-screen draws
 * with the HDR effect. Each step reads the target the previous one filled, so RunHdrGlowChain runs
 * them in a fixed order and restores the caller's render target at the end. The small helpers bind
 * targets and sources, upload filter taps and run the effect's passes. Most steps draw inside a
 * rectangle one pixel smaller on each side, leaving the target's border alone. The adaptation
 * values at the end are separate from the chain.
 */
#include "render/HdrGlow.h"

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "render/EffectSets.h"
#include "render/FullScreenQuad.h"
#include "render/RenderDevice.h"
#include "render/VisualEffects.h"
#include "render/RenderSurfaces.h"

// DrawBrightPass asks for this on every draw, so a change of night vision or of the console
// variable shows at the next bright pass.
float BrightPassThreshold() { return NightVisionOn() ? 100.0f : cv::hdr_glow; }

namespace {

ID3DXEffect* Hdr() { return HdrEffectSet.effects[0]; }

// Takes one pixel off each side: a rectangle of 0, 0, 200, 150 becomes 1, 1, 199, 149.
RECT Shrunk(IDirect3DTexture9* texture) {
  RECT r{0, 0, 0, 0};
  GetTargetRect(texture, &r);
  r.left += 1;
  r.top += 1;
  r.right -= 1;
  r.bottom -= 1;
  return r;
}

void BindSource(IDirect3DDevice9* d, int stage, IDirect3DTexture9* t, bool clamp) {
  d->SetTexture(stage, t);
  d->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  d->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  // Without clamp the stage keeps whatever address modes earlier drawing left on it.
  if (clamp) {
    d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
}

// Begins the effect without saving state, draws every pass with the
// coordinates and ends it; a scissor rectangle, when given, limits the draw.
HRESULT DrawPasses(IDirect3DDevice9* d, ID3DXEffect* fx, const TexCoordRect& c, const RECT* scissor,
                   void (*afterBegin)(ID3DXEffect*) = nullptr) {
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  if (scissor) {
    d->SetScissorRect(scissor);
    d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  }
  UINT passes = 0;
  // No state is saved, so what the passes set stays on the device after End and callers must reset
  // what matters to them.
  HRESULT hr = fx->Begin(&passes, D3DXFX_DONOTSAVESTATE);
  if (FAILED(hr)) {
    // The scissor test was switched on before Begin, so the failure path has to switch it off too,
    // or later draws would be cut to this rectangle.
    if (scissor) d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    return hr;
  }
  // Runs once between Begin and the first BeginPass, so the values it sets hold for all passes.
  if (afterBegin) afterBegin(fx);
  for (UINT p = 0; p < passes; ++p) {
    fx->BeginPass(p);
    DrawFullScreenQuad(c.leftU, c.topV, c.rightU, c.bottomV);
    fx->EndPass();
  }
  fx->End();
  if (scissor) d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  return S_OK;
}

// A null texture leaves the current target bound, so the steps check their targets before they
// come here.
void SetTarget(IDirect3DDevice9* d, IDirect3DTexture9* t) {
  IDirect3DSurface9* s = nullptr;
  if (t && SUCCEEDED(t->GetSurfaceLevel(0, &s)) && s) {
    d->SetRenderTarget(0, s);
    s->Release();
  }
}

// All 16 entries are uploaded whatever the count, so a step with 4 or 13 taps gets zeros in the
// rest instead of the offsets of an earlier step.
void SetOffsets(ID3DXEffect* fx, const D3DXVECTOR2* offsets, int count) {
  D3DXVECTOR4 v[16] = {};
  for (int i = 0; i < count && i < 16; ++i) v[i] = D3DXVECTOR4(offsets[i].x, offsets[i].y, 0, 0);
  fx->SetVectorArray("g_avSampleOffsets", v, 16);
}

void SetWeights(ID3DXEffect* fx, const D3DXVECTOR4* weights, int count) {
  D3DXVECTOR4 v[16] = {};
  for (int i = 0; i < count && i < 16; ++i) v[i] = weights[i];
  fx->SetVectorArray("g_avSampleWeights", v, 16);
}

// One filter step: the technique into the target, reading the source on
// sampler 0 (point-filtered, clamped when asked).
HRESULT FilterPass(IDirect3DDevice9* d, ID3DXEffect* fx, const char* technique, IDirect3DTexture9* target,
                   IDirect3DTexture9* source, bool clamp, const TexCoordRect& c, const RECT* scissor) {
  fx->SetTechnique(technique);
  // The target must be bound before DrawPasses sets the scissor rectangle, because Direct3D 9
  // resets the viewport and scissor rectangle when the render target changes.
  SetTarget(d, target);
  BindSource(d, 0, source, clamp);
  return DrawPasses(d, fx, c, scissor);
}

uint32_t Width(IDirect3DTexture9* t) {
  D3DSURFACE_DESC desc{};
  return t && SUCCEEDED(t->GetLevelDesc(0, &desc)) ? desc.Width : 0;
}
uint32_t Height(IDirect3DTexture9* t) {
  D3DSURFACE_DESC desc{};
  return t && SUCCEEDED(t->GetLevelDesc(0, &desc)) ? desc.Height : 0;
}

}  // namespace

HRESULT DrawHdrGlow() {
  IDirect3DDevice9* d = RenderDevice.device;
  // The fixed-function frame has no glow source surface to copy into: its
  // glow is the box filters of its own targets.
  if (!NewRendererSwitch) return S_OK;
  ID3DXEffect* fx = Hdr();
  if (!d || !fx || !SceneTarget2Surface || !GlowQuarter) return E_FAIL;
  // The current target is kept because the reduction binds another one; GetRenderTarget adds a
  // reference, which is released at the end.
  IDirect3DSurface9* current = nullptr;
  if (FAILED(d->GetRenderTarget(0, &current)) || !current) return E_FAIL;
  const RECT screen{0, 0, static_cast<int32_t>(ScreenWidth), static_cast<int32_t>(ScreenHeight)};
  // The shader can only sample a texture, so the frame is copied first. Equal rectangles and no
  // filter make it a copy pixel for pixel.
  d->StretchRect(current, &screen, SceneTarget2Surface, &screen, D3DTEXF_NONE);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  fx->SetTechnique("DownScale4x4");
  D3DXVECTOR2 offsets[16];
  ComputeDownScale4x4Offsets(static_cast<uint32_t>(ScreenWidth), static_cast<uint32_t>(ScreenHeight), offsets);
  SetOffsets(fx, offsets, 16);
  SetTarget(d, GlowQuarter);
  BindSource(d, 0, SceneTarget2, true);
  const HRESULT hr =
      DrawPasses(d, fx, TexCoordRect{0, 0, ScreenToTargetScaleX, ScreenToTargetScaleY}, nullptr);
  // DrawPasses saves no state, so the point filter and clamping from BindSource are replaced by
  // hand here. This also runs when the draw failed, as hr is returned only at the end.
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  for (DWORD s = 0; s < 2; ++s) {
    d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  }
  d->SetRenderTarget(0, current);
  current->Release();
  return hr;
}

// Filters GlowQuarter into GlowBright with the luminance texture on sampler 1. The two constants
// are set through the callback, after Begin.
HRESULT DrawBrightPass() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = Hdr();
  if (!d || !fx || !GlowQuarter || !GlowBright) return E_FAIL;
  const RECT src = Shrunk(GlowQuarter), dst = Shrunk(GlowBright);
  TexCoordRect c;
  // Maps the inner part of the source onto the inner part of the target, so the borders are
  // neither drawn nor used as the source area.
  ComputeTexCoordRect(GlowQuarter, &src, GlowBright, &dst, &c);
  fx->SetTechnique("BrightPassFilter");
  SetTarget(d, GlowBright);
  BindSource(d, 0, GlowQuarter, false);
  BindSource(d, 1, LuminanceTargets[0], false);
  return DrawPasses(d, fx, c, &dst, [](ID3DXEffect* e) {
    e->SetFloat("BRIGHT_PASS_THRESHOLD", BrightPassThreshold());
    e->SetFloat("BRIGHT_PASS_OFFSET", kBrightPassOffset);
    e->CommitChanges();
  });
}

// Blurs GlowBright into the inside of GlowQuarterBorder with 13 weighted taps; the scissor
// rectangle keeps the border of the target unwritten.
HRESULT BlurBrightPass() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = Hdr();
  if (!d || !fx || !GlowBright || !GlowQuarterBorder) return E_FAIL;
  const RECT dst = Shrunk(GlowQuarterBorder);
  TexCoordRect c;
  ComputeTexCoordRect(GlowBright, nullptr, GlowQuarterBorder, &dst, &c);
  D3DXVECTOR2 offsets[13];
  D3DXVECTOR4 weights[13];
  ComputeGaussBlur5x5(Width(GlowBright), Height(GlowBright), offsets, weights, 1.0f);
  SetOffsets(fx, offsets, 13);
  SetWeights(fx, weights, 13);
  return FilterPass(d, fx, "GaussBlur5x5", GlowQuarterBorder, GlowBright, true, c, &dst);
}

// Reduces the blurred bright pass with four taps per pixel into the inside of GlowEighthBorder,
// which is the input of DrawBloom.
HRESULT DownScaleToBloomSource() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = Hdr();
  if (!d || !fx || !GlowQuarterBorder || !GlowEighthBorder) return E_FAIL;
  const RECT src = Shrunk(GlowQuarterBorder), dst = Shrunk(GlowEighthBorder);
  TexCoordRect c;
  ComputeTexCoordRect(GlowQuarterBorder, &src, GlowEighthBorder, &dst, &c);
  D3DXVECTOR2 offsets[4];
  ComputeDownScale2x2Offsets(Width(GlowBright), Height(GlowBright), offsets);
  SetOffsets(fx, offsets, 4);
  return FilterPass(d, fx, "DownScale2x2", GlowEighthBorder, GlowQuarterBorder, true, c, &dst);
}

// Runs three passes, GlowEighthBorder to GlowEighthB to GlowEighthA to GlowEighth. A failed pass
// ends the chain early, and GlowEighth then keeps its previous picture.
HRESULT DrawBloom() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = Hdr();
  if (!d || !fx || !GlowEighthBorder || !GlowEighth || !GlowEighthA || !GlowEighthB) return E_FAIL;
  IDirect3DTexture9* bloom[3] = {GlowEighth, GlowEighthA, GlowEighthB};
  // This rectangle is measured on GlowEighthB but also limits the pass into GlowEighthA, so the
  // two work targets need the same size.
  const RECT src = Shrunk(GlowEighthBorder), dst = Shrunk(bloom[2]);
  TexCoordRect c;
  ComputeTexCoordRect(GlowEighthBorder, &src, bloom[2], &dst, &c);

  // Gaussian pass into work target 2.
  D3DXVECTOR2 offsets[16];
  D3DXVECTOR4 weights[16];
  ComputeGaussBlur5x5(Width(GlowEighthBorder), Height(GlowEighthBorder), offsets, weights, 1.0f);
  SetOffsets(fx, offsets, 13);
  SetWeights(fx, weights, 13);
  HRESULT hr = FilterPass(d, fx, "GaussBlur5x5", bloom[2], GlowEighthBorder, false, c, &dst);
  if (FAILED(hr)) return hr;

  // Horizontal bloom into work target 1.
  float taps[15];
  ComputeBloomTaps(Width(bloom[2]), taps, weights, 1.0f, 2.0f);
  // The taps move along x only here and along y only in the last pass. Splitting the filter this
  // way costs 15 + 15 reads per pixel instead of 225.
  for (int i = 0; i < 15; ++i) offsets[i] = D3DXVECTOR2(taps[i], 0.0f);
  SetOffsets(fx, offsets, 15);
  SetWeights(fx, weights, 15);
  hr = FilterPass(d, fx, "Bloom", bloom[1], bloom[2], false, c, &dst);
  if (FAILED(hr)) return hr;

  // Vertical bloom into the final target, whole.
  ComputeBloomTaps(Height(bloom[1]), taps, weights, 1.0f, 3.0f);
  for (int i = 0; i < 15; ++i) offsets[i] = D3DXVECTOR2(0.0f, taps[i]);
  SetOffsets(fx, offsets, 15);
  SetWeights(fx, weights, 15);
  const RECT src1 = Shrunk(bloom[1]);
  // The source border is left out, while the null target rectangle and null scissor let the result
  // fill GlowEighth to its edges.
  ComputeTexCoordRect(bloom[1], &src1, bloom[0], nullptr, &c);
  return FilterPass(d, fx, "Bloom", bloom[0], bloom[1], false, c, nullptr);
}

void RunHdrGlowChain() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  // The steps switch the render target; the caller's target comes back.
  IDirect3DSurface9* kept = nullptr;
  d->GetRenderTarget(0, &kept);
  // The results are ignored on purpose of the chain's rule that later steps still run; after a
  // failed step they read what its target already held.
  DrawHdrGlow();
  DrawBrightPass();
  BlurBrightPass();
  DownScaleToBloomSource();
  DrawBloom();
  if (kept) {
    // Binding the old target again and then releasing it balances the reference taken by
    // GetRenderTarget.
    d->SetRenderTarget(0, kept);
    kept->Release();
  }
}

// These starting values apply until ReloadHdrAdaptation or other code writes them.
float HdrAdaptCoeff = 1.0f;
float HdrAdaptMax = 1.0f;
float HdrAdaptMin = 0.01f;
float HdrAdaptUp = 1.0f;

// Overwrites all four values, including any set directly since the last reload.
void ReloadHdrAdaptation() {
  HdrAdaptCoeff = cv::hdr_coeff;
  HdrAdaptMax = cv::hdr_max;
  HdrAdaptMin = cv::hdr_min;
  HdrAdaptUp = cv::hdr_up;
}
