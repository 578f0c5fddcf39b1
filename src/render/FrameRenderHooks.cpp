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
void UpdateParticleTable() {}
void DrawWaterSurfaces() {}
void DrawDistortionPass() {}
void AddFireLights() {}
float RandomParticleDrift(float, float, float) { return 0.0f; }
