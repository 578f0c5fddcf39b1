#include "scene/FinalComposite.h"

#include "core/Config.h"
#include "scene/BloodPulses.h"
#include "scene/DeferredPasses.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "effects/VisualEffects.h"
#include "effects/particles/ParticleDrawing.h"
#include "effects/TextureProjectors.h"

namespace {

void CopySceneTarget(IDirect3DDevice9* d) {
  if (!SceneTarget) return;
  IDirect3DSurface9* source = nullptr;
  IDirect3DSurface9* target = nullptr;
  if (SUCCEEDED(SceneTarget->GetSurfaceLevel(0, &source)) && SUCCEEDED(d->GetRenderTarget(0, &target)))
    d->StretchRect(source, nullptr, target, nullptr, D3DTEXF_NONE);
  SafeRelease(source);
  SafeRelease(target);
}

// The world render of the shader path: the scene target drawn this frame
// (the world pass draws forward) comes over the current render target, and
// the deferred mode's chain runs over it.
void DrawShaderPathWorld(IDirect3DDevice9* d) {
  // The deferred chain's light passes bring the scene over from the lit
  // colour when the world pass left it there.
  if (!DeferredSceneInLitColour()) CopySceneTarget(d);
  if (NewRendererSwitch == 1) {
    RenderDeferredPasses();  // steps the blood pulses itself
  } else {
    // Without the deferred chain: the blood pulses, then the particles and
    // the texture projectors over the frame.
    UpdateBloodPulses();
    DrawEmitterInstances(0);
    DrawTextureProjectors();
  }
}

void DrawFixedPathCopy(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  for (DWORD s = 0; s < 4; ++s) {
    const DWORD f = s == 1 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    d->SetSamplerState(s, D3DSAMP_MAGFILTER, f);
    d->SetSamplerState(s, D3DSAMP_MINFILTER, f);
    d->SetSamplerState(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  // The fixed-function frame draws its scene into the scene target: that is
  // the copy brought over the target.
  CopySceneTarget(d);
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
}

}  // namespace

void DrawFinalComposite() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d) return;
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  if (NewRendererSwitch) {
    DrawShaderPathWorld(d);
    DrawTrails(false);
    // The debug queues are drawn and expired by the world's main pass
    // (NakModelFrame); a second draw here would leave the device renderer's
    // states to the 2D layer drawn next.
    return;
  }
  DrawFixedPathCopy(d);
}
