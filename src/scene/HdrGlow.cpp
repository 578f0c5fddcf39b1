/*
 * Builds the glow from the finished scene as a chain of full-screen passes, each reading the
 * target the one before it wrote: the screen is copied and reduced, its bright parts are kept,
 * blurred, reduced again and spread by a horizontal and a vertical bloom. RunHdrGlowChain runs the
 * steps in that order and restores the caller's render target around them. The steps share one
 * effect, whose technique, sample offsets and weights are set anew before the pass that needs
 * them. The adaptation values at the end are plain copies of console variables.
 */
#include "scene/HdrGlow.h"

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "device/EffectSets.h"
#include "device/FullScreenQuad.h"
#include "device/RenderDevice.h"
#include "effects/VisualEffects.h"
#include "device/surfaces/RenderSurfaces.h"

// Asked at each bright pass, so switching night vision takes effect with the next one drawn.
float BrightPassThreshold() { return NightVisionOn() ? kNightVisionBrightPassThreshold : HdrGlowThreshold; }

namespace {

// The effect of "pshaders/hdr.psh".
ID3DXEffect* HdrEffect() { return HdrEffectSet.effects[0]; }

// The 1 x 1 luminance the bright pass samples.
IDirect3DTexture9* LuminanceTexture() { return LuminanceTargets[0]; }

// Leaves out a border one texel wide: a 256 x 256 target gives (1, 1) to (255, 255). As a scissor
// rectangle it keeps the target's edge texels from being written.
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
  // Without clamping, the sampler keeps whatever address mode it had.
  if (clamp) {
    d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
}

// Begins the effect without saving state, draws every pass with the
// coordinates and ends it; a scissor rectangle, when given, limits the draw.
HRESULT DrawPasses(IDirect3DDevice9* d, ID3DXEffect* fx, const TexCoordRect& c, const RECT* scissor,
                   void (*afterBegin)(ID3DXEffect*) = nullptr) {
  // The quad must cover the target whatever the depth buffer holds.
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  if (scissor) {
    d->SetScissorRect(scissor);
    d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  }
  UINT passes = 0;
  HRESULT hr = fx->Begin(&passes, D3DXFX_DONOTSAVESTATE);
  // The scissor test is switched off on this way out too, or later draws would stay cut to this
  // rectangle.
  if (FAILED(hr)) {
    if (scissor) d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    return hr;
  }
  // Runs between Begin and the first BeginPass, so the values it sets are in force for each pass.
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

// GetSurfaceLevel adds a reference, released here once the device holds its own. With a null
// texture or a failed call the previous target stays bound.
void SetTarget(IDirect3DDevice9* d, IDirect3DTexture9* t) {
  IDirect3DSurface9* s = nullptr;
  if (t && SUCCEEDED(t->GetSurfaceLevel(0, &s)) && s) {
    d->SetRenderTarget(0, s);
    s->Release();
  }
}

// "g_avSampleOffsets" and "g_avSampleWeights" hold this many entries; the
// ones a step does not fill are zero.
constexpr int kSampleSlots = 16;
// Samples of the 5 x 5 Gaussian, the 2 x 2 reduction and one bloom direction.
constexpr int kGaussBlur5x5Samples = 13;
// The counts must not exceed kSampleSlots, and they size the arrays that the offset and weight
// calculations fill.
constexpr int kDownScale2x2Samples = 4;
constexpr int kBloomSamples = 15;
// The bloom's deviation and its multipliers across and down.
constexpr float kBloomDeviation = 1.0f;
constexpr float kHorizontalBloomMultiplier = 2.0f;
constexpr float kVerticalBloomMultiplier = 3.0f;
// The multiplier of both 5 x 5 blurs.
constexpr float kGaussBlurMultiplier = 1.0f;

// The whole array is sent each time, not just the filled part. Entries beyond kSampleSlots would
// be dropped.
void SetOffsets(ID3DXEffect* fx, const D3DXVECTOR2* offsets, int count) {
  D3DXVECTOR4 v[kSampleSlots] = {};
  for (int i = 0; i < count && i < kSampleSlots; ++i) v[i] = D3DXVECTOR4(offsets[i].x, offsets[i].y, 0, 0);
  fx->SetVectorArray("g_avSampleOffsets", v, kSampleSlots);
}

void SetWeights(ID3DXEffect* fx, const D3DXVECTOR4* weights, int count) {
  D3DXVECTOR4 v[kSampleSlots] = {};
  for (int i = 0; i < count && i < kSampleSlots; ++i) v[i] = weights[i];
  fx->SetVectorArray("g_avSampleWeights", v, kSampleSlots);
}

// One filter step: the technique into the target, reading the source on
// sampler 0 (point-filtered, clamped when asked).
HRESULT FilterPass(IDirect3DDevice9* d, ID3DXEffect* fx, const char* technique, IDirect3DTexture9* target,
                   IDirect3DTexture9* source, bool clamp, const TexCoordRect& c, const RECT* scissor) {
  // The technique has to be chosen before DrawPasses calls Begin, which reports the number of
  // passes of the current one.
  fx->SetTechnique(technique);
  SetTarget(d, target);
  BindSource(d, 0, source, clamp);
  return DrawPasses(d, fx, c, scissor);
}

// A null texture or a failed query gives 0, which the callers pass on unchecked. They test their
// textures first.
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
  ID3DXEffect* fx = HdrEffect();
  if (!d || !fx || !ScreenCopySurface || !SceneScaledTarget) return E_FAIL;
  IDirect3DSurface9* current = nullptr;
  // GetRenderTarget adds a reference; it is held until the target has been put back at the end.
  if (FAILED(d->GetRenderTarget(0, &current)) || !current) return E_FAIL;
  const RECT screen{0, 0, static_cast<int32_t>(ScreenWidth), static_cast<int32_t>(ScreenHeight)};
  // The scene is copied because the pass needs a texture to sample, while the frame's own target
  // is known here just as a surface. Both rectangles are equal, so no filtering is needed.
  d->StretchRect(current, &screen, ScreenCopySurface, &screen, D3DTEXF_NONE);
  // All four channels are enabled, in case an earlier draw masked some of them.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  fx->SetTechnique("DownScale4x4");
  D3DXVECTOR2 offsets[16];
  // One offset for each texel of a 4 x 4 block, 16 in all, worked out from the size of the source
  // and not of the smaller target.
  ComputeDownScale4x4Offsets(static_cast<uint32_t>(ScreenWidth), static_cast<uint32_t>(ScreenHeight), offsets);
  SetOffsets(fx, offsets, 16);
  SetTarget(d, SceneScaledTarget);
  BindSource(d, 0, ScreenCopyTexture, true);
  const HRESULT hr =
      DrawPasses(d, fx, TexCoordRect{0, 0, CopyUMax, CopyVMax}, nullptr);
  // Undoes the point filtering and clamping of BindSource, so that later draws sample with linear
  // filtering and wrapping again.
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  for (DWORD s = 0; s < 2; ++s) {
    d->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  }
  // Reached after a failed pass as well: the result is returned once the target is back and the
  // reference released.
  d->SetRenderTarget(0, current);
  current->Release();
  return hr;
}

HRESULT DrawBrightPass() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = HdrEffect();
  if (!d || !fx || !SceneScaledTarget || !BrightPassTarget) return E_FAIL;
  // Both rectangles lose their border. The source one determines the texture coordinates, the
  // target one also serves as the scissor rectangle.
  const RECT src = Shrunk(SceneScaledTarget), dst = Shrunk(BrightPassTarget);
  TexCoordRect c;
  ComputeTexCoordRect(SceneScaledTarget, &src, BrightPassTarget, &dst, &c);
  fx->SetTechnique("BrightPassFilter");
  SetTarget(d, BrightPassTarget);
  BindSource(d, 0, SceneScaledTarget, false);
  // The second sampler gives the filter the scene's luminance beside its colour.
  BindSource(d, 1, LuminanceTexture(), false);
  // A lambda without captures converts to the plain function pointer DrawPasses takes, so it can
  // read globals but no locals of this function.
  return DrawPasses(d, fx, c, &dst, [](ID3DXEffect* e) {
    e->SetFloat("BRIGHT_PASS_THRESHOLD", BrightPassThreshold());
    e->SetFloat("BRIGHT_PASS_OFFSET", BrightPassOffset);
    e->CommitChanges();
  });
}

HRESULT BlurBrightPass() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = HdrEffect();
  if (!d || !fx || !BrightPassTarget || !BrightBlurTarget) return E_FAIL;
  const RECT dst = Shrunk(BrightBlurTarget);
  TexCoordRect c;
  ComputeTexCoordRect(BrightPassTarget, nullptr, BrightBlurTarget, &dst, &c);
  D3DXVECTOR2 offsets[kGaussBlur5x5Samples];
  D3DXVECTOR4 weights[kGaussBlur5x5Samples];
  // The source's size is passed because the offsets are steps between source texels in texture
  // coordinates.
  ComputeGaussBlur5x5(Width(BrightPassTarget), Height(BrightPassTarget), offsets, weights, kGaussBlurMultiplier);
  SetOffsets(fx, offsets, kGaussBlur5x5Samples);
  SetWeights(fx, weights, kGaussBlur5x5Samples);
  // Clamped, so that samples past the edge repeat the border texels instead of wrapping to the
  // opposite side.
  return FilterPass(d, fx, "GaussBlur5x5", BrightBlurTarget, BrightPassTarget, true, c, &dst);
}

HRESULT DownScaleToBloomSource() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = HdrEffect();
  if (!d || !fx || !BrightBlurTarget || !BloomSourceTarget) return E_FAIL;
  // The blurred image is read without its border, which the scissor rectangle of BlurBrightPass
  // left unwritten.
  const RECT src = Shrunk(BrightBlurTarget), dst = Shrunk(BloomSourceTarget);
  TexCoordRect c;
  ComputeTexCoordRect(BrightBlurTarget, &src, BloomSourceTarget, &dst, &c);
  D3DXVECTOR2 offsets[kDownScale2x2Samples];
  ComputeDownScale2x2Offsets(Width(BrightPassTarget), Height(BrightPassTarget), offsets);
  SetOffsets(fx, offsets, kDownScale2x2Samples);
  return FilterPass(d, fx, "DownScale2x2", BloomSourceTarget, BrightBlurTarget, true, c, &dst);
}

HRESULT DrawBloom() {
  IDirect3DDevice9* d = RenderDevice.device;
  ID3DXEffect* fx = HdrEffect();
  // All targets are tested before the first pass: the image goes from the source to target 2, then
  // 1, then 0, and each is needed.
  if (!d || !fx || !BloomSourceTarget || !BloomTargets[0] || !BloomTargets[1] || !BloomTargets[2]) return E_FAIL;
  const RECT src = Shrunk(BloomSourceTarget), dst = Shrunk(BloomTargets[2]);
  TexCoordRect c;
  ComputeTexCoordRect(BloomSourceTarget, &src, BloomTargets[2], &dst, &c);

  // Gaussian pass into work target 2.
  D3DXVECTOR2 offsets[kSampleSlots];
  // Both arrays are reused by the three passes; 16 entries hold the 13 of the Gaussian as well as
  // the 15 of a bloom direction.
  D3DXVECTOR4 weights[kSampleSlots];
  ComputeGaussBlur5x5(Width(BloomSourceTarget), Height(BloomSourceTarget), offsets, weights, kGaussBlurMultiplier);
  SetOffsets(fx, offsets, kGaussBlur5x5Samples);
  SetWeights(fx, weights, kGaussBlur5x5Samples);
  HRESULT hr = FilterPass(d, fx, "GaussBlur5x5", BloomTargets[2], BloomSourceTarget, false, c, &dst);
  // Stops here because the next pass would otherwise read a target this one did not fill.
  if (FAILED(hr)) return hr;

  // Horizontal bloom into work target 1.
  float taps[kBloomSamples];
  ComputeBloomTaps(Width(BloomTargets[2]), taps, weights, kBloomDeviation, kHorizontalBloomMultiplier);
  // The taps are distances along one axis. Putting them in x spreads the light sideways; the
  // second pass puts them in y. Two passes of 15 samples stand in for a 15 x 15 block of 225.
  for (int i = 0; i < kBloomSamples; ++i) offsets[i] = D3DXVECTOR2(taps[i], 0.0f);
  SetOffsets(fx, offsets, kBloomSamples);
  SetWeights(fx, weights, kBloomSamples);
  // The coordinates and the scissor rectangle worked out for target 2 are used again, which
  // requires targets 1 and 2 to be the same size.
  hr = FilterPass(d, fx, "Bloom", BloomTargets[1], BloomTargets[2], false, c, &dst);
  if (FAILED(hr)) return hr;

  // Vertical bloom into the final target, whole.
  ComputeBloomTaps(Height(BloomTargets[1]), taps, weights, kBloomDeviation, kVerticalBloomMultiplier);
  for (int i = 0; i < kBloomSamples; ++i) offsets[i] = D3DXVECTOR2(0.0f, taps[i]);
  SetOffsets(fx, offsets, kBloomSamples);
  SetWeights(fx, weights, kBloomSamples);
  // The horizontal pass wrote target 1 inside its border, so just that inner part is stretched
  // over the final target.
  const RECT src1 = Shrunk(BloomTargets[1]);
  ComputeTexCoordRect(BloomTargets[1], &src1, BloomTargets[0], nullptr, &c);
  return FilterPass(d, fx, "Bloom", BloomTargets[0], BloomTargets[1], false, c, nullptr);
}

void RunHdrGlowChain() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  // The steps switch the render target; the caller's target comes back.
  IDirect3DSurface9* kept = nullptr;
  // Adds a reference, released below after the target is bound again.
  d->GetRenderTarget(0, &kept);
  // The results are not checked: each step tests the targets it needs and returns early without
  // them. The order matters, since each step samples what the one before it wrote.
  DrawHdrGlow();
  DrawBrightPass();
  BlurBrightPass();
  DownScaleToBloomSource();
  DrawBloom();
  if (kept) {
    d->SetRenderTarget(0, kept);
    kept->Release();
  }
}

// These starting values hold until ReloadHdrAdaptation replaces them.
float HdrAdaptCoeff = 1.0f;
float HdrAdaptMax = 1.0f;
float HdrAdaptMin = 0.01f;
float HdrAdaptUp = 1.0f;

// Changed console variables reach the four values through this call, which copies them together
// and without range checks.
void ReloadHdrAdaptation() {
  HdrAdaptCoeff = cv::hdr_coeff;
  HdrAdaptMax = cv::hdr_max;
  HdrAdaptMin = cv::hdr_min;
  HdrAdaptUp = cv::hdr_up;
}
