#include "render/LevelStartRender.h"

void FreeLevelEmitterInstances() {}
void FreeSpriteBatches() {}
void ResetParticleInstanceTimes() {}
