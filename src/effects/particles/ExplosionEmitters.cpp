/*
 * Keeps a pool of explosion emitters made in advance and hands them out one at a time.
 * PreloadExplosionEmitters fills the slot table with instance indices; StartExplosionEmitter looks
 * there for an idle instance, switches it on and refreshes it. Being on is what marks an instance
 * as taken, so no separate list is kept.
 */
#include "effects/particles/ExplosionEmitters.h"

#include "base/math/MathUtilRandom.h"
#include "effects/particles/EmitterInstances.h"

int32_t ExplosionEmitterSlots[kExplosionSizes][kExplosionRows][kExplosionColumns];

namespace {

const char* const kFiles[kExplosionSizes][kExplosionVariants] = {
    {"emitters/boom/boom_small_01.emt", "emitters/boom/boom_small_02.emt", "emitters/boom/boom_small_03.emt"},
    {"emitters/boom/boom_middle_01.emt", "emitters/boom/boom_middle_02.emt", "emitters/boom/boom_middle_03.emt"},
    {"emitters/boom/boom_big_01.emt", "emitters/boom/boom_big_02.emt", "emitters/boom/boom_big_03.emt"},
};

// Static storage starts as zeros, and 0 is a valid instance index, so the table is set to -1
// before any preload.
struct ClearSlots {
  ClearSlots() {
    for (auto& size : ExplosionEmitterSlots)
      for (auto& row : size)
        for (int32_t& v : row) v = -1;
  }
} clearSlots;

// An instance of the pool that is not in use: switched off, or finished,
// with nothing left to draw.
bool Free(const EmitterInstance& e) { return (!e.isOn || e.isFinished) && e.liveCount == 0 && !e.isReleased; }

}  // namespace

// Leaves the world box as it was; RefreshEmitterInstance must follow to bring it to the new
// position.
void SwitchOnEmitterAt(EmitterInstance& e, const float position[3]) {
  e.position = D3DXVECTOR3(position[0], position[1], position[2]);
  e.isOn = 1;
  e.isFinished = 0;
  e.isEmitting = 1;
  e.onOffCountdown = float(e.onTicksBase);
  e.spawnCountdown = 0.0f;
  e.textureFrame = 0.0f;
}

const char* ExplosionEmitterFile(int size, int variant) {
  if (size < 0 || size >= kExplosionSizes || variant < 0 || variant >= kExplosionVariants) return nullptr;
  return kFiles[size][variant];
}

void PreloadExplosionEmitters() {
  for (int row = 0; row < kExplosionFilledRows; ++row) {
    for (int size = 0; size < kExplosionSizes; ++size) {
      int32_t* slots = ExplosionEmitterSlots[size][row];
      for (int c = 0; c < kExplosionColumns; ++c) slots[c] = -1;
      for (int v = 0; v < kExplosionVariants; ++v) slots[v] = CreateEmitterInstance(kFiles[size][v], true, false);
    }
  }
}

int32_t StartExplosionEmitter(int size, const float position[3]) {
  if (size < 0 || size >= kExplosionSizes) return -1;
  const int first = RandomInt(float(kExplosionVariants));
  int32_t chosen = -1;
  {
    // Held from the test for a free instance until it is switched on, so two threads cannot take
    // the same one.
    std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
    // Goes through all eight rows of a variant before trying the next: first = 2 gives the order
    // 2, 0, 1. If none is free, the result stays -1.
    for (int k = 0; k < kExplosionVariants && chosen == -1; ++k) {
      const int variant = (first + k) % kExplosionVariants;
      for (int row = 0; row < kExplosionFilledRows; ++row) {
        const int32_t index = ExplosionEmitterSlots[size][row][variant];
        EmitterInstance* e = GetEmitterInstance(index);
        if (!e || !Free(*e)) continue;
        // Handed out once: from now on it is on (and so not free) until its
        // particles are gone and the drawing switches it off.
        SwitchOnEmitterAt(*e, position);
        e->ownerShows = 1;
        chosen = index;
        break;
      }
    }
  }
  // Called after the lock is let go, because the refresh may hand on lights, which must not happen
  // under the table's lock.
  if (chosen != -1) RefreshEmitterInstance(chosen);
  return chosen;
}

