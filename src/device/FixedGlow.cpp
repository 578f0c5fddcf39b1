/*
 * Blurs a shrunken copy of the scene into a glow picture using only Direct3D 9 texture stages,
 * without shaders. EnsureFixedPostTargets must have made the textures, since a pass with a missing
 * source or target is skipped. DownsampleFixedGlow then fills the eighth-size texture, which
 * DrawFixedGlow blurs, shrinks once more and blurs again, going back and forth between each
 * texture and its work target. The passes share the device state and do not put back the render
 * target or depth-stencil surface, so later drawing has to bind its own.
 */
#include "device/FixedGlow.h"

#include "core/Config.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"

// Null marks a target that is not made yet; EnsureFixedPostTargets fills such slots and
// ReleaseFixedGlowTargets lets them go.
IDirect3DTexture9* FixedGlowTextures[3] = {};
IDirect3DTexture9* FixedGlowHalf = nullptr;
IDirect3DTexture9* FixedGlowQuarter = nullptr;
IDirect3DTexture9* FixedGlowEighthWork = nullptr;
IDirect3DTexture9* FixedGlowSixteenthWork = nullptr;
// MakeGlowTapQuad reads this pair directly instead of taking it as parameters, so a changed value
// affects the next filter quad that is built.
float GlowQuadOffsetX = kGlowQuadOffset;
float GlowQuadOffsetY = kGlowQuadOffset;

namespace {

// Stage 4 multiplies the four taps' sum by this factor: half of it.
constexpr D3DCOLOR kGlowTapTextureFactor = 0x80808080u;
// The reciprocal w of the pre-transformed quads.
constexpr float kGlowQuadRhw = 0.5f;

// An existing texture is kept whatever its size, so a new screen or copy size takes effect only
// once the old target has been released.
void MakeTarget(IDirect3DDevice9* d, IDirect3DTexture9*& slot, float width, float height) {
  if (slot) return;
  // Fractions are cut off and anything below one pixel becomes 1: 1366 / 16 = 85.375 gives 85, and
  // 8 / 16 = 0.5 gives 1.
  const UINT w = width >= 1.0f ? static_cast<UINT>(width) : 1u;
  const UINT h = height >= 1.0f ? static_cast<UINT>(height) : 1u;
  // Only a texture that was really created is counted. After a failure the slot is null, so the
  // next EnsureFixedPostTargets call tries again.
  if (SUCCEEDED(d->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &slot, nullptr)))
    ++DeviceObjectCount;
  else
    slot = nullptr;
}

// Makes level 0 of the texture render target 0 with no depth-stencil surface.
bool TargetOf(IDirect3DDevice9* d, IDirect3DTexture9* texture) {
  // On failure nothing has been bound yet, so the previous render target stays in place.
  IDirect3DSurface9* level = nullptr;
  if (!texture || FAILED(texture->GetSurfaceLevel(0, &level))) return false;
  d->SetRenderTarget(0, level);
  // GetSurfaceLevel added a reference and the device holds its own on the bound target; keeping
  // this one would leak the surface and its texture.
  level->Release();
  d->SetDepthStencilSurface(nullptr);
  return true;
}

// One down-sampling pass: source into target, a quad of the screen size
// divided by `divisor`, showing the screen's part (s, t) of the source.
void DownsamplePass(IDirect3DDevice9* d, IDirect3DTexture9* source, IDirect3DTexture9* target, float divisor,
                    bool blend) {
  // The source is tested first, so a pass without one leaves the bound render target alone.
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
  float copyTexWidth = 0.0f, copyTexHeight = 0.0f;
  CopyTexSizeOrScreen(&copyTexWidth, &copyTexHeight);
  // The picture may fill only part of the copy texture: a 1280 pixel wide screen in a 2048 wide
  // copy gives copyUMax = 0.625.
  const float copyUMax = ScreenWidth / copyTexWidth, copyVMax = ScreenHeight / copyTexHeight;
  FixedGlowVertex quad[4];
  // Multiplying by copyUMax turns the copy size back into the screen size. With 1280 in 2048 and
  // divisor 2 the quad is 2048 * 0.625 / 2 = 640 pixels wide in a 1024 wide target, again 0.625 of
  // it, so the next pass can use the same texture rectangle.
  MakeFixedGlowQuad(quad, copyTexWidth * copyUMax / divisor, copyTexHeight * copyVMax / divisor, copyUMax, copyVMax);
  // Source alpha with a zero destination factor writes colour times alpha and drops the old
  // contents: alpha 0 gives black, alpha 1 the full colour.
  if (blend) {
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  }
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(FixedGlowVertex));
  // Blending goes off again so that the following passes copy their source unweighted.
  if (blend) d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// The screen-copy size and the picture's part of it (CopyUMax, CopyVMax),
// from the screen size while no copy size is recorded.
void CopySize(float* copyTexWidth, float* copyTexHeight, float* copyUMax, float* copyVMax) {
  // A zero copy size would divide by zero below, so the fraction then falls back to 1, the whole
  // texture.
  CopyTexSizeOrScreen(copyTexWidth, copyTexHeight);
  *copyUMax = *copyTexWidth > 0.0f ? ScreenWidth / *copyTexWidth : 1.0f;
  *copyVMax = *copyTexHeight > 0.0f ? ScreenHeight / *copyTexHeight : 1.0f;
}

// One four-tap filter: the source on stages 0 to 3 (each reading its own
// coordinate set), stage 0 selecting it, stages 1 to 3 combining with
// `combine`, stage 4 halving through the texture factor.
void DrawGlowTaps(IDirect3DDevice9* d, IDirect3DTexture9* source, IDirect3DTexture9* destination, float width,
                  float height, bool diagonal) {
  if (!source || !TargetOf(d, destination)) return;
  // The quad covers only the picture's part of the target. Clearing the rest keeps old pixels from
  // being picked up by later taps that reach past the picture's edge.
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  // Four samples of 0.25 add up to 1.0 and are halved to about 0.5; the smooth sum gives 1 -
  // 0.75^4 = 0.68, halved to about 0.34, so it saturates more slowly.
  const DWORD combine = diagonal ? D3DTOP_ADDSMOOTH : D3DTOP_ADD;
  for (DWORD stage = 0; stage < 4; ++stage) {
    d->SetTexture(stage, source);
    // The diagonal filter sets no sampler states and uses those already on the device. In
    // DrawFixedGlow they come from the cross filter run just before it, so keep that order.
    if (!diagonal) {
      d->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
      d->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      d->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
      d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    // Stage 0 has no earlier result, and CURRENT would mean the diffuse colour there, so it just
    // selects the texture for the later stages to add to.
    const DWORD op = stage == 0 ? D3DTOP_SELECTARG1 : combine;
    d->SetTextureStageState(stage, D3DTSS_COLOROP, op);
    d->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
    d->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  }
  // 0x80 in each channel is 128 / 255, about 0.502, and scales colour and alpha alike.
  d->SetRenderState(D3DRS_TEXTUREFACTOR, kGlowTapTextureFactor);
  d->SetTextureStageState(4, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(4, D3DTSS_COLORARG1, D3DTA_CURRENT);
  d->SetTextureStageState(4, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  d->SetTextureStageState(4, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(4, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
  d->SetTextureStageState(4, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
  // The stage setup above takes effect only while no pixel shader is bound, and the
  // pre-transformed vertices need no vertex shader.
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  float copyTexWidth = 0.0f, copyTexHeight = 0.0f, copyUMax = 1.0f, copyVMax = 1.0f;
  CopySize(&copyTexWidth, &copyTexHeight, &copyUMax, &copyVMax);
  FixedGlowTapVertex quad[4];
  MakeGlowTapQuad(quad, width, height, copyUMax, copyVMax, diagonal);
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX4);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(FixedGlowTapVertex));
  // Stage 4 is switched off so the halving does not reach later draws. Stages 1 to 3 keep
  // combining until someone disables them, as DrawFixedGlow does.
  d->SetTextureStageState(4, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(4, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

}  // namespace

bool EnsureFixedPostTargets() {
  IDirect3DDevice9* d = RenderDevice.device;
  // Without a device nothing can be made, but the answer still tells whether SceneTarget exists.
  if (!d) return SceneTarget != nullptr;
  float w = 0.0f, h = 0.0f;
  CopyTexSizeOrScreen(&w, &h);
  MakeTarget(d, SceneTarget, w, h);
  MakeTarget(d, FixedGlowTextures[kFixedGlowSource], w, h);
  // Each size is taken from the copy size, not from the previous target: a 1024 x 768 copy gives
  // 512 x 384, 256 x 192, 128 x 96 and 64 x 48.
  MakeTarget(d, FixedGlowHalf, w / 2.0f, h / 2.0f);
  MakeTarget(d, FixedGlowQuarter, w / 4.0f, h / 4.0f);
  MakeTarget(d, FixedGlowTextures[kFixedGlowEighth], w / 8.0f, h / 8.0f);
  MakeTarget(d, FixedGlowEighthWork, w / 8.0f, h / 8.0f);
  MakeTarget(d, FixedGlowTextures[kFixedGlowSixteenth], w / 16.0f, h / 16.0f);
  MakeTarget(d, FixedGlowSixteenthWork, w / 16.0f, h / 16.0f);
  // A glow target that could not be made does not turn the result false; the passes that need it
  // are skipped.
  return SceneTarget != nullptr;
}

// Textures in the default pool must be released before Direct3D 9 can reset the device.
void ReleaseFixedGlowTargets() {
  for (IDirect3DTexture9*& texture : FixedGlowTextures) SafeRelease(texture);
  SafeRelease(FixedGlowHalf);
  SafeRelease(FixedGlowQuarter);
  SafeRelease(FixedGlowEighthWork);
  SafeRelease(FixedGlowSixteenthWork);
}

// The corners run clockwise, as the two-triangle fan expects. All four share one rhw, so the
// texture is interpolated evenly across the quad.
void MakeFixedGlowQuad(FixedGlowVertex out[4], float width, float height, float s, float t) {
  out[0] = {0.0f, 0.0f, 0.0f, kGlowQuadRhw, 0.0f, 0.0f};
  out[1] = {width, 0.0f, 0.0f, kGlowQuadRhw, s, 0.0f};
  out[2] = {width, height, 0.0f, kGlowQuadRhw, s, t};
  out[3] = {0.0f, height, 0.0f, kGlowQuadRhw, 0.0f, t};
}

void DownsampleFixedGlow() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  // These states outlast the passes: DrawFixedGlow sets neither culling nor fill mode itself, and
  // turns depth writes back on at its end.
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
  // The order matters because each pass reads what the one before wrote. The divisors count from
  // the screen size: 1280 pixels become 640, 320 and 160.
  DownsamplePass(d, SceneTarget, FixedGlowHalf, 2.0f, true);
  DownsamplePass(d, FixedGlowHalf, FixedGlowQuarter, 4.0f, false);
  DownsamplePass(d, FixedGlowQuarter, FixedGlowTextures[kFixedGlowEighth], 8.0f, false);
}

void MakeGlowTapQuad(FixedGlowTapVertex out[4], float width, float height, float s, float t, bool diagonal) {
  const float x0 = GlowQuadOffsetX, y0 = GlowQuadOffsetY;
  // Only the picture's part is covered: width 256 with s = 0.625 and a shift of -0.9 runs from x =
  // -0.9 to 159.1.
  const float x1 = s * width + GlowQuadOffsetX, y1 = t * height + GlowQuadOffsetY;
  // One texel of a width x height texture, so the source should have that size and neither value
  // may be zero.
  const float du = 1.0f / width, dv = 1.0f / height;
  // Cross: left, right, above, below; diagonal: the four corners around.
  const float cross[4][2] = {{-du, 0}, {du, 0}, {0, -dv}, {0, dv}};
  const float corners[4][2] = {{-du, -dv}, {du, dv}, {du, -dv}, {-du, dv}};
  const float(&taps)[4][2] = diagonal ? corners : cross;
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {0, s, s, 0}, vs[4] = {0, 0, t, t};
  for (int k = 0; k < 4; ++k) {
    out[k].x = xs[k];
    out[k].y = ys[k];
    out[k].z = 0.0f;
    out[k].rhw = kGlowQuadRhw;
    for (int i = 0; i < 4; ++i) {
      // At the left edge the left tap's u is -du, below zero, hence the clamp addressing. At the
      // right edge it can pass the picture by one texel: s = 0.5 and width 256 give 0.5039.
      out[k].uv[i][0] = us[k] + taps[i][0];
      out[k].uv[i][1] = vs[k] + taps[i][1];
    }
  }
}

// Without a device this does nothing, and the destination keeps its contents.
void DrawGlowCrossTaps(IDirect3DTexture9* source, IDirect3DTexture9* destination, float width, float height) {
  if (IDirect3DDevice9* d = RenderDevice.device) DrawGlowTaps(d, source, destination, width, height, false);
}

void DrawGlowDiagonalTaps(IDirect3DTexture9* source, IDirect3DTexture9* destination, float width, float height) {
  if (IDirect3DDevice9* d = RenderDevice.device) DrawGlowTaps(d, source, destination, width, height, true);
}

void DrawFixedGlow() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  float copyTexWidth = 0.0f, copyTexHeight = 0.0f, copyUMax = 1.0f, copyVMax = 1.0f;
  CopySize(&copyTexWidth, &copyTexHeight, &copyUMax, &copyVMax);
  IDirect3DTexture9* const eighth = FixedGlowTextures[kFixedGlowEighth];
  IDirect3DTexture9* const sixteenth = FixedGlowTextures[kFixedGlowSixteenth];
  // 1, 2. The eighth: cross taps into its work target, diagonal taps back.
  GlowQuadOffsetX = GlowQuadOffsetY = kGlowQuadOffset;
  for (DWORD stage = 0; stage < 4; ++stage) {
    d->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  // A texture cannot be read while it is being drawn into, so the first filter writes to the work
  // target and the second brings the result back.
  DrawGlowCrossTaps(eighth, FixedGlowEighthWork, copyTexWidth / 8.0f, copyTexHeight / 8.0f);
  DrawGlowDiagonalTaps(FixedGlowEighthWork, eighth, copyTexWidth / 8.0f, copyTexHeight / 8.0f);
  // 3. The eighth halved into the sixteenth.
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  // The filters left stage 1 on coordinate set 1, but the next quad carries only set 0.
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
  if (eighth && TargetOf(d, sixteenth)) {
    d->SetTexture(0, eighth);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // The filters leave stages 1 to 3 adding their textures; left on, they would add to this plain
    // copy.
    for (DWORD stage = 1; stage <= 4; ++stage) {
      d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
      d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    FixedGlowVertex quad[4];
    // The quad covers a sixteenth of the screen size, for example 80 pixels for a width of 1280,
    // and is not shifted like the filter quads.
    MakeFixedGlowQuad(quad, copyUMax * copyTexWidth / 16.0f, copyVMax * copyTexHeight / 16.0f, copyUMax, copyVMax);
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(FixedGlowVertex));
  }
  // 4. The same two filters over the sixteenth.
  GlowQuadOffsetX = GlowQuadOffsetY = kGlowQuadOffset;
  // The sixteenth starts from the already blurred eighth, and one of its texels spans two of the
  // eighth's, so the same filters spread the glow further. The second call leaves the result in
  // the sixteenth, not in its work target.
  DrawGlowCrossTaps(sixteenth, FixedGlowSixteenthWork, copyTexWidth / 16.0f, copyTexHeight / 16.0f);
  DrawGlowDiagonalTaps(FixedGlowSixteenthWork, sixteenth, copyTexWidth / 16.0f, copyTexHeight / 16.0f);
  // 5.
  for (DWORD stage = 2; stage <= 4; ++stage) {
    // Stages 2 and 3 are still combining after the last filter and would otherwise alter whatever
    // is drawn next.
    d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
  // 0xF turns on writing of red, green, blue and alpha (1 + 2 + 4 + 8).
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  // Stage 1 reads its own coordinate set again, which is the Direct3D default.
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
}
