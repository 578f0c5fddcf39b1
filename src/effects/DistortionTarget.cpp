/*
 * Draws what bends the picture into an off-screen texture, tested against the scene's depth. The
 * texture and its surface are made together on first use and freed together.
 * RenderDistortionTarget binds that surface, draws the sources in a fixed sequence and binds the
 * earlier target and depth surface again; it does not put back the blend, depth and filter states
 * it sets.
 */
#include "effects/DistortionTarget.h"

#include <algorithm>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "device/DeviceObjects.h"
#include "effects/particles/ParticleDrawing.h"
#include "device/RenderDevice.h"
#include "effects/VisualEffects.h"

IDirect3DTexture9* DistortionTarget = nullptr;
IDirect3DSurface9* DistortionTargetSurface = nullptr;

namespace {
void (*g_drawModels)() = nullptr;
}  // namespace

void SetDistortionModelsHook(void (*draw)()) { g_drawModels = draw; }

bool CreateDistortionTarget() {
  // The surface stands for the pair. An existing target keeps its size, so a change of screen size
  // takes effect only after a release.
  if (DistortionTargetSurface) return true;
  IDirect3DDevice9* d = RenderDevice.device;
  const UINT width = UINT(ScreenWidth), height = UINT(ScreenHeight);
  if (!d || width == 0 || height == 0) return false;
  if (FAILED(d->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                              &DistortionTarget, nullptr)) ||
      !DistortionTarget) {
    DistortionTarget = nullptr;
    return false;
  }
  if (FAILED(DistortionTarget->GetSurfaceLevel(0, &DistortionTargetSurface)) || !DistortionTargetSurface) {
    // Frees the texture too, so the next call starts with both pointers empty.
    ReleaseDistortionTarget();
    return false;
  }
  return true;
}

void ReleaseDistortionTarget() {
  SafeRelease(DistortionTargetSurface);
  SafeRelease(DistortionTarget);
}

void RenderDistortionTarget() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  // 1. All colour channels; the current target and depth surface are kept.
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  if (!CreateDistortionTarget()) return;
  IDirect3DSurface9* keptTarget = nullptr;
  IDirect3DSurface9* keptDepth = nullptr;
  // Both getters add a reference, which the releases at the end give back.
  d->GetRenderTarget(0, &keptTarget);
  d->GetDepthStencilSurface(&keptDepth);

  // 2. The target over the scene's depth, cleared to transparent black.
  d->SetRenderTarget(0, DistortionTargetSurface);
  d->SetDepthStencilSurface(MainDepthStencilSurface);
  // Only colour is cleared: the scene's depth must stay for the depth test to hide sources behind
  // nearer surfaces.
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);

  // 3.
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);

  // 4. The distortion particles; the level objects and model requests in
  // their distortion mode draw as on the fixed-function path.
  DrawEmitterInstances(1);
  const uint8_t deffered = cv::deffered;
  cv::deffered = 0;
  if (g_drawModels) g_drawModels();
  cv::deffered = deffered;

  // 5.
  DrawWaterSurfaces();
  DrawDistortionPass();
  DrawTrails(true);

  // 6.
  if (keptTarget) d->SetRenderTarget(0, keptTarget);
  // Null is valid here and unbinds the depth surface, whereas render target 0 cannot be set to
  // null, hence the test above.
  d->SetDepthStencilSurface(keptDepth);
  SafeRelease(keptTarget);
  SafeRelease(keptDepth);
}
