#include "render/LevelStartRender.h"

// The effects and the shader path's level values are not built yet.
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
