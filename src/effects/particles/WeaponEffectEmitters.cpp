#include "effects/particles/WeaponEffectEmitters.h"

#include "effects/particles/EmitterInstances.h"
#include "effects/particles/ExplosionEmitters.h"

int32_t BurnEmitters[kBurnEmitterCount] = {-1, -1, -1, -1};

int32_t BurnEmitter(int i) { return i >= 0 && i < kBurnEmitterCount ? BurnEmitters[i] : -1; }

void InitWeaponEffectEmitters() {
  CreateEmitterInstances("emitters/burn.emt", true, false, BurnEmitters, kBurnEmitterCount);
  PreloadExplosionEmitters();
}

void RestartEmitterAt(int32_t emitter, const float position[3]) {
  {
    EmitterAccess e(emitter);
    if (!e) return;
    e->alwaysOn = 0;
    e->isFinished = 0;
    e->position = D3DXVECTOR3(position[0], position[1], position[2]);
    e->isOn = 1;
    e->isEmitting = 1;
    e->ownerShows = 1;
    e->spawnCountdown = 0.0f;
  }
  RefreshEmitterInstance(emitter);
  if (EmitterAccess e{emitter}) e->alwaysOn = 1;
}
