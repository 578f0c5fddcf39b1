#include "effects/particles/WeaponEffectEmitters.h"

#include "effects/particles/EmitterInstances.h"
#include "effects/particles/ExplosionEmitters.h"

namespace {

constexpr const char* kBurnFile = "emitters/burn.emt";

// Whether every entry names a live, unpooled instance of the burn file made
// after the level's own emitters (indices left from an earlier level point at
// slots the table has since emptied or given to something else).
bool BurnEmittersMade() {
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  for (int32_t index : BurnEmitters) {
    const EmitterInstance* e = GetEmitterInstance(index);
    if (!e || uint32_t(index) < LevelEmitterCount || e->isReleased || e->isPooled || e->isTemporary ||
        e->sourceFile != kBurnFile)
      return false;
  }
  return true;
}

}  // namespace

int32_t BurnEmitters[kBurnEmitterCount] = {-1, -1, -1, -1, -1};

int32_t BurnEmitter(int i) { return i >= 0 && i < kBurnEmitterCount ? BurnEmitters[i] : -1; }

void CreateBurnEmitters() {
  if (BurnEmittersMade()) return;
  CreateEmitterInstances(kBurnFile, false, false, BurnEmitters, kBurnEmitterCount);
}

void InitWeaponEffectEmitters() {
  CreateBurnEmitters();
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
