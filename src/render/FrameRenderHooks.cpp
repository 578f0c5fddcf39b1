#include "render/FrameRenderHooks.h"

#include "render/InitAppRender.h"
#include "render/RenderSurfaces.h"

float WaterBumpMatrices[2][4] = {};

void SetEffectMatrices() {}
namespace OutlinePass {
void Draw(LevelMap&) {}
}  // namespace OutlinePass
void ClearDecalKinds() {}
void DrawDecals() {}
void UpdateAnimatedLevelObjects() {}
void DrawEmitterInstances(int) {}
void DrawEmitterFlares() {}
void UpdateParticleTable() {}
void DrawWaterSurfaces() {}
void DrawDistortionPass() {}
// Until the post-processing effects exist the composite copies the scene
// target onto the current render target.
void DrawFinalComposite() {
  IDirect3DDevice9* d = RenderDevice.device;
  if (!d || !SceneTarget) return;
  IDirect3DSurface9* source = nullptr;
  IDirect3DSurface9* target = nullptr;
  if (SUCCEEDED(SceneTarget->GetSurfaceLevel(0, &source)) && SUCCEEDED(d->GetRenderTarget(0, &target)))
    d->StretchRect(source, nullptr, target, nullptr, D3DTEXF_NONE);
  SafeRelease(source);
  SafeRelease(target);
}
void DrawHdrGlow() {}
void AddFireLights() {}
float RandomParticleDrift(float, float, float) { return 0.0f; }
