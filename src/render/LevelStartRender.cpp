#include "render/LevelStartRender.h"

#include "render/BurningPersons.h"
#include "render/EmitterInstances.h"
#include "render/SpriteLists.h"

// The effects and the shader path's level values are not built yet.
void DeleteEffectObjects() {}
void FreeLevelEmitterInstances() {
  FreeTemporaryEmitterInstances();
  ExtinguishAllPersons();
  SwitchOffRunTimeEmitters();
}
void PostProcessManager::Init() {}
void PostProcessManager::SetFade(float) {}
void FreeSpriteBatches() { ClearSpriteBatches(); }
void ResetEffectLiveCounts() {}
void ResetModelTrails() {}
void ResetParticleInstanceTimes() {}
void ClearDecals() {}
void ClearShaderPathFrameFlag() {}
void ResetShaderPathLevelValues() {}
