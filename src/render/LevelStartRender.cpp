#include "render/LevelStartRender.h"

// The effects, the shader path and the zone portals are not built yet.
void DeleteEffectObjects() {}
void FreeLevelEmitterInstances() {}
void PostProcessManager::Init() {}
void PostProcessManager::SetFade(float) {}
void FreeSpriteBatches() {}
void ResetEffectLiveCounts() {}
void ResetModelTrails() {}
void ResetParticleInstanceTimes() {}
void ClearDecals() {}
void ClearShaderPathFrameFlag() {}
void ResetShaderPathLevelValues() {}
void MoveCameraToPortal(int) {}
int32_t PortalCursor = 0;
void JumpToNextPortal() {}
