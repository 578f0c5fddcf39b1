/*
 * Answers step-sound lookups from the material table unless a per-material override is set.
 */
#include "physics/SurfaceStepSounds.h"

#include <atomic>

#include "world/SurfaceMaterials.h"

namespace {
std::atomic<int> g_sets[64];
std::atomic<bool> g_set[64];
}  // namespace

int SurfaceStepSoundSet(int material) {
  if (material < 0 || material >= 64) return -1;
  return g_set[material].load() ? g_sets[material].load() : GameMaterials[material].stepSound;
}

void SetSurfaceStepSoundSetForTest(int material, int set) {
  if (material < 0 || material >= 64) return;
  // Value before flag, so a reader that sees the flag finds the value.
  g_sets[material] = set;
  g_set[material] = set >= 0;
}
