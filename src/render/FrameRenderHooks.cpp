#include "render/FrameRenderHooks.h"

float WaterBumpMatrices[2][4] = {};

void SaveMovieFrame() {}
void SaveScreenshot() {}
void CaptureCubeMap() {}
void InitCellLists() {}
void ResetGrassModelSlots() {}
void ResetDynamicLights() {}
void SetupFrameVisibility() {}
void BuildPortalFrustums() {}
void PrepareDynamicLights() {}
void UpdatePortalStates() {}
void UpdateLightEffects(LevelMap&) {}
void StartDynamicLightFrame() {}
void DrawGrass() {}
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
void BlurFixedGlow() {}
void DrawFinalComposite() {}
void DrawHdrGlow() {}
void AddFireLights() {}
float RandomParticleDrift(float, float, float) { return 0.0f; }
void UpdateVideoTextures() {}
void ResetVideoTextureFlags() {}
void DrawVideoFrame() {}
